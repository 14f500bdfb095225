// Putting complete files in their targets' places, all of them or none: the
// second phase of writing a set of outputs, once every temporary is written
// and flushed.
#ifndef NIMBREL_OUTPUT_COMMIT_H_
#define NIMBREL_OUTPUT_COMMIT_H_

#include <string>
#include <vector>

#include "nimbrel/error.h"
#include "output_target.h"
#include "nimbrel/unique_fd.h"

namespace nimbrel {

// One ordinary file of a set: the temporary that holds its new content and
// the target whose place it takes.
struct PendingFile {
  std::string name;  // as messages show the target
  UniqueFd folder_fd;  // the target's folder (O_PATH), where every name below lives
  std::string folder;  // its path, for messages and the signal handlers
  std::string leaf;    // the target's own name in the folder
  bool existed = false;
  mode_t mode = 0;  // what the new file takes of the target (see create_temporary)
  uid_t uid = 0;
  gid_t gid = 0;
  UniqueFd fd;            // the temporary, open until it has a name
  bool nameless = false;  // fd is a file with no name in any folder yet
  std::string temp;       // the temporary's name while it is not in the target's place
  int live_slot = -1;     // the temporary's entry among the live files
  std::string old_copy;   // the name of the old file, kept while the set is committed
  bool placed = false;
  bool created = false;  // placed where no file was

  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Closes the temporary and removes it if it was never placed.
  ~PendingFile();
};

// Prepares file's temporary beside its target, taking over from target its
// folder and what the new file keeps. With `nameless`, where the file system
// has them, it is a file without a name (O_TMPFILE), made now, which no end
// of the program can leave behind; it gets a name only at commit. Elsewhere
// nothing is created yet, and open_temporary() creates the file just before
// it is written. Throws Error(kIo) naming file.name.
void create_temporary(PendingFile& file, ResolvedTarget& target, bool nameless);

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
// A nameless temporary of a new file takes the target's name itself, and the
// last file placed keeps no old copy, so that where every target is new, or
// there is one, no end of the program (SIGKILL included) can leave a name
// behind; otherwise the old copies have hidden names (".nimbrel-...") until
// every file is in place, which leftovers_beside() finds afterwards.
// REQUIRES: every temporary finished; the ending and stopping signals held.
// Returns a warning (Error(kIo) naming the kept copy) for every old file
// that was kept beside its target and could not be removed afterwards.
// Throws Error(kIo) naming the file that could not be placed, and any that
// could not be put back with where its old content is kept.
std::vector<Error> commit_files(const std::vector<PendingFile*>& files);

// Returns a warning (Error(kIo) naming the file) for every hidden file of
// this program's that the user owns in the folders of `files`: an old or new
// copy of an output left by a run that was ended (SIGKILL, a power cut)
// while it put its outputs in place, or the temporary of one running now.
std::vector<Error> leftovers_beside(const std::vector<const PendingFile*>& files);

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_COMMIT_H_
