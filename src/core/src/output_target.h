// What the name of an output leads to, decided once from the files
// themselves, never from how the name is spelled.
#ifndef NIMBREL_OUTPUT_TARGET_H_
#define NIMBREL_OUTPUT_TARGET_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "nimbrel/output.h"
#include "nimbrel/unique_fd.h"

namespace nimbrel {

// The identity of a file: its device and inode when it exists; when it does
// not, its folder's device and inode and its name in that folder.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty for an existing file

  bool operator==(const FileId&) const = default;
};

// Returns the identity of the existing file st describes (its device and
// inode, as same_file() compares them).
inline FileId file_id(const struct stat& st) { return FileId{st.st_dev, st.st_ino, {}}; }

// Where an output goes, as resolve_target() found it.
struct ResolvedTarget {
  enum class Kind {
    kFile,    // an ordinary file reached by name: replaced whole
    kDirect,  // a descriptor, device, pipe, socket or terminal: written as it is
  };
  Kind kind = Kind::kDirect;

  // kDirect: the descriptor to write, its own (a duplicate of one the
  // program was started with shares that one's position).
  UniqueFd fd;

  // Set for ordinary files, reached by name or by descriptor.
  std::optional<FileId> id;

  // kFile: the folder, open (O_PATH) so that every later step acts on the
  // folder found now whatever its path comes to lead to; its path (absolute,
  // no link in it); the file's own name in it and its whole path; and what
  // a replacement keeps of the file there (its permission bits, owner and
  // group), or, for a new file, the mode of a newly created file.
  UniqueFd folder_fd;
  std::string folder;
  std::string leaf;
  std::string path;
  bool existed = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// How resolve_target() treats what is not an ordinary file reached by name.
enum class Resolve {
  kOpen,       // a device, pipe, socket or descriptor is opened, kDirect
  kFilesOnly,  // refused, never opened: only an ordinary file, existing or not
  kRecheck,    // as kOpen, but what would be opened is refused instead: for a
               // second look at a target found to be an ordinary file
};

// Resolves target one name at a time, each opened without following it:
// folders and symbolic links are followed (a dangling link names the file
// that is written; the link stays), except a link, wherever it stands in the
// path, in a sticky, world-writable folder that belongs neither to the user
// nor to the folder's owner, which is refused, named, as the kernel's
// protected links would refuse it whatever the system's setting. In such a
// folder an existing file, named pipe or device of another user (not the
// folder's owner) is refused too, as the kernel's protected FIFOs and
// regular files are. An ordinary file, existing or not, is kFile, provided the
// user may replace it (write it, and write its folder, and in a sticky
// folder own it or the folder) or create it. A character device, pipe,
// socket or terminal is opened (a named pipe waits here for a reader; a
// signal ends the wait) and is kDirect. /dev/fd/N, /proc/self/fd/N,
// /dev/stdout, /dev/stderr and standard output lead to the descriptors the
// program was started with, kDirect; a descriptor its caller did not open is
// refused. The running program's own file is never a target. With
// Resolve::kFilesOnly, nothing is opened and anything but an ordinary file
// reached by name is refused. Creates nothing.
// Throws Error(kIo) naming target.name() with the system's reason.
ResolvedTarget resolve_target(const OutputTarget& target, Resolve how = Resolve::kOpen);

// Returns a description of what is not an ordinary file ("a named pipe",
// "a socket", "a device") for messages.
const char* kind_of_file(mode_t mode) noexcept;

// Returns the identity of an input list, or nullopt when it can be resolved
// neither as a file nor as a name in a folder.
std::optional<FileId> input_id(const std::string& path);

}  // namespace nimbrel

#endif  // NIMBREL_OUTPUT_TARGET_H_
