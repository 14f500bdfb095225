/*
 * Answers libzip's source commands for an archive being written into a descriptor. Writes go to
 * the descriptor at once, at a position the sink keeps itself and libzip moves by seeking; errors
 * are stored in error_ until libzip asks for them.
 */
#include "zip_sink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nimbrel::sheets {

zip_int64_t ArchiveSink::on(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                                            ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
      // A new archive: nothing to read.
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->size = 0;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
      if (::ftruncate(fd_, 0) != 0) return failed(ZIP_ER_WRITE, errno);
      at_ = size_ = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const char* bytes = static_cast<const char*>(data);
      for (zip_uint64_t done = 0; done < length;) {
        // pwrite takes its offset from at_, so the descriptor's own position neither matters nor
        // moves.
        const ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(at_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an I/O error, or the loop might never end.
        if (n <= 0) return failed(ZIP_ER_WRITE, n < 0 ? errno : EIO);
        done += static_cast<zip_uint64_t>(n);
      }
      at_ += length;
      // libzip seeks back to rewrite headers: 30 bytes written at 0 in an archive of 500 must
      // leave the size at 500.
      size_ = std::max(size_, at_);
      return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t to = zip_source_seek_compute_offset(at_, size_, data, length, &error_);
      if (to < 0) return -1;
      at_ = static_cast<zip_uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(at_);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
      // Nothing is buffered, so a commit has nothing left to write; a read's 0 means end of data.
      return 0;
    default:
      return failed(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t ArchiveSink::failed(int zip_code, int system_code) {
  zip_error_set(&error_, zip_code, system_code);
  return -1;
}

}  // namespace nimbrel::sheets
