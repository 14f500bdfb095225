// Plain file access for the engine: whole-block reads and writes with errors
// that carry the path and the system's reason.
#ifndef NIMBREL_FILE_IO_H_
#define NIMBREL_FILE_IO_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "nimbrel/list_sources.h"
#include "nimbrel/unique_fd.h"

namespace nimbrel {

// A file opened for reading its bytes.
class InputFile {
 public:
  // Opens the ordinary file at path, or what `sources` allows besides
  // (streams, an open descriptor). Throws Error naming path when it is
  // missing, is a folder or another non-file not allowed, or cannot be
  // opened.
  explicit InputFile(const std::string& path, const ListSources& sources = {});
  // Reads, from its start, the ordinary file open at fd, which it takes
  // over (and closes even when it throws); path names it in errors. The file
  // is never opened again by name.
  InputFile(const std::string& path, UniqueFd fd);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The length in bytes that the system gave when the file was opened. Some
  // files (kernel attributes, files that grow) hold more or less than that;
  // read() up to the end whatever it says.
  std::int64_t size() const noexcept { return size_; }

  // Reads up to n bytes into buffer, retrying short reads; returns the number
  // read, less than n only at the end of the file. Throws Error on failure.
  std::size_t read(char* buffer, std::size_t n);

  // Throws Error naming the file when its size or modification time now
  // differs from when it was opened: what was read may be part old, part
  // new, or cut short. Kernel files that report a wrong size keep reporting
  // the same one, so they pass. Streams (pipes, terminals) are not checked:
  // they have no length, and writing to them changes their time.
  void check_unchanged() const;

  // Reads up to n bytes from the file's start without moving the read
  // position: returns how many, or 0 for a stream that cannot be read so
  // (a pipe, a terminal).
  std::size_t peek(char* buffer, std::size_t n) const noexcept;
  // The open descriptor, for a library that reads the file itself.
  int descriptor() const noexcept { return fd_.get(); }

 private:
  // Opens path as `sources` allows beyond the ordinary file. Returns false
  // when the ordinary rules apply; throws Error otherwise.
  bool open_as_allowed_source(const std::string& path, const ListSources& sources);

  // Takes the descriptor's file as it stands now. Throws Error for a
  // folder or any other non-file.
  void take_status();

  std::string path_;
  UniqueFd fd_;
  // What check_unchanged() compares: an ordinary file's size and time as
  // they were when it was opened.
  void watch(const struct stat& st) noexcept;

  std::int64_t size_ = 0;
  bool watched_ = false;
  std::int64_t watched_size_ = 0;
  std::int64_t mtime_sec_ = 0;
  std::int64_t mtime_nsec_ = 0;
};

// A file open for writing, given an already open descriptor.
class OutputFile {
 public:
  OutputFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all n bytes. Throws Error naming the file (a full disk among them).
  void write(const char* data, std::size_t n);
  // Closes the file, reporting a late write error. Throws Error.
  void close();

 private:
  std::string path_;
  UniqueFd fd_;
};

// Creates a new file exclusively in folder (which ends with a separator),
// named prefix followed by characters the system picks, readable and writable
// only by its owner. Returns its path and stores its open descriptor in *fd.
// Throws Error naming the folder on failure.
std::string create_unique_file(const std::string& folder, const char* prefix, int* fd);

}  // namespace nimbrel

#endif  // NIMBREL_FILE_IO_H_
