// Spreadsheets recognised, and the reader of one sheet: the workbook's zip
// opened, its kind told by its parts, and the kind's reader chosen.
#include "nimbrel/sheets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "nimbrel/error.h"
#include "ods_reader.h"
#include "record_text.h"
#include "sheet_rows.h"
#include "sheet_zip.h"
#include "xlsx_reader.h"

namespace nimbrel {

using sheets::Zip;
namespace limits = sheets::limits;

std::string_view sheet_ending(SheetKind kind) noexcept {
  switch (kind) {
    case SheetKind::kXlsx:
      return ".xlsx";
    case SheetKind::kOds:
      return ".ods";
    case SheetKind::kNone:
      break;
  }
  return {};
}

bool starts_zip(std::string_view head) noexcept {
  return head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

// Password-protected .xlsx files come in this container, as do old binary office files, so a match
// alone does not tell which it is.
bool starts_compound_file(std::string_view head) noexcept {
  return head.size() >= 8 && head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool named_as_sheet(std::string_view name) noexcept {
  return ends_ci(name, ".xlsx") || ends_ci(name, ".xlsm") || ends_ci(name, ".ods");
}

// A fitting name is enough, even for a path that does not exist. Otherwise the first 8 bytes
// decide, and only a regular file is opened for them, so that a pipe is neither waited on nor
// drained.
bool is_spreadsheet_file(const std::string& path) noexcept {
  if (named_as_sheet(path)) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char head[8];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  // A failed or empty read gives an empty view, which matches neither signature.
  const std::string_view h(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  return starts_zip(h) || starts_compound_file(h);
}

// Members are destroyed from last to first, and the order matters: source, made from *zip, goes
// before zip, and zip before held, whose bytes the archive may be reading in place.
struct SheetReader::Impl {
  std::string name;
  std::string held;  // a stream's bytes
  std::unique_ptr<Zip> zip;
  SheetKind kind = SheetKind::kNone;
  std::unique_ptr<sheets::SheetSource> source;

  void open(zip_source_t* archive, std::uint64_t size, std::string_view wanted, EventPump* pump) {
    zip = std::make_unique<Zip>(name, archive, size, pump);
    // The presence of a part settles the kind, and the .xlsx parts are tried first: an archive
    // with both _rels/.rels and content.xml is taken for .xlsx.
    if (zip->find("xl/workbook.xml") || zip->find("_rels/.rels")) {
      kind = SheetKind::kXlsx;
      source = sheets::open_xlsx_sheet(*zip, wanted);
    } else if (zip->find("content.xml")) {
      kind = SheetKind::kOds;
      source = sheets::open_ods_sheet(*zip, wanted);
    } else if (zip->find("EncryptedPackage")) {
      zip->password();
    } else {
      zip->fail("is a zip archive, but no spreadsheet (.xlsx or .ods)");
    }
  }
};

SheetReader::SheetReader(const std::string& name, int fd, std::string_view head, std::string_view sheet,
                         EventPump* pump)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = name;
  struct stat st;
  const bool seekable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
  // For a stream, head has to be what the caller already took from fd, since those bytes cannot be
  // read again. For a regular file it serves only the signature tests.
  if (!seekable) {
    // A stream: what was read already, then the rest, held in memory.
    impl_->held.assign(head);
    char buffer[limits::kChunk];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        throw io_error(name, "cannot read", errno);
      }
      impl_->held.append(buffer, static_cast<std::size_t>(n));
      if (impl_->held.size() > limits::kMaxStreamed) {
        throw Error(ErrorKind::kFormat, name,
                    "is a spreadsheet of more than " + std::to_string(limits::kMaxStreamed >> 20) +
                        " MiB on a stream: give it as a file");
      }
    }
    // From here head covers the whole stream, so the signature tests work even if the caller had
    // read only a few bytes.
    head = impl_->held;
  }
  if (starts_compound_file(head)) {
    // The name picks the message: this container under "a.xlsx" is reported as protected, under
    // "a.xls" as a binary office file.
    throw Error(ErrorKind::kFormat, name,
                named_as_sheet(name) ? "is protected by a password: save it without one"
                                     : "is a binary office file (such as an old .xls workbook), which is not read: "
                                       "save it as .xlsx or .ods");
  }
  if (!starts_zip(head)) {
    throw Error(ErrorKind::kFormat, name, "is not a spreadsheet: an .xlsx or .ods file is a zip archive, and this is none");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  std::uint64_t size = 0;
  if (seekable) {
    // libzip closes the stdio stream when done with it, so the stream gets a descriptor of its own
    // and the caller's fd stays open. Both share one file offset, so reading the archive moves the
    // caller's position.
    const int copy = ::dup(fd);
    FILE* file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (file == nullptr) {
      if (copy >= 0) ::close(copy);
      throw io_error(name, "cannot read", errno);
    }
    source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) std::fclose(file);
    size = static_cast<std::uint64_t>(st.st_size);
  } else {
    // libzip reads held in place and, given the 0, does not free it, so held must not change while
    // the archive is open.
    source = zip_source_buffer_create(impl_->held.data(), impl_->held.size(), 0, &error);
    size = impl_->held.size();
  }
  if (source == nullptr) {
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::kIo, name, "cannot read: " + reason);
  }
  zip_error_fini(&error);
  impl_->open(source, size, sheet, pump);
}

// bytes is not copied and must outlive the reader. No pump runs here, and a compound file gets the
// general refusal, not one of its own.
SheetReader::SheetReader(const std::string& name, std::string_view bytes, std::string_view sheet)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = name;
  if (!starts_zip(bytes)) {
    throw Error(ErrorKind::kFormat, name, "is not a spreadsheet: an .xlsx or .ods file is a zip archive, and this is none");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) throw std::bad_alloc();
  impl_->open(source, bytes.size(), sheet, nullptr);
}

SheetReader::~SheetReader() = default;

SheetKind SheetReader::kind() const noexcept { return impl_->kind; }

// Relies on construction having succeeded: open() either assigns source or throws.
const std::string& SheetReader::sheet_name() const noexcept { return impl_->source->sheet_name(); }

bool SheetReader::next(SheetRow& row) { return impl_->source->next(row); }

}  // namespace nimbrel
