// Putting complete files in their targets' places, all of them or none: the
// second phase of writing a set of outputs, once every temporary is written
// and flushed.
#ifndef NIMBREL_OUTPUT_COMMIT_H_
#define NIMBREL_OUTPUT_COMMIT_H_

#include <string>
#include <vector>

#include "output_target.h"

namespace nimbrel {

// One ordinary file of a set: the temporary that holds its new content and
// the target whose place it takes.
struct PendingFile {
  std::string name;  // as messages show the target
  std::string folder;
  std::string path;  // the target: folder and its own name, no link in it
  bool existed = false;
  int fd = -1;           // the temporary, open while it is written
  std::string temp;      // the temporary's name while it is not in the target's place
  std::string old_copy;  // the old file, kept while the set is committed
  bool placed = false;
  bool created = false;  // placed where no file was

  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Closes the temporary and removes it if it was never placed.
  ~PendingFile();
};

// Creates file's temporary beside target, with the target's permission bits
// (and owner where the system allows) or a new file's. Throws Error(kIo)
// naming file.name.
void create_temporary(PendingFile& file, const ResolvedTarget& target);

// Flushes file's temporary to disk and closes it, so that what takes the
// target's place is complete even after a crash. Throws Error(kIo).
void finish_temporary(PendingFile& file);

// Puts every temporary of `files` in its target's place, or none: each old
// file is kept beside its target until every one is in place, and put back
// when one cannot be. Then the old files go and the folders are flushed.
// REQUIRES: every temporary finished; the ending and stopping signals held.
// Throws Error(kIo) naming the file that could not be placed, and any that
// could not be put back with where its old content is kept.
void commit_files(const std::vector<PendingFile*>& files);

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_COMMIT_H_
