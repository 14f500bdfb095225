// Putting complete files in their targets' places, all of them or none: the
// second phase of writing a set of outputs, once every temporary is written
// and flushed.
#ifndef NIMBREL_OUTPUT_COMMIT_H_
#define NIMBREL_OUTPUT_COMMIT_H_

#include <string>
#include <vector>

#include "nimbrel/error.h"
#include "output_target.h"

namespace nimbrel {

// One ordinary file of a set: the temporary that holds its new content and
// the target whose place it takes.
struct PendingFile {
  std::string name;  // as messages show the target
  std::string folder;
  std::string path;  // the target: folder and its own name, no link in it
  bool existed = false;
  mode_t mode = 0;  // what the new file takes of the target (see create_temporary)
  uid_t uid = 0;
  gid_t gid = 0;
  int fd = -1;           // the temporary, open until it has a name
  bool nameless = false;  // fd is a file with no name in any folder yet
  std::string temp;      // the temporary's name while it is not in the target's place
  int live_slot = -1;    // the temporary's entry among the live files
  std::string old_copy;  // the old file, kept while the set is committed
  bool placed = false;
  bool created = false;  // placed where no file was

  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Closes the temporary and removes it if it was never placed.
  ~PendingFile();
};

// Prepares file's temporary beside its target, taking from target what the
// new file keeps. Where the file system has them it is a file without a name
// (O_TMPFILE), made now, which no end of the program can leave behind; it
// gets a name only at commit. Elsewhere nothing is created yet: the folder is
// only checked, and open_temporary() creates the file just before it is
// written. Throws Error(kIo) naming file.name.
void create_temporary(PendingFile& file, const ResolvedTarget& target);

// Makes sure file's temporary exists and is open (creating it, under a
// hidden name that the signal handlers know, where it has none yet), with
// the target's permission bits (and owner where the system allows) or a new
// file's. Throws Error(kIo) naming file.name.
void open_temporary(PendingFile& file);

// Flushes file's temporary to disk, so that what takes the target's place
// is complete even after a crash, and closes it once it has a name.
// Throws Error(kIo).
void finish_temporary(PendingFile& file);

// Puts every temporary of `files` in its target's place, or none: each old
// file is kept beside its target until every one is in place, and put back
// when one cannot be. Then the old files go and the folders are flushed.
// REQUIRES: every temporary finished; the ending and stopping signals held.
// Returns a warning (Error(kIo) naming the kept copy) for every old file
// that was kept beside its target and could not be removed afterwards.
// Throws Error(kIo) naming the file that could not be placed, and any that
// could not be put back with where its old content is kept.
std::vector<Error> commit_files(const std::vector<PendingFile*>& files);

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_COMMIT_H_
