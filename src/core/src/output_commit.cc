#include "output_commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "live_files.h"
#include "nimbrel/error.h"
#include "nimbrel/nameless_files.h"
#include "nimbrel/signals.h"
#include "nimbrel/text.h"

namespace nimbrel {
namespace {

std::string join(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(leaf);
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Returns a hidden name in folder that no file had a moment ago.
std::string hidden_name(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = ".nimbrel-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return join(folder, name);
}

// Makes a second name for the target in its folder, so that it can be put
// back after a rename over it. Returns the name, or an empty string with
// errno set.
std::string keep_old_file(const PendingFile& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = hidden_name(out.folder);
    if (::link(out.path.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Gives out's nameless temporary a hidden name beside its target and closes
// it. Returns 0, or the errno of the failure.
int name_temporary(PendingFile& out) {
  const std::string through_proc = "/proc/self/fd/" + std::to_string(out.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = hidden_name(out.folder);
    // AT_EMPTY_PATH needs a capability; /proc serves everyone else.
    if (::linkat(out.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0 &&
        (errno == EEXIST ||
         ::linkat(AT_FDCWD, through_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)) {
      if (errno == EEXIST) continue;
      return errno;
    }
    out.temp = std::move(name);
    out.nameless = false;
    ::close(std::exchange(out.fd, -1));
    return 0;
  }
  return EEXIST;
}

// Puts out's temporary in its target's place; keeps the old file (when
// keep_old) in out.old_copy. Returns 0, or the errno of the failure with the
// target as it was.
int place(PendingFile& out, bool keep_old) {
  if (out.nameless) {
    if (const int error = name_temporary(out); error != 0) return error;
  }
  if (out.existed) {
    if (::renameat2(AT_FDCWD, out.temp.c_str(), AT_FDCWD, out.path.c_str(), RENAME_EXCHANGE) == 0) {
      out.old_copy = std::exchange(out.temp, {});  // now holds the old file
      out.placed = true;
      return 0;
    }
    const int error = errno;
    if (error == ENOENT) {
      out.existed = false;  // removed meanwhile: placed as a new file below
    } else if (!unsupported(error)) {
      return error;
    } else {
      if (keep_old) {
        out.old_copy = keep_old_file(out);
        if (out.old_copy.empty()) return errno;
      }
      if (::rename(out.temp.c_str(), out.path.c_str()) != 0) {
        const int rename_error = errno;
        if (!out.old_copy.empty()) ::unlink(out.old_copy.c_str());
        out.old_copy.clear();
        return rename_error;
      }
      out.temp.clear();
      out.placed = true;
      return 0;
    }
  }
  if (::renameat2(AT_FDCWD, out.temp.c_str(), AT_FDCWD, out.path.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EEXIST) {  // created meanwhile: replaced like any existing file
      out.existed = true;
      return place(out, keep_old);
    }
    if (!unsupported(error)) return error;
    if (::rename(out.temp.c_str(), out.path.c_str()) != 0) return errno;
  }
  out.temp.clear();
  out.placed = true;
  out.created = true;
  return 0;
}

// Puts back what was at out's target before place(). Returns 0 or an errno.
int put_back(PendingFile& out) {
  if (out.created) {
    return ::unlink(out.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  }
  if (out.old_copy.empty()) return 0;  // the last output keeps no copy
  if (::renameat2(AT_FDCWD, out.old_copy.c_str(), AT_FDCWD, out.path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(out.old_copy.c_str());  // now the new file
  } else if (::rename(out.old_copy.c_str(), out.path.c_str()) != 0) {
    return errno;
  }
  out.old_copy.clear();
  return 0;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // the renames are done; a folder that cannot sync changes nothing now
  ::close(fd);
}

}  // namespace

PendingFile::~PendingFile() {
  if (!temp.empty()) ::unlink(temp.c_str());
  leave_live_file(live_slot, fd);
  if (fd >= 0) ::close(fd);
}

void create_temporary(PendingFile& file, const ResolvedTarget& target) {
  file.existed = target.existed;
  file.mode = target.mode;
  file.uid = target.uid;
  file.gid = target.gid;
  // A nameless file can be named at commit only through /proc (or by root).
  if (!nameless_files() || (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0)) return;
  const int fd = ::open(file.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    // No nameless files here: a named one is made just before writing.
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT) return;
    throw io_error(file.name, file.existed ? "cannot replace" : "cannot create", error);
  }
  file.fd = fd;
  file.nameless = true;
  open_temporary(file);
}

void open_temporary(PendingFile& file) {
  if (file.fd < 0) {
    std::string pattern = join(file.folder, ".nimbrel-XXXXXX");
    int fd = -1;
    {
      // Never a named temporary that the signal handlers do not know.
      const SignalsHeld held(SignalsHeld::Which::kEnding);
      fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0) throw io_error(file.name, "cannot create", errno);
      file.fd = fd;
      file.temp = std::move(pattern);
      file.live_slot = enter_live_file(file.temp, fd);
    }
  }
  // The replacement keeps the target's owner where the system allows it,
  // and its permission bits (set after the owner, which may clear some).
  if (file.existed && ::fchown(file.fd, file.uid, file.gid) != 0) {
    // Not allowed (another user's file): the replacement is this user's.
  }
  if (::fchmod(file.fd, file.mode) != 0) throw io_error(file.name, "cannot create", errno);
}

void finish_temporary(PendingFile& file) {
  if (::fsync(file.fd) != 0 && errno != EINVAL) throw io_error(file.name, "cannot write", errno);  // EINVAL: cannot sync
  if (file.nameless) return;  // closed once it has a name
  leave_live_file(std::exchange(file.live_slot, -1), file.fd);
  if (::close(std::exchange(file.fd, -1)) != 0 && errno != EINTR) throw io_error(file.name, "cannot write", errno);
}

std::vector<Error> commit_files(const std::vector<PendingFile*>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    PendingFile& out = *files[i];
    const int error = place(out, i + 1 < files.size());
    if (error == 0) continue;
    std::string reason = "cannot replace: " + std::string(std::strerror(error));
    for (std::size_t j = i; j-- > 0;) {
      PendingFile& earlier = *files[j];
      if (const int back = put_back(earlier); back != 0) {
        reason += "; " + escaped_name(earlier.name) + " could not be put back (" + std::strerror(back) +
                  "), its old content is kept as " + escaped_name(earlier.old_copy);
        earlier.old_copy.clear();  // never removed
      }
    }
    throw Error(ErrorKind::kIo, out.name, reason);
  }
  std::vector<Error> warnings;
  for (PendingFile* out : files) {
    if (!out->old_copy.empty() && ::unlink(out->old_copy.c_str()) != 0 && errno != ENOENT) {
      warnings.emplace_back(ErrorKind::kIo, out->old_copy,
                            "cannot remove: " + std::string(std::strerror(errno)) + "; it holds the old content of " +
                                escaped_name(out->name));
    }
    out->old_copy.clear();
  }
  std::vector<std::string> synced;
  for (const PendingFile* out : files) {
    if (std::find(synced.begin(), synced.end(), out->folder) != synced.end()) continue;
    sync_folder(out->folder);
    synced.push_back(out->folder);
  }
  return warnings;
}

}  // namespace nimbrel
