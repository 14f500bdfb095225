// The one owner of an open descriptor in the engine: move-only, closed
// exactly once, by whoever holds it last.
#ifndef NIMBREL_UNIQUE_FD_H_
#define NIMBREL_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace nimbrel {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  // Takes over fd (may be -1: holds nothing).
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Closes what it holds (a failure goes unseen) and takes over fd.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes what it holds now. Returns 0, or the errno of a close that
  // reported a late write error; EINTR counts as closed (Linux always
  // closes). Holds nothing afterwards either way.
  int close() noexcept {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace nimbrel

#endif  // NIMBREL_UNIQUE_FD_H_
