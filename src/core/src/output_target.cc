#include "output_target.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "config.h"
#include "file_mode.h"
#include "inherited_descriptors.h"
#include "nimbrel/error.h"
#include "nimbrel/text.h"

namespace nimbrel {
namespace {

std::string join(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(leaf);
}

// Splits path into its folder ("." when none) and its last component.
std::pair<std::string, std::string> split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int parse_descriptor(std::string_view text) { return nimbrel::parse_descriptor(text.data(), text.size()); }

// Returns the folder as the system resolves it (absolute, links followed),
// or nullopt with errno set.
std::optional<std::string> real_folder(const std::string& folder) {
  char buffer[PATH_MAX];
  if (::realpath(folder.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// True iff folder is this process's own descriptor folder: /proc/PID/fd or
// /proc/PID/task/TID/fd, which is where /dev/fd, /proc/self/fd and
// /proc/thread-self/fd resolve to.
bool is_own_descriptor_folder(const std::string& folder) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (folder == own + "/fd") return true;
  const std::string task = own + "/task/";
  if (!folder.starts_with(task) || !folder.ends_with("/fd")) return false;
  const std::string_view tid = std::string_view(folder).substr(task.size(), folder.size() - task.size() - 3);
  return parse_descriptor(tid) >= 0;
}

bool is_descriptor_folder(const std::string& folder) {
  return folder.starts_with("/proc/") && folder.ends_with("/fd");
}

std::string read_link(const std::string& path, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) throw io_error(name, "cannot write", errno);
  target.resize(static_cast<std::size_t>(n));
  return target;
}

// True iff st is the file of the running program: replacing it would change
// the program under its own feet, as cp refuses to ("Text file busy").
bool is_running_program(const struct stat& st) {
  struct stat self {};
  return ::stat("/proc/self/exe", &self) == 0 && self.st_dev == st.st_dev && self.st_ino == st.st_ino;
}

// The kernel's rule for links in sticky, world-writable folders (/tmp), kept
// whether or not the system enforces it: such a link is followed only when
// it belongs to the user or to the folder's owner, so that no other user can
// point a name the user writes at a file of the user's choosing.
void check_link_may_be_followed(const std::string& name, const std::string& folder, const std::string& link,
                                const struct stat& link_st) {
  struct stat folder_st {};
  if (::stat(folder.c_str(), &folder_st) != 0) throw io_error(name, "cannot write", errno);
  if ((folder_st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return;
  if (link_st.st_uid == ::geteuid() || link_st.st_uid == folder_st.st_uid) return;
  throw Error(ErrorKind::kIo, name,
              "cannot write: refusing to follow the symbolic link " + escaped_name(link) +
                  ", which another user owns in a sticky, world-writable folder");
}

void use_descriptor(ResolvedTarget& out, const std::string& name, int fd) {
  struct stat st {};
  if (!inherited_descriptor(fd) || ::fstat(fd, &st) != 0) {
    throw Error(ErrorKind::kIo, name,
                "cannot write: descriptor " + std::to_string(fd) + " was not opened by the caller");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) throw io_error(name, "cannot write", EBADF);
  if (S_ISDIR(st.st_mode)) throw io_error(name, "cannot write", EISDIR);
  if (S_ISREG(st.st_mode) && is_running_program(st)) throw io_error(name, "cannot write", ETXTBSY);
  out.kind = ResolvedTarget::Kind::kDirect;
  out.fd = fd;
  out.owns_fd = false;
  if (S_ISREG(st.st_mode)) out.id = FileId{st.st_dev, st.st_ino, {}};
}

// Opens a device, pipe, socket or terminal to be written directly. Returns
// false, having opened nothing, when what the path leads to is an ordinary
// file after all.
bool use_device(ResolvedTarget& out, const std::string& name, const std::string& path) {
  // A named pipe waits here for a reader; a signal ends the wait with EINTR.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw io_error(name, "cannot open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw io_error(name, "cannot open", error);
  }
  if (S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Its own open file, so non-blocking changes nothing for anyone else.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  out.kind = ResolvedTarget::Kind::kDirect;
  out.fd = fd;
  out.owns_fd = true;
  return true;
}

void use_file(ResolvedTarget& out, const std::string& name, const std::string& folder, const std::string& leaf,
              const struct stat* st) {
  out.kind = ResolvedTarget::Kind::kFile;
  out.folder = folder;
  out.path = join(folder, leaf);
  struct stat folder_st {};
  if (::stat(folder.c_str(), &folder_st) != 0) throw io_error(name, "cannot create", errno);
  // The new file is made in the folder and renamed into place, so the
  // folder must take it, whether the target exists or not.
  const char* action = st != nullptr ? "cannot replace" : "cannot create";
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) throw io_error(name, action, errno);
  if (st != nullptr) {
    if (is_running_program(*st)) throw io_error(name, "cannot write", ETXTBSY);
    // As cp would: a file the user may not write is not replaced.
    if (::faccessat(AT_FDCWD, out.path.c_str(), W_OK, AT_EACCESS) != 0) throw io_error(name, "cannot write", errno);
    // In a sticky folder only the file's owner, the folder's owner or root
    // may rename over it.
    const uid_t user = ::geteuid();
    if ((folder_st.st_mode & S_ISVTX) != 0 && user != 0 && user != st->st_uid && user != folder_st.st_uid) {
      throw io_error(name, "cannot replace", EPERM);
    }
    out.existed = true;
    out.mode = st->st_mode & 07777;
    out.uid = st->st_uid;
    out.gid = st->st_gid;
    out.id = FileId{st->st_dev, st->st_ino, {}};
    return;
  }
  out.mode = new_file_mode();
  out.id = FileId{folder_st.st_dev, folder_st.st_ino, leaf};
}

[[noreturn]] void refuse_kind(const std::string& name, const char* kind) {
  throw Error(ErrorKind::kIo, name, std::string("cannot write: ") + kind + ", not an ordinary file");
}

}  // namespace

ResolvedTarget::ResolvedTarget(ResolvedTarget&& other) noexcept { *this = std::move(other); }

ResolvedTarget& ResolvedTarget::operator=(ResolvedTarget&& other) noexcept {
  if (this == &other) return *this;
  if (owns_fd && fd >= 0) ::close(fd);
  kind = other.kind;
  fd = std::exchange(other.fd, -1);
  owns_fd = std::exchange(other.owns_fd, false);
  id = std::move(other.id);
  folder = std::move(other.folder);
  path = std::move(other.path);
  existed = other.existed;
  mode = other.mode;
  uid = other.uid;
  gid = other.gid;
  return *this;
}

ResolvedTarget::~ResolvedTarget() {
  if (owns_fd && fd >= 0) ::close(fd);
}

const char* kind_of_file(mode_t mode) noexcept {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  return "not an ordinary file";
}

ResolvedTarget resolve_target(const OutputTarget& target, Resolve how) {
  const std::string name = target.name();
  const bool files_only = how == Resolve::kFilesOnly;
  const bool open_nothing = how != Resolve::kOpen;
  ResolvedTarget out;
  if (target.standard_output) {
    if (files_only) refuse_kind(name, "standard output");
    use_descriptor(out, name, STDOUT_FILENO);
    return out;
  }
  if (target.path.empty()) throw Error(ErrorKind::kIo, name, "cannot write: no file name");
  std::string current = target.path;
  for (int hop = 0; hop < config::kMaxLinkHops; ++hop) {
    const auto [folder, leaf] = split(current);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      // The name of a folder, or of nothing.
      struct stat st {};
      if (::stat(current.c_str(), &st) != 0) throw io_error(name, "cannot create", errno);
      throw io_error(name, "cannot write", S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
    }
    const auto resolved = real_folder(folder);
    if (!resolved) throw io_error(name, "cannot create", errno);
    if (is_own_descriptor_folder(*resolved)) {
      if (files_only) refuse_kind(name, "a descriptor");
      const int fd = parse_descriptor(leaf);
      if (fd < 0) throw io_error(name, "cannot create", ENOENT);
      use_descriptor(out, name, fd);
      return out;
    }
    const std::string path = join(*resolved, leaf);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) throw io_error(name, "cannot write", errno);
      use_file(out, name, *resolved, leaf, nullptr);
      return out;
    }
    if (S_ISLNK(st.st_mode)) {
      check_link_may_be_followed(name, *resolved, path, st);
      const std::string link = read_link(path, name);
      if (is_descriptor_folder(*resolved)) {
        if (files_only) refuse_kind(name, "a descriptor");
        // Another program's descriptor: written directly unless it leads
        // to an ordinary file, which is then replaced by its name.
        if (!open_nothing && use_device(out, name, path)) return out;
        struct stat by_name {};
        struct stat by_link {};
        if (!link.starts_with('/') || ::stat(link.c_str(), &by_name) != 0 || ::stat(path.c_str(), &by_link) != 0 ||
            by_name.st_dev != by_link.st_dev || by_name.st_ino != by_link.st_ino) {
          throw Error(ErrorKind::kIo, name, "cannot replace: the file has no name in any folder");
        }
      }
      current = link.starts_with('/') ? link : join(*resolved, link);
      continue;
    }
    if (S_ISDIR(st.st_mode)) throw io_error(name, "cannot write", EISDIR);
    if (open_nothing && !S_ISREG(st.st_mode)) refuse_kind(name, kind_of_file(st.st_mode));
    if (S_ISREG(st.st_mode) || !use_device(out, name, path)) {
      if (!S_ISREG(st.st_mode) && ::stat(path.c_str(), &st) != 0) throw io_error(name, "cannot write", errno);
      use_file(out, name, *resolved, leaf, &st);
    }
    return out;
  }
  throw io_error(name, "cannot write", ELOOP);
}

std::optional<FileId> input_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileId{st.st_dev, st.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;
  const auto [folder, leaf] = split(path);
  const auto resolved = real_folder(folder);
  if (!resolved || ::stat(resolved->c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, leaf};
}

}  // namespace nimbrel
