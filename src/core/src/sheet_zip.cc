/*
 * Opens a workbook's zip through libzip and keeps one expansion budget for the whole archive. The
 * constructor sets the budget from the file's size and tests the declared sizes against it before
 * a part can be read. Zip::Part::read() then draws on what is left, whether called by read_all()
 * or directly, so the bytes really expanded are bounded too. A Part refers to its Zip and must be
 * gone before it.
 */
#include "sheet_zip.h"

#include <algorithm>
#include <utility>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"

namespace nimbrel::sheets {

Zip::Zip(const std::string& name, zip_source_t* source, std::uint64_t file_size, EventPump* pump)
    : name_(name), pump_(pump) {
  zip_error_t error;
  zip_error_init(&error);
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive_ == nullptr) {
    // libzip takes the source over only when the open succeeds, so on failure it is freed here.
    zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    // It starts as a zip does: one whose directory is missing was cut short.
    if (code == ZIP_ER_NOZIP) fail("is a damaged zip archive (its directory at the end is missing: cut short?)");
    fail("is a damaged zip archive (" + reason + ")");
  }
  zip_error_fini(&error);
  try {
    judge_parts(file_size);
  } catch (...) {
    // A constructor that throws runs no destructor: the archive is let go
    // here, and the refusal goes on to the caller.
    zip_discard(std::exchange(archive_, nullptr));
    throw;
  }
}

Zip::~Zip() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void Zip::judge_parts(std::uint64_t file_size) {
  // 100 times the file's size, held between 64 MiB and 4 GiB: a 100 KiB file gets 64 MiB, a 10 MiB
  // one 1000 MiB, a 50 MiB one 4 GiB.
  budget_ = std::clamp(file_size * limits::kExpansionRatio, limits::kMinExpanded, limits::kMaxExpanded);
  const zip_int64_t entries = zip_get_num_entries(archive_, 0);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      fail(std::string("is a damaged zip archive (") + zip_strerror(archive_) + ")");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) password();
    if (st.valid & ZIP_STAT_SIZE) {
      total += st.size;
      // total was within the budget before this entry, so testing st.size by itself also catches a
      // size large enough to wrap the sum.
      if (st.size > budget_ || total > budget_) {
        fail("would expand to more than " + std::to_string(budget_ >> 20) +
             " MiB, far more than a spreadsheet of its size holds: refused unopened, as a zip bomb");
      }
    }
  }
}

void Zip::fail(const std::string& reason) const { throw Error(ErrorKind::kFormat, name_, reason); }

void Zip::password() const { fail("is protected by a password: save it without one"); }

std::optional<zip_uint64_t> Zip::find(std::string_view part) const {
  const std::string path(part);
  const zip_int64_t at = zip_name_locate(archive_, path.c_str(), ZIP_FL_NOCASE);
  if (at < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(at);
}

Zip::Part::Part(Zip& zip, zip_uint64_t index, std::string_view part) : zip_(zip), part_(part) {
  zip_stat_t st;
  zip_stat_index(zip.archive_, index, 0, &st);
  // Without a stated size the limit is 0, and read() refuses the part at its first byte.
  declared_ = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  file_ = zip_fopen_index(zip.archive_, index, 0);
  if (file_ == nullptr) {
    if (zip_error_code_zip(zip_get_error(zip.archive_)) == ZIP_ER_NOPASSWD) zip.password();
    zip.fail("is a damaged zip archive (" + part_ + ": " + zip_strerror(zip.archive_) + ")");
  }
}

Zip::Part::~Part() {
  if (file_ != nullptr) zip_fclose(file_);
}

std::size_t Zip::Part::read(char* buffer, std::size_t n) {
  const zip_int64_t got = zip_fread(file_, buffer, n);
  if (got < 0) {
    zip_.fail("is a damaged zip archive (" + part_ + ": " + zip_error_strerror(zip_file_get_error(file_)) + ")");
  }
  const auto bytes = static_cast<std::uint64_t>(got);
  read_ += bytes;
  if (read_ > declared_) zip_.fail("is a damaged zip archive (" + part_ + " expands past its stated size)");
  // Tested before the subtraction, since the unsigned budget would wrap below zero. A part read
  // twice is charged twice.
  if (bytes > zip_.budget_) {
    zip_.fail("expands to more than a spreadsheet of its size holds: refused as a zip bomb");
  }
  zip_.budget_ -= bytes;
  if (zip_.pump_ != nullptr) zip_.pump_->pump();
  return static_cast<std::size_t>(bytes);
}

std::string Zip::read_all(zip_uint64_t index, std::string_view part) {
  Part p(*this, index, part);
  std::string out;
  char buffer[limits::kChunk];
  for (std::size_t n; (n = p.read(buffer, sizeof buffer)) > 0;) {
    out.append(buffer, n);
    // Checked after each chunk is added, so out passes the 64 MiB limit by at most one chunk
    // before the refusal.
    if (out.size() > limits::kMaxSmallPart) fail("is damaged: its part " + std::string(part) + " is far too large");
  }
  return out;
}

}  // namespace nimbrel::sheets
