// The one error type of the engine: every failure carries the path it
// concerns and the system's reason, so that a front end can name both.
#ifndef NIMBREL_ERROR_H_
#define NIMBREL_ERROR_H_

#include <stdexcept>
#include <string>

namespace nimbrel {

enum class ErrorKind {
  kIo,        // a file or folder could not be opened, read, written or removed
  kFormat,    // a file is of a kind the list reader refuses (UTF-16 text)
  kOverflow,  // a count would pass its limit
  kSameFile,     // two outputs lead to one file
  kInputTarget,  // an output leads to a list that is read
  kReaderGone,   // nothing reads a pipe written any more (EPIPE): no more output is wanted
  kMemory,    // the memory for the lists could not be had
};

class Error : public std::runtime_error {
 public:
  // what() is "<path>: <reason>", or just the reason when path is empty.
  Error(ErrorKind kind, std::string path, std::string reason);

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  ErrorKind kind_;
  std::string path_;
  std::string reason_;
};

// Returns a kIo error for path whose reason is "<action>: <strerror(errno_value)>",
// e.g. "cannot open: No such file or directory".
Error io_error(const std::string& path, const char* action, int errno_value);

}  // namespace nimbrel

#endif  // NIMBREL_ERROR_H_
