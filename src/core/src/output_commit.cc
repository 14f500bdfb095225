#include "output_commit.h"

#include <fcntl.h>
#include <dirent.h>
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
#include "nimbrel/signals.h"
#include "nimbrel/text.h"

namespace nimbrel {
namespace {

std::string join(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(leaf);
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

constexpr std::string_view kHiddenPrefix = ".nimbrel-";

// Returns a hidden name that no file in a folder had a moment ago, with luck.
std::string hidden_name() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name(kHiddenPrefix);
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Makes a second, hidden name for the target in its folder, so that it can
// be put back after a rename over it. Returns the name, or an empty string
// with errno set.
std::string keep_old_file(const PendingFile& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = hidden_name();
    if (::linkat(out.folder_fd.get(), out.leaf.c_str(), out.folder_fd.get(), name.c_str(), 0) == 0) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Gives out's nameless temporary the name `as` in its folder. Returns 0, or
// the errno of the failure (EEXIST: the name is taken).
int link_temporary(const PendingFile& out, const std::string& as) {
  const int folder = out.folder_fd.get();
  if (::linkat(out.fd.get(), "", folder, as.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // AT_EMPTY_PATH needs a capability; /proc serves everyone else.
  const std::string through_proc = "/proc/self/fd/" + std::to_string(out.fd.get());
  if (::linkat(AT_FDCWD, through_proc.c_str(), folder, as.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Gives out's nameless temporary a hidden name beside its target and closes
// it. Returns 0, or the errno of the failure.
int name_temporary(PendingFile& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = hidden_name();
    const int error = link_temporary(out, name);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    out.temp = std::move(name);
    out.nameless = false;
    out.fd.reset();
    return 0;
  }
  return EEXIST;
}

// Puts out's temporary in its target's place; keeps the old file (when
// keep_old) under out.old_copy. Returns 0, or the errno of the failure with
// the target as it was.
int place(PendingFile& out, bool keep_old) {
  const int folder = out.folder_fd.get();
  if (!out.existed && out.nameless) {
    // The new file takes the target's name at once: no other name is made.
    const int error = link_temporary(out, out.leaf);
    if (error == 0) {
      out.nameless = false;
      out.fd.reset();
      out.placed = out.created = true;
      return 0;
    }
    if (error != EEXIST) return error;
    out.existed = true;  // created meanwhile: replaced like any existing file
  }
  if (out.nameless) {
    if (const int error = name_temporary(out); error != 0) return error;
  }
  if (out.existed && !keep_old) {
    // The last file placed needs no copy: one rename replaces the old file.
    if (::renameat(folder, out.temp.c_str(), folder, out.leaf.c_str()) != 0) return errno;
    out.temp.clear();
    out.placed = true;
    return 0;
  }
  if (out.existed) {
    if (::renameat2(folder, out.temp.c_str(), folder, out.leaf.c_str(), RENAME_EXCHANGE) == 0) {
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
      out.old_copy = keep_old_file(out);
      if (out.old_copy.empty()) return errno;
      if (::renameat(folder, out.temp.c_str(), folder, out.leaf.c_str()) != 0) {
        const int rename_error = errno;
        ::unlinkat(folder, out.old_copy.c_str(), 0);
        out.old_copy.clear();
        return rename_error;
      }
      out.temp.clear();
      out.placed = true;
      return 0;
    }
  }
  if (::renameat2(folder, out.temp.c_str(), folder, out.leaf.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EEXIST) {  // created meanwhile: replaced like any existing file
      out.existed = true;
      return place(out, keep_old);
    }
    if (!unsupported(error)) return error;
    if (::renameat(folder, out.temp.c_str(), folder, out.leaf.c_str()) != 0) return errno;
  }
  out.temp.clear();
  out.placed = true;
  out.created = true;
  return 0;
}

// Puts back what was at out's target before place(), in one step. Returns
// 0 or an errno.
int put_back(PendingFile& out) {
  const int folder = out.folder_fd.get();
  if (out.created) {
    return ::unlinkat(folder, out.leaf.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  }
  if (out.old_copy.empty()) return 0;  // the last output keeps no copy
  if (::renameat(folder, out.old_copy.c_str(), folder, out.leaf.c_str()) != 0) return errno;
  out.old_copy.clear();
  return 0;
}

void sync_folder(const PendingFile& out) {
  const UniqueFd fd(::openat(out.folder_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  (void)::fsync(fd.get());  // the renames are done; a folder that cannot sync changes nothing now
}

}  // namespace

PendingFile::~PendingFile() {
  if (!temp.empty()) ::unlinkat(folder_fd.get(), temp.c_str(), 0);
  leave_live_file(live_slot, fd.get());
}

void create_temporary(PendingFile& file, ResolvedTarget& target, bool nameless) {
  file.folder_fd = std::move(target.folder_fd);
  file.folder = target.folder;
  file.leaf = target.leaf;
  file.existed = target.existed;
  file.mode = target.mode;
  file.uid = target.uid;
  file.gid = target.gid;
  // A nameless file can be named at commit only through /proc (or by root).
  if (!nameless || (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0)) return;
  UniqueFd fd(::openat(file.folder_fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) {
    const int error = errno;
    // No nameless files here: a named one is made just before writing.
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT) return;
    throw io_error(file.name, file.existed ? "cannot replace" : "cannot create", error);
  }
  file.fd = std::move(fd);
  file.nameless = true;
  open_temporary(file);
}

void open_temporary(PendingFile& file) {
  if (!file.fd) {
    // Never a named temporary that the signal handlers do not know.
    const SignalsHeld held(SignalsHeld::Which::kEnding);
    for (int attempt = 0; !file.fd; ++attempt) {
      std::string name = hidden_name();
      file.fd.reset(::openat(file.folder_fd.get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                             0600));
      if (!file.fd && (errno != EEXIST || attempt == 100)) throw io_error(file.name, "cannot create", errno);
      if (file.fd) file.temp = std::move(name);
    }
    file.live_slot = enter_live_file(join(file.folder, file.temp), file.fd.get());
  }
  // The replacement keeps the target's owner where the system allows it,
  // and its permission bits (set after the owner, which may clear some).
  if (file.existed && ::fchown(file.fd.get(), file.uid, file.gid) != 0) {
    // Not allowed (another user's file): the replacement is this user's.
  }
  if (::fchmod(file.fd.get(), file.mode) != 0) throw io_error(file.name, "cannot create", errno);
}

void finish_temporary(PendingFile& file) {
  if (::fsync(file.fd.get()) != 0 && errno != EINVAL) throw io_error(file.name, "cannot write", errno);  // EINVAL: cannot sync
  if (file.nameless) return;  // closed once it has a name
  leave_live_file(std::exchange(file.live_slot, -1), file.fd.get());
  if (const int error = file.fd.close(); error != 0) throw io_error(file.name, "cannot write", error);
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
                  "), its old content is kept as " + escaped_name(join(earlier.folder, earlier.old_copy));
        earlier.old_copy.clear();  // never removed
      }
    }
    throw Error(ErrorKind::kIo, out.name, reason);
  }
  std::vector<Error> warnings;
  for (PendingFile* out : files) {
    if (!out->old_copy.empty() && ::unlinkat(out->folder_fd.get(), out->old_copy.c_str(), 0) != 0 && errno != ENOENT) {
      warnings.emplace_back(ErrorKind::kIo, join(out->folder, out->old_copy),
                            "cannot remove: " + std::string(std::strerror(errno)) + "; it holds the old content of " +
                                escaped_name(out->name));
    }
    out->old_copy.clear();
  }
  std::vector<std::string> synced;
  for (const PendingFile* out : files) {
    if (std::find(synced.begin(), synced.end(), out->folder) != synced.end()) continue;
    sync_folder(*out);
    synced.push_back(out->folder);
  }
  return warnings;
}

std::vector<Error> leftovers_beside(const std::vector<const PendingFile*>& files) {
  std::vector<Error> found;
  std::vector<std::string> seen;
  for (const PendingFile* file : files) {
    if (std::find(seen.begin(), seen.end(), file->folder) != seen.end()) continue;
    seen.push_back(file->folder);
    const int fd = ::openat(file->folder_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      struct stat st {};
      if (!name.starts_with(kHiddenPrefix) || name == file->temp ||
          ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          st.st_uid != ::geteuid()) {
        continue;
      }
      names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      found.emplace_back(ErrorKind::kIo, join(file->folder, name),
                         "left behind by a run that was ended while it replaced files here (or in use by one "
                         "running now); it holds an old or a new copy of one of them");
    }
  }
  return found;
}

}  // namespace nimbrel
