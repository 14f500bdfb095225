// A zip archive written with libzip straight into a descriptor.
#ifndef NIMBREL_ZIP_SINK_H_
#define NIMBREL_ZIP_SINK_H_

#include <zip.h>

namespace nimbrel::sheets {

// A libzip source that is the archive being written, into fd from its
// start: zip_source_function_create(&ArchiveSink::callback, &sink, ...),
// then zip_open_from_source(..., ZIP_TRUNCATE, ...). libzip writes a file
// it opens by name to a second, named file beside it and renames that into
// place; this way it makes no file at all. The sink must outlive the
// archive.
class ArchiveSink {
 public:
  explicit ArchiveSink(int fd) noexcept : fd_(fd) { zip_error_init(&error_); }
  ~ArchiveSink() { zip_error_fini(&error_); }
  ArchiveSink(const ArchiveSink&) = delete;
  ArchiveSink& operator=(const ArchiveSink&) = delete;

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ArchiveSink*>(self)->on(data, length, command);
  }

 private:
  zip_int64_t on(void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t failed(int zip_code, int system_code);

  int fd_;
  zip_uint64_t at_ = 0;    // where the next write goes
  zip_uint64_t size_ = 0;  // the archive's bytes so far
  zip_error_t error_;
};

}  // namespace nimbrel::sheets

#endif  // NIMBREL_ZIP_SINK_H_
