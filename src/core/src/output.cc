#include "nimbrel/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "nimbrel/error.h"
#include "nimbrel/text.h"

namespace nimbrel {
namespace {

// ---------------------------------------------------------------------------
// The descriptors the program was started with.

struct Inherited {
  int fd;
  dev_t dev;
  ino_t ino;
};

std::vector<Inherited>& inherited() {
  static std::vector<Inherited> list;
  return list;
}

// Parses a descriptor number: digits only, no sign, at most 9 of them.
int parse_descriptor(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Runs before main(), before the program has opened anything: every
// descriptor open now was opened by whoever started the program.
__attribute__((constructor)) void note_inherited_descriptors() noexcept {
  std::vector<int> open_now;
  if (DIR* dir = ::opendir("/proc/self/fd"); dir != nullptr) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const int fd = parse_descriptor(entry->d_name);
      if (fd >= 0 && fd != own) open_now.push_back(fd);
    }
    ::closedir(dir);
  } else {
    for (int fd = 0; fd < 1024; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) open_now.push_back(fd);
    }
  }
  for (const int fd : open_now) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) inherited().push_back({fd, st.st_dev, st.st_ino});
  }
  // Keep 0, 1 and 2 taken, so that no file opened later becomes standard
  // input, output or error by accident. They do not count as inherited: a
  // write to a standard stream the caller closed is refused.
  for (;;) {
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) break;
    if (fd > 2) {
      ::close(fd);
      break;
    }
  }
}

const Inherited* find_inherited(int fd) {
  for (const Inherited& entry : inherited()) {
    if (entry.fd == fd) return &entry;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// What a name leads to.

// The identity of a file: its device and inode when it exists; when it does
// not, its folder's device and inode and its name in that folder.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty for an existing file

  bool operator==(const FileId&) const = default;
};

std::string join(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(leaf);
}

// Splits path into its folder ("." when none) and its last component.
std::pair<std::string, std::string> split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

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

// The mode open() gives a new file: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Returns the identity of an input list, or nullopt when it can be
// resolved neither as a file nor as a name in a folder.
std::optional<FileId> input_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileId{st.st_dev, st.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;
  const auto [folder, leaf] = split(path);
  const auto resolved = real_folder(folder);
  if (!resolved || ::stat(resolved->c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, leaf};
}

// Blocks the signals that end or stop a program for the lifetime of the
// object, so that a set of renames and their undoing are never cut short.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGALRM, SIGUSR1, SIGUSR2}) {
      sigaddset(&set, signo);
    }
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t old_;
};

// Ignores SIGXFSZ for the lifetime of the object, so that a write past the
// file-size limit fails with EFBIG ("File too large") and is reported like a
// full disk, instead of ending the program with its temporaries left.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool restore_ = false;
};

// Lines are gathered into blocks of this size before each write, so that a
// list of millions of addresses costs a few hundred system calls.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

// ---------------------------------------------------------------------------

struct OutputSet::Output {
  enum class Kind { kFile, kDirect };

  std::string name;  // as messages show it
  Kind kind = Kind::kDirect;
  int fd = -1;
  bool owns_fd = false;
  std::optional<FileId> id;  // set for ordinary files, reached by name or by descriptor

  // An ordinary file reached by name.
  std::string folder;  // resolved, absolute
  std::string path;    // folder and the target's own name, no link in it
  bool existed = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string temp;      // the temporary, while it is not in the target's place
  std::string old_copy;  // the old file, kept while the set is committed
  bool placed = false;
  bool created = false;  // placed where no file was

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (owns_fd && fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
  }

  // Writes all of bytes. pump runs after a write cut short by a signal, and
  // every 100 ms while a device or pipe that the set opened cannot take
  // more, so that a reader that never reads does not keep a signal from
  // being noticed.
  void write(const char* data, std::size_t n, EventPump& pump) {
    while (n > 0) {
      const ssize_t put = ::write(fd, data, n);
      if (put < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          pollfd waiting{fd, POLLOUT, 0};
          if (::poll(&waiting, 1, 100) <= 0) pump.pump();
          continue;
        }
        const int error = errno;
        if (error == EPIPE) {
          const Error failure = io_error(name, "cannot write", error);
          throw Error(ErrorKind::kReaderGone, failure.path(), failure.reason());
        }
        if (error != EINTR) throw io_error(name, "cannot write", error);
        pump.pump();
        continue;
      }
      data += put;
      n -= static_cast<std::size_t>(put);
      if (n > 0) pump.pump();
    }
  }

  void write_lines(const Lines& lines, EventPump& pump) {
    std::vector<char> block(kBlockBytes);
    std::size_t used = 0;
    auto flush = [&] {
      write(block.data(), used, pump);
      used = 0;
      pump.pump();
    };
    for (std::int64_t i = 0; i < lines.count; ++i) {
      const std::string_view text = lines.line(i);
      if (used + text.size() + 1 > kBlockBytes) {
        if (used > 0) flush();
        if (text.size() + 1 > kBlockBytes) {  // a line larger than a block
          write(text.data(), text.size(), pump);
          write("\n", 1, pump);
          pump.pump();
          continue;
        }
      }
      std::memcpy(block.data() + used, text.data(), text.size());
      used += text.size();
      block[used++] = '\n';
    }
    if (used > 0) flush();
  }

  // Flushes a temporary to disk and closes it, so that what takes the
  // target's place is complete even after a crash.
  void finish_temporary() {
    if (::fsync(fd) != 0 && errno != EINVAL) throw io_error(name, "cannot write", errno);  // EINVAL: cannot sync
    const int closing = std::exchange(fd, -1);
    owns_fd = false;
    if (::close(closing) != 0 && errno != EINTR) throw io_error(name, "cannot write", errno);
  }
};

namespace {

using Output = OutputSet::Output;

void use_descriptor(Output& out, int fd) {
  const Inherited* entry = find_inherited(fd);
  struct stat st {};
  if (entry == nullptr || ::fstat(fd, &st) != 0 || st.st_dev != entry->dev || st.st_ino != entry->ino) {
    throw Error(ErrorKind::kIo, out.name,
                "cannot write: descriptor " + std::to_string(fd) + " was not opened by the caller");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) throw io_error(out.name, "cannot write", EBADF);
  if (S_ISDIR(st.st_mode)) throw io_error(out.name, "cannot write", EISDIR);
  out.kind = Output::Kind::kDirect;
  out.fd = fd;
  out.owns_fd = false;
  if (S_ISREG(st.st_mode)) out.id = FileId{st.st_dev, st.st_ino, {}};
}

// Opens a device, pipe, socket or terminal to be written directly. Returns
// false, having opened nothing, when what the path leads to is an ordinary
// file after all.
bool use_device(Output& out, const std::string& path) {
  // A named pipe waits here for a reader; a signal ends the wait with EINTR.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw io_error(out.name, "cannot open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw io_error(out.name, "cannot open", error);
  }
  if (S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Its own open file, so non-blocking changes nothing for anyone else.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  out.kind = Output::Kind::kDirect;
  out.fd = fd;
  out.owns_fd = true;
  return true;
}

void use_file(Output& out, const std::string& folder, const std::string& leaf, const struct stat* st) {
  out.kind = Output::Kind::kFile;
  out.folder = folder;
  out.path = join(folder, leaf);
  if (st != nullptr) {
    // As cp would: a file the user may not write is not replaced.
    if (::faccessat(AT_FDCWD, out.path.c_str(), W_OK, AT_EACCESS) != 0) {
      throw io_error(out.name, "cannot write", errno);
    }
    out.existed = true;
    out.mode = st->st_mode & 07777;
    out.uid = st->st_uid;
    out.gid = st->st_gid;
    out.id = FileId{st->st_dev, st->st_ino, {}};
    return;
  }
  struct stat folder_st {};
  if (::stat(folder.c_str(), &folder_st) != 0) throw io_error(out.name, "cannot create", errno);
  out.mode = new_file_mode();
  out.id = FileId{folder_st.st_dev, folder_st.st_ino, leaf};
}

// Resolves target to what it leads to and prepares out for it; creates
// nothing.
void resolve(const OutputTarget& target, Output& out) {
  out.name = target.name();
  if (target.standard_output) {
    use_descriptor(out, STDOUT_FILENO);
    return;
  }
  if (target.path.empty()) throw Error(ErrorKind::kIo, out.name, "cannot write: no file name");
  std::string current = target.path;
  for (int hop = 0; hop < 40; ++hop) {
    const auto [folder, leaf] = split(current);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      // The name of a folder, or of nothing.
      struct stat st {};
      if (::stat(current.c_str(), &st) != 0) throw io_error(out.name, "cannot create", errno);
      throw io_error(out.name, "cannot write", S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
    }
    const auto resolved = real_folder(folder);
    if (!resolved) throw io_error(out.name, "cannot create", errno);
    if (is_own_descriptor_folder(*resolved)) {
      const int fd = parse_descriptor(leaf);
      if (fd < 0) throw io_error(out.name, "cannot create", ENOENT);
      use_descriptor(out, fd);
      return;
    }
    const std::string path = join(*resolved, leaf);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) throw io_error(out.name, "cannot write", errno);
      use_file(out, *resolved, leaf, nullptr);
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string link = read_link(path, out.name);
      if (is_descriptor_folder(*resolved)) {
        // Another program's descriptor: written directly unless it leads
        // to an ordinary file, which is then replaced by its name.
        if (use_device(out, path)) return;
        struct stat by_name {};
        struct stat by_link {};
        if (!link.starts_with('/') || ::stat(link.c_str(), &by_name) != 0 || ::stat(path.c_str(), &by_link) != 0 ||
            by_name.st_dev != by_link.st_dev || by_name.st_ino != by_link.st_ino) {
          throw Error(ErrorKind::kIo, out.name, "cannot replace: the file has no name in any folder");
        }
      }
      current = link.starts_with('/') ? link : join(*resolved, link);
      continue;
    }
    if (S_ISDIR(st.st_mode)) throw io_error(out.name, "cannot write", EISDIR);
    if (S_ISREG(st.st_mode) || !use_device(out, path)) {
      if (!S_ISREG(st.st_mode) && ::stat(path.c_str(), &st) != 0) throw io_error(out.name, "cannot write", errno);
      use_file(out, *resolved, leaf, &st);
    }
    return;
  }
  throw io_error(out.name, "cannot write", ELOOP);
}

void create_temporary(Output& out) {
  std::string pattern = join(out.folder, ".nimbrel-XXXXXX");
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw io_error(out.name, "cannot create", errno);
  out.fd = fd;
  out.owns_fd = true;
  out.temp = std::move(pattern);
  // The replacement keeps the target's owner where the system allows it,
  // and its permission bits (set after the owner, which may clear some).
  if (out.existed) (void)::fchown(fd, out.uid, out.gid);
  if (::fchmod(fd, out.mode) != 0) throw io_error(out.name, "cannot create", errno);
}

// Makes a second name for the file at path in its folder, so that it can be
// put back after a rename over it. Returns the name, or an empty string with
// errno set.
std::string keep_old_file(const Output& out) {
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
int place(Output& out, bool keep_old) {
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
int put_back(Output& out) {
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

// Puts every temporary of files in its target's place, or none.
void commit(const std::vector<Output*>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    Output& out = *files[i];
    const int error = place(out, i + 1 < files.size());
    if (error == 0) continue;
    std::string reason = "cannot replace: " + std::string(std::strerror(error));
    for (std::size_t j = i; j-- > 0;) {
      Output& earlier = *files[j];
      if (const int back = put_back(earlier); back != 0) {
        reason += "; " + escaped_name(earlier.name) + " could not be put back (" + std::strerror(back) +
                  "), its old content is kept as " + escaped_name(earlier.old_copy);
        earlier.old_copy.clear();  // never removed
      }
    }
    throw Error(ErrorKind::kIo, out.name, reason);
  }
  for (Output* out : files) {
    if (!out->old_copy.empty()) ::unlink(out->old_copy.c_str());
    out->old_copy.clear();
  }
  std::vector<std::string> synced;
  for (const Output* out : files) {
    if (std::find(synced.begin(), synced.end(), out->folder) != synced.end()) continue;
    sync_folder(out->folder);
    synced.push_back(out->folder);
  }
}

}  // namespace

OutputSet::OutputSet(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs) {
  for (const OutputTarget& target : targets) {
    outputs_.push_back(std::make_unique<Output>());
    resolve(target, *outputs_.back());
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const Output& out = *outputs_[i];
    if (!out.id) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs_[j]->id == out.id) {
        throw Error(ErrorKind::kSameFile, out.name, "is the same file as " + escaped_name(outputs_[j]->name));
      }
    }
    for (const std::string& input : inputs) {
      if (input_id(input) == out.id) {
        throw Error(ErrorKind::kInputTarget, out.name, "is one of the lists read; refusing to write over it");
      }
    }
  }
  for (const auto& out : outputs_) {
    if (out->kind == Output::Kind::kFile) create_temporary(*out);
  }
}

OutputSet::~OutputSet() = default;

void OutputSet::write_and_commit(const std::vector<Lines>& lists, EventPump& pump) {
  const FileSizeSignalIgnored size_limit_is_an_error;
  std::vector<Output*> files;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& out = *outputs_[i];
    if (out.kind != Output::Kind::kFile) continue;
    out.write_lines(lists[i], pump);
    out.finish_temporary();
    files.push_back(&out);
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& out = *outputs_[i];
    if (out.kind != Output::Kind::kDirect) continue;
    out.write_lines(lists[i], pump);
    if (out.owns_fd) {
      out.owns_fd = false;
      if (::close(std::exchange(out.fd, -1)) != 0 && errno != EINTR) throw io_error(out.name, "cannot write", errno);
    }
  }
  pump.pump();  // the last chance to stop before any target changes
  const BlockedSignals blocked;
  commit(files);
}

void write_lines_to(const std::string& path, const Lines& lines, const std::vector<std::string>& inputs) {
  OutputSet set({OutputTarget::file(path)}, inputs);
  set.write_and_commit({lines}, null_event_pump());
}

}  // namespace nimbrel
