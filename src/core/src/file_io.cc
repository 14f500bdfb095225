#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/records.h"

namespace nimbrel {
namespace {

// Why a folder is no list: a Maildir is one only for the reading of
// addresses, which reads it message by message.
std::string folder_refusal(const std::string& path) {
  return is_maildir(path) ? "is a Maildir folder, which only the reading of addresses takes"
                          : "is a folder, not a list file";
}

}  // namespace

InputFile::InputFile(const std::string& path, const ListSources& sources) : path_(path) {
  if (open_as_allowed_source(path, sources)) return;
  // Non-blocking, so that a named pipe in place of a list is refused below
  // instead of waiting for a writer; ordinary files read the same either way.
  fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd_) throw io_error(path, "cannot open", errno);
  take_status();
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

InputFile::InputFile(const std::string& path, UniqueFd fd) : path_(path), fd_(std::move(fd)) {
  if (!fd_) throw io_error(path, "cannot read", EBADF);
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) throw io_error(path, "cannot read", errno);
  take_status();
}

void InputFile::take_status() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) throw io_error(path_, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) throw Error(ErrorKind::kIo, path_, folder_refusal(path_));
  if (!S_ISREG(st.st_mode)) throw Error(ErrorKind::kIo, path_, "is not an ordinary file");
  size_ = st.st_size;
  watch(st);
}

void InputFile::watch(const struct stat& st) noexcept {
  watched_ = true;
  watched_size_ = st.st_size;
  mtime_sec_ = st.st_mtim.tv_sec;
  mtime_nsec_ = st.st_mtim.tv_nsec;
}

void InputFile::check_unchanged() const {
  if (!watched_) return;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) throw io_error(path_, "cannot read", errno);
  if (st.st_size != watched_size_ || st.st_mtim.tv_sec != mtime_sec_ || st.st_mtim.tv_nsec != mtime_nsec_) {
    throw Error(ErrorKind::kIo, path_, "changed while it was read");
  }
}

std::size_t InputFile::read(char* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_.get(), buffer + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw io_error(path_, "cannot read", errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t InputFile::peek(char* buffer, std::size_t n) const noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_.get(), buffer + done, n - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void OutputFile::write(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd_.get(), data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw io_error(path_, "cannot write", errno);
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

void OutputFile::close() {
  if (const int error = fd_.close(); error != 0) throw io_error(path_, "cannot write", error);
}

bool InputFile::open_as_allowed_source(const std::string& path, const ListSources& sources) {
  const bool bound = !sources.descriptor_name.empty() && path == sources.descriptor_name;
  if (!bound && !sources.streams) return false;

  if (bound) {
    path_ = sources.descriptor_label;
    // A duplicate shares the position: what it reads is gone for the next
    // reader of the descriptor, and closing it leaves the descriptor open.
    fd_.reset(::fcntl(sources.descriptor, F_DUPFD_CLOEXEC, 0));
    if (!fd_) throw io_error(path_, "cannot read", errno);
  } else {
    // Blocking: a named pipe waits for its writer, as any reader would.
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_) throw io_error(path, "cannot open", errno);
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) throw io_error(path_, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) throw Error(ErrorKind::kIo, path_, folder_refusal(path_));
  if (S_ISREG(st.st_mode)) {
    // From the current position on, for a descriptor read part-way.
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    size_ = std::max<std::int64_t>(0, st.st_size - std::max<off_t>(at, 0));
    watch(st);
  } else if (!bound && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode)) {
    throw Error(ErrorKind::kIo, path_, "is not an ordinary file");
  }
  return true;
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
