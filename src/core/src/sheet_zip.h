// A workbook's zip archive, read with libzip: every part is judged before any
// is expanded, and expanding is bounded, so that a hostile archive costs no
// more than a sane workbook.
#ifndef NIMBREL_SHEET_ZIP_H_
#define NIMBREL_SHEET_ZIP_H_

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

class EventPump;

namespace sheets {

// Bounds that keep a hostile workbook from costing more than a sane one.
namespace limits {
// A workbook may expand to this many times its size...
inline constexpr std::uint64_t kExpansionRatio = 100;
// ...but never past this, whatever its size,
inline constexpr std::uint64_t kMaxExpanded = std::uint64_t{4} << 30;
// and always to this, so that a small workbook's boilerplate parts (styles,
// settings) never count against it.
inline constexpr std::uint64_t kMinExpanded = std::uint64_t{64} << 20;
// The small parts read whole (workbook, relationships, styles, manifest).
inline constexpr std::uint64_t kMaxSmallPart = std::uint64_t{64} << 20;
// Bytes expanded at a time.
inline constexpr std::size_t kChunk = 64 * 1024;
// The columns and rows a sheet of either format has at most.
inline constexpr std::size_t kMaxColumns = 16384;
inline constexpr std::int64_t kMaxRows = std::int64_t{1} << 24;
inline constexpr std::int64_t kMaxXlsxRows = 1048576;
// A stream that cannot seek is held in memory to be opened as a zip.
inline constexpr std::size_t kMaxStreamed = std::size_t{256} << 20;
}  // namespace limits

// A workbook's zip archive, each part expanded through a budget that bounds
// what the whole workbook may expand to.
class Zip {
 public:
  // Opens the archive in source, which it takes over (and frees on failure).
  // name names the workbook in errors, file_size is its size in bytes, and
  // pump, when given, runs after every block expanded. Throws Error(kFormat)
  // naming the workbook for a damaged zip, a part protected by a password,
  // and parts that would expand past the budget.
  Zip(const std::string& name, zip_source_t* source, std::uint64_t file_size, EventPump* pump);
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  // Throw Error(kFormat) naming the workbook.
  [[noreturn]] void fail(const std::string& reason) const;
  [[noreturn]] void password() const;

  // The index of part (any case), if the archive holds it.
  std::optional<zip_uint64_t> find(std::string_view part) const;

  // A part being expanded, a chunk at a time.
  class Part {
   public:
    // Throws Error(kFormat) when the part cannot be opened.
    Part(Zip& zip, zip_uint64_t index, std::string_view part);
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Reads up to n bytes; 0 at the part's end. Expanding stops at what the
    // directory declared and at the workbook's budget, whatever the
    // compressed data would give.
    std::size_t read(char* buffer, std::size_t n);

   private:
    Zip& zip_;
    std::string part_;
    zip_file_t* file_ = nullptr;
    std::uint64_t declared_ = 0;
    std::uint64_t read_ = 0;
  };

  // The whole of a small part (at most limits::kMaxSmallPart bytes).
  std::string read_all(zip_uint64_t index, std::string_view part);

  const std::string& name() const noexcept { return name_; }

 private:
  // Judges every part before any is expanded: by what the central directory
  // says each expands to, and whether it is encrypted.
  void judge_parts(std::uint64_t file_size);

  std::string name_;
  EventPump* pump_;
  zip_t* archive_ = nullptr;
  std::uint64_t budget_ = 0;
};

}  // namespace sheets
}  // namespace nimbrel

#endif  // NIMBREL_SHEET_ZIP_H_
