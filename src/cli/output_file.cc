#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "nimbrel/error.h"

namespace nimbrel::cli {
namespace {

// The mode a newly created file gets from open(): 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Returns N for "/dev/fd/N", else -1.
int descriptor_number(const std::string& path) {
  constexpr std::string_view kPrefix = "/dev/fd/";
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size() || path.size() > kPrefix.size() + 6) {
    return -1;
  }
  int fd = 0;
  for (const char c : std::string_view(path).substr(kPrefix.size())) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

}  // namespace

Output Output::standard_output() { return Output(STDOUT_FILENO, false, "standard output"); }

Output Output::open_file(const std::string& target) {
  // The names of already open descriptors are written through those
  // descriptors: replacing what /dev/stdout leads to would drop whatever the
  // shell wrote there before.
  if (target == "/dev/stdout") return Output(STDOUT_FILENO, false, target);
  if (target == "/dev/stderr") return Output(STDERR_FILENO, false, target);
  if (const int fd = descriptor_number(target); fd >= 0) {
    if (::fcntl(fd, F_GETFD) < 0) throw io_error(target, "cannot write", errno);
    return Output(fd, false, target);
  }
  if (target.starts_with("/dev/") || target.starts_with("/proc/")) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw io_error(target, "cannot open", errno);
    return Output(fd, true, target);
  }

  struct stat st {};
  std::string real_target = target;
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw io_error(target, "cannot write", EISDIR);
    if (!S_ISREG(st.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw io_error(target, "cannot open", errno);
      return Output(fd, true, target);
    }
    // Replace the file a symbolic link points to, not the link.
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr) throw io_error(target, "cannot write", errno);
    real_target = resolved;
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = new_file_mode();
  } else {
    throw io_error(target, "cannot write", errno);
  }

  std::string temp = folder_of(real_target) + "/.nimbrel-dedupe-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw io_error(target, "cannot create", errno);
  Output out(fd, true, target);
  out.target_ = std::move(real_target);
  out.temp_path_ = std::move(temp);
  if (::fchmod(fd, mode) != 0) throw io_error(target, "cannot create", errno);
  return out;
}

Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      temp_path_(std::exchange(other.temp_path_, {})) {}

Output::~Output() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void Output::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) throw ReaderGone{};
      throw io_error(name_, "cannot write", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Output::commit() {
  if (!owns_fd_) return;
  // Flush to disk before the rename, so that a crash never leaves the target
  // replaced by an incomplete file. Devices and pipes may not support it.
  if (!temp_path_.empty() && ::fdatasync(fd_) != 0 && errno != EINVAL) {
    throw io_error(name_, "cannot write", errno);
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) throw io_error(name_, "cannot write", errno);
  if (!temp_path_.empty()) {
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
      throw io_error(name_, "cannot replace", errno);
    }
    temp_path_.clear();
  }
}

}  // namespace nimbrel::cli
