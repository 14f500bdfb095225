#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "nimbrel/error.h"

namespace nimbrel {

InputFile::InputFile(const std::string& path) : path_(path) {
  // Non-blocking, so that a named pipe in place of a list is refused below
  // instead of waiting for a writer; ordinary files read the same either way.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw io_error(path, "cannot open", errno);
  try {
    take_status();
  } catch (...) {
    ::close(fd_);
    throw;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

InputFile::InputFile(const std::string& path, int fd) : path_(path), fd_(fd) {
  try {
    if (fd_ < 0) throw io_error(path, "cannot read", EBADF);
    if (::lseek(fd_, 0, SEEK_SET) < 0) throw io_error(path, "cannot read", errno);
    take_status();
  } catch (...) {
    if (fd_ >= 0) ::close(fd_);
    throw;
  }
}

void InputFile::take_status() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw io_error(path_, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) throw Error(ErrorKind::kIo, path_, "is a folder, not a list file");
  if (!S_ISREG(st.st_mode)) throw Error(ErrorKind::kIo, path_, "is not an ordinary file");
  size_ = st.st_size;
  mtime_sec_ = st.st_mtim.tv_sec;
  mtime_nsec_ = st.st_mtim.tv_nsec;
}

void InputFile::check_unchanged() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw io_error(path_, "cannot read", errno);
  if (st.st_size != size_ || st.st_mtim.tv_sec != mtime_sec_ || st.st_mtim.tv_nsec != mtime_nsec_) {
    throw Error(ErrorKind::kIo, path_, "changed while it was read");
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, buffer + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw io_error(path_, "cannot read", errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd_, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw io_error(path_, "cannot write", errno);
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

void OutputFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw io_error(path_, "cannot write", errno);
}

std::string create_unique_file(const std::string& folder, const char* prefix, int* fd) {
  std::string pattern = folder + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int created = ::mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600, O_EXCL
  if (created < 0) throw io_error(folder, "cannot create a work file", errno);
  *fd = created;
  return std::string(buffer.data());
}

}  // namespace nimbrel
