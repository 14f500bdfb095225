// Where nimbrel-dedupe writes a result, with the guarantee that an output file
// is never left half written.
#ifndef NIMBREL_CLI_OUTPUT_FILE_H_
#define NIMBREL_CLI_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace nimbrel::cli {

// Thrown by Output::write when nothing reads the destination any more (a pipe
// whose reader has closed it, as "head" does): not a failure, the end of the
// wanted output.
struct ReaderGone {};

// One output destination. A regular file (or a name that does not exist yet)
// is written to a temporary file beside it, which commit() flushes to disk
// and renames over the target: the target is either left as it was or holds
// the complete output. A destination that exists but is not a regular file
// (a device such as /dev/null, a pipe), any name under /dev or /proc, and
// standard output are written directly; /dev/stdout, /dev/stderr and
// /dev/fd/N write through the program's own descriptor, as a shell would.
//
// Every failure throws nimbrel::Error naming the destination and the
// system's reason. Destroying an uncommitted Output removes its temporary.
class Output {
 public:
  static Output standard_output();
  // Creates the temporary (or opens the device) now, so that a destination
  // that cannot be written is reported before any work is done.
  static Output open_file(const std::string& target);

  Output(Output&& other) noexcept;
  Output& operator=(Output&&) = delete;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Writes all of bytes, retrying short writes. Throws ReaderGone when the
  // reader of a pipe has gone, nimbrel::Error on any other failure.
  void write(std::string_view bytes);
  // Makes the output final (see above). Call at most once.
  void commit();

 private:
  Output(int fd, bool owns_fd, std::string name) : fd_(fd), owns_fd_(owns_fd), name_(std::move(name)) {}

  int fd_ = -1;
  bool owns_fd_ = false;
  std::string name_;       // the destination as the user named it
  std::string target_;     // the file the temporary replaces
  std::string temp_path_;  // non-empty while an uncommitted temporary exists
};

}  // namespace nimbrel::cli

#endif  // NIMBREL_CLI_OUTPUT_FILE_H_
