#include "output_commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "nimbrel/error.h"
#include "nimbrel/text.h"

namespace nimbrel {
namespace {

std::string join(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(leaf);
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Makes a second name for the target in its folder, so that it can be put
// back after a rename over it. Returns the name, or an empty string with
// errno set.
std::string keep_old_file(const PendingFile& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = join(out.folder, ".nimbrel-XXXXXX");
    const int fd = ::mkstemp(name.data());  // picks a free name
    if (fd < 0) return {};
    ::close(fd);
    ::unlink(name.c_str());
    if (::link(out.path.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Puts out's temporary in its target's place; keeps the old file (when
// keep_old) in out.old_copy. Returns 0, or the errno of the failure with the
// target as it was.
int place(PendingFile& out, bool keep_old) {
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
  if (fd >= 0) ::close(fd);
  if (!temp.empty()) ::unlink(temp.c_str());
}

void create_temporary(PendingFile& file, const ResolvedTarget& target) {
  std::string pattern = join(file.folder, ".nimbrel-XXXXXX");
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw io_error(file.name, "cannot create", errno);
  file.fd = fd;
  file.temp = std::move(pattern);
  // The replacement keeps the target's owner where the system allows it,
  // and its permission bits (set after the owner, which may clear some).
  if (target.existed && ::fchown(fd, target.uid, target.gid) != 0) {
    // Not allowed (another user's file): the replacement is this user's.
  }
  if (::fchmod(fd, target.mode) != 0) throw io_error(file.name, "cannot create", errno);
}

void finish_temporary(PendingFile& file) {
  if (::fsync(file.fd) != 0 && errno != EINVAL) throw io_error(file.name, "cannot write", errno);  // EINVAL: cannot sync
  if (::close(std::exchange(file.fd, -1)) != 0 && errno != EINTR) throw io_error(file.name, "cannot write", errno);
}

void commit_files(const std::vector<PendingFile*>& files) {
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
  for (PendingFile* out : files) {
    if (!out->old_copy.empty()) ::unlink(out->old_copy.c_str());
    out->old_copy.clear();
  }
  std::vector<std::string> synced;
  for (const PendingFile* out : files) {
    if (std::find(synced.begin(), synced.end(), out->folder) != synced.end()) continue;
    sync_folder(out->folder);
    synced.push_back(out->folder);
  }
}

}  // namespace nimbrel
