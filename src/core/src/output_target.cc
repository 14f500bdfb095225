#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "file_mode.h"
#include "inherited_descriptors.h"
#include "nimbrel/error.h"
#include "nimbrel/file_services.h"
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

// Returns the target of the symbolic link `leaf` in the folder open at
// folder_fd ("" for a link open itself).
std::string read_link_at(int folder_fd, const char* leaf, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(folder_fd, leaf, target.data(), target.size());
  if (n < 0) throw io_error(name, "cannot write", errno);
  target.resize(static_cast<std::size_t>(n));
  return target;
}

// True iff st is the file of the running program: replacing it would change
// the program under its own feet, as cp refuses to ("Text file busy").
bool is_running_program(const struct stat& st) {
  struct stat self {};
  return ::stat("/proc/self/exe", &self) == 0 && same_file(self, st);
}

// True iff a file that `owner` owns in the folder whose status is folder_st
// belongs to another user there: the folder is sticky and world-writable
// (/tmp, /dev/shm) and the file is neither the user's nor the folder owner's.
// The kernel's protected links, FIFOs and regular files draw the line here,
// and so does the engine, whether or not the system enforces them: no other
// user may steer or read what the user writes by what they leave there.
bool belongs_to_another_user(const struct stat& folder_st, uid_t owner) noexcept {
  if ((folder_st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return false;
  return owner != ::geteuid() && owner != folder_st.st_uid;
}

void check_link_may_be_followed(const std::string& name, const struct stat& folder_st, const std::string& link,
                                const struct stat& link_st) {
  if (!belongs_to_another_user(folder_st, link_st.st_uid)) return;
  throw Error(ErrorKind::kIo, name,
              "cannot write: refusing to follow the symbolic link " + escaped_name(link) +
                  ", which another user owns in a sticky, world-writable folder");
}

struct stat folder_status(int folder_fd, const std::string& name) {
  struct stat st {};
  if (::fstat(folder_fd, &st) != 0) throw io_error(name, "cannot write", errno);
  return st;
}

// A folder reached one name at a time.
struct OpenFolder {
  UniqueFd fd;       // O_PATH
  std::string path;  // absolute, no link in it
};

// Opens `folder` one name at a time, never following a link before it has
// been checked: each name is opened with O_NOFOLLOW, and a link is followed
// by hand (its target put in front of the names still to walk) only when
// check_link_may_be_followed() lets it. `hops` counts the links followed for
// the whole output. Throws Error(kIo) naming `name` ("cannot create: ...").
OpenFolder open_folder(const std::string& folder, const std::string& name, int& hops) {
  std::vector<std::string> rest;  // the names still to walk, the next one last
  auto push_names = [&rest](std::string_view path) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
      const std::size_t slash = std::min(path.find('/', at), path.size());
      if (slash > at) names.emplace_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.end(), names.rbegin(), names.rend());
  };
  OpenFolder at;
  auto start_at_root = [&at, &name] {
    at.fd.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.fd) throw io_error(name, "cannot create", errno);
    at.path = "/";
  };
  if (folder.starts_with('/')) {
    start_at_root();
  } else {
    at.fd.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    char cwd[PATH_MAX];
    if (!at.fd || ::getcwd(cwd, sizeof cwd) == nullptr) throw io_error(name, "cannot create", errno);
    at.path = cwd;
  }
  push_names(folder);
  while (!rest.empty()) {
    const std::string next_name = std::move(rest.back());
    rest.pop_back();
    if (next_name == ".") continue;
    UniqueFd next(::openat(at.fd.get(), next_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next || ::fstat(next.get(), &st) != 0) throw io_error(name, "cannot create", errno);
    if (S_ISLNK(st.st_mode)) {
      if (++hops > config::kMaxLinkHops) throw io_error(name, "cannot write", ELOOP);
      check_link_may_be_followed(name, folder_status(at.fd.get(), name), join(at.path, next_name), st);
      const std::string link = read_link_at(next.get(), "", name);
      if (link.starts_with('/')) start_at_root();
      push_names(link);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) throw io_error(name, "cannot create", ENOTDIR);
    if (next_name == "..") {
      const auto slash = at.path.rfind('/');
      at.path = slash == 0 || slash == std::string::npos ? "/" : at.path.substr(0, slash);
    } else {
      at.path = join(at.path, next_name);
    }
    at.fd = std::move(next);
  }
  return at;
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
  // A duplicate writes where the caller's descriptor does (they share the
  // position) and is closed without closing the caller's.
  out.fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!out.fd) throw io_error(name, "cannot write", errno);
  out.kind = ResolvedTarget::Kind::kDirect;
  if (S_ISREG(st.st_mode)) out.id = file_id(st);
}

// Opens the device, pipe, socket or terminal `leaf` of the folder open at
// folder_fd, to be written directly. Returns false, having opened nothing,
// when it is an ordinary file after all.
bool use_device(ResolvedTarget& out, const std::string& name, int folder_fd, const std::string& leaf) {
  // A named pipe waits here for a reader; a signal ends the wait with EINTR.
  UniqueFd fd(::openat(folder_fd, leaf.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw io_error(name, "cannot open", errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw io_error(name, "cannot open", errno);
  if (S_ISREG(st.st_mode)) return false;
  // Its own open file, so non-blocking changes nothing for anyone else.
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  out.kind = ResolvedTarget::Kind::kDirect;
  out.fd = std::move(fd);
  return true;
}

void use_file(ResolvedTarget& out, const std::string& name, OpenFolder folder, const struct stat& folder_st,
              const std::string& leaf, const struct stat* st) {
  out.kind = ResolvedTarget::Kind::kFile;
  out.folder = std::move(folder.path);
  out.leaf = leaf;
  out.path = join(out.folder, leaf);
  // The new file is made in the folder and renamed into place, so the
  // folder must take it, whether the target exists or not.
  const char* action = st != nullptr ? "cannot replace" : "cannot create";
  if (::faccessat(folder.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) throw io_error(name, action, errno);
  if (st != nullptr) {
    if (is_running_program(*st)) throw io_error(name, "cannot write", ETXTBSY);
    // As cp would: a file the user may not write is not replaced.
    if (::faccessat(folder.fd.get(), leaf.c_str(), W_OK, AT_EACCESS) != 0) throw io_error(name, "cannot write", errno);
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
    out.id = file_id(*st);
  } else {
    out.mode = new_file_mode();
    out.id = FileId{folder_st.st_dev, folder_st.st_ino, leaf};
  }
  out.folder_fd = std::move(folder.fd);
}

[[noreturn]] void refuse_kind(const std::string& name, const char* kind) {
  throw Error(ErrorKind::kIo, name, std::string("cannot write: ") + kind + ", not an ordinary file");
}

}  // namespace

const char* kind_of_file(mode_t mode) noexcept {
  if (S_ISREG(mode)) return "a file";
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
  int hops = 0;
  for (;;) {
    const auto [folder_path, leaf] = split(current);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      // The name of a folder, or of nothing: nothing is opened.
      struct stat st {};
      if (::stat(current.c_str(), &st) != 0) throw io_error(name, "cannot create", errno);
      throw io_error(name, "cannot write", S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
    }
    OpenFolder folder = open_folder(folder_path, name, hops);
    if (is_own_descriptor_folder(folder.path)) {
      if (files_only) refuse_kind(name, "a descriptor");
      const int fd = parse_descriptor(leaf);
      if (fd < 0) throw io_error(name, "cannot create", ENOENT);
      use_descriptor(out, name, fd);
      return out;
    }
    const struct stat folder_st = folder_status(folder.fd.get(), name);
    const std::string path = join(folder.path, leaf);
    struct stat st {};
    if (::fstatat(folder.fd.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) throw io_error(name, "cannot write", errno);
      use_file(out, name, std::move(folder), folder_st, leaf, nullptr);
      return out;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > config::kMaxLinkHops) throw io_error(name, "cannot write", ELOOP);
      check_link_may_be_followed(name, folder_st, path, st);
      const std::string link = read_link_at(folder.fd.get(), leaf.c_str(), name);
      if (is_descriptor_folder(folder.path)) {
        if (files_only) refuse_kind(name, "a descriptor");
        // Another program's descriptor: written directly unless it leads
        // to an ordinary file, which is then replaced by its name.
        if (!open_nothing) {
          UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
          if (!fd) throw io_error(name, "cannot open", errno);
          struct stat opened {};
          if (::fstat(fd.get(), &opened) != 0) throw io_error(name, "cannot open", errno);
          if (!S_ISREG(opened.st_mode)) {
            if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
            out.kind = ResolvedTarget::Kind::kDirect;
            out.fd = std::move(fd);
            return out;
          }
        }
        struct stat by_name {};
        struct stat by_link {};
        if (!link.starts_with('/') || ::stat(link.c_str(), &by_name) != 0 || ::stat(path.c_str(), &by_link) != 0 ||
            !same_file(by_name, by_link)) {
          throw Error(ErrorKind::kIo, name, "cannot replace: the file has no name in any folder");
        }
      }
      current = link.starts_with('/') ? link : join(folder.path, link);
      continue;
    }
    if (S_ISDIR(st.st_mode)) throw io_error(name, "cannot write", EISDIR);
    if (belongs_to_another_user(folder_st, st.st_uid)) {
      throw Error(ErrorKind::kIo, name,
                  "cannot write: refusing to write to " + escaped_name(path) + ", " + kind_of_file(st.st_mode) +
                      " that another user owns in a sticky, world-writable folder");
    }
    if (open_nothing && !S_ISREG(st.st_mode)) refuse_kind(name, kind_of_file(st.st_mode));
    if (!S_ISREG(st.st_mode) && use_device(out, name, folder.fd.get(), leaf)) return out;
    if (!S_ISREG(st.st_mode) && ::fstatat(folder.fd.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      throw io_error(name, "cannot write", errno);
    }
    use_file(out, name, std::move(folder), folder_st, leaf, &st);
    return out;
  }
}

std::optional<FileId> input_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return file_id(st);
  if (errno != ENOENT) return std::nullopt;
  const auto [folder, leaf] = split(path);
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, leaf};
}

}  // namespace nimbrel
