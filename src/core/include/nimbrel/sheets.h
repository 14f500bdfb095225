// Spreadsheets: .xlsx workbooks (Office Open XML) and .ods documents
// (OpenDocument) read one row at a time and written back.
//
// Both are zip archives of XML parts. Reading streams the sheet's XML out of
// the zip: it holds the workbook's shared strings and one row, never the
// whole sheet. A workbook is refused before anything is expanded when its
// parts would expand past a sane size, and while expanding when a part gives
// more than its zip entry declared; XML that declares entities is refused,
// so no entity is ever expanded or fetched.
#ifndef NIMBREL_SHEETS_H_
#define NIMBREL_SHEETS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

class EventPump;

enum class SheetKind { kNone, kXlsx, kOds };

// ".xlsx", ".ods" (for kNone: "").
std::string_view sheet_ending(SheetKind kind) noexcept;

enum class CellKind : char {
  kText = 's',
  kNumber = 'n',   // text: the value as stored, in decimal ("3.5", "1E-3")
  kDate = 'd',     // text: ISO 8601, "2024-01-05" or "2024-01-05T10:30:00"
  kBoolean = 'b',  // text: "TRUE" or "FALSE"
};

// One cell that holds something. text is what the sheet shows for strings
// (rich text runs joined, paragraphs apart by LF) and a formula's cached
// value for formulas.
struct Cell {
  std::size_t column = 0;  // 0-based
  CellKind kind = CellKind::kText;
  std::string text;
};

struct SheetRow {
  std::int64_t number = 0;  // 1-based, as the sheet numbers it
  std::vector<Cell> cells;  // left to right; empty cells are left out
};

// The most characters (code points) a cell may hold: the most a cell of
// either format holds, so that every row read can be written back.
inline constexpr std::size_t kMaxCellChars = 32767;

// Returns true iff head starts a zip archive: a workbook, once its parts
// show it is one.
bool starts_zip(std::string_view head) noexcept;
// Returns true iff head starts an OLE compound file: an encrypted .xlsx or a
// legacy binary workbook, neither of which is read.
bool starts_compound_file(std::string_view head) noexcept;
// Returns true iff name ends with an ending spreadsheets have (.xlsx, .xlsm,
// .ods; any case).
bool named_as_sheet(std::string_view name) noexcept;

// Returns true iff the list at path is read as a spreadsheet: named as one,
// or an ordinary file that starts as a zip archive or an OLE compound file
// does. Never throws; never opens anything but an ordinary file.
bool is_spreadsheet_file(const std::string& path) noexcept;

// Reads one sheet of a workbook row by row.
class SheetReader {
 public:
  // Opens the workbook open at fd (which it duplicates; the caller keeps
  // fd), or, for a stream that cannot seek, `head` followed by what fd still
  // gives, and chooses the sheet: `sheet` empty for the first, a number for
  // the Nth (1-based), otherwise a name (any case). `name` names the
  // workbook in errors; pump, when given, runs after every block expanded.
  // Throws Error(kFormat) naming `name` for a file that is no zip, a
  // damaged zip, a zip that is no workbook, a workbook protected by a
  // password, one whose parts would expand past the bound, XML that declares
  // entities or is malformed, and an unknown sheet (naming the sheets there
  // are).
  SheetReader(const std::string& name, int fd, std::string_view head, std::string_view sheet,
              EventPump* pump = nullptr);
  // Reads the workbook held in bytes (which must outlive the reader).
  SheetReader(const std::string& name, std::string_view bytes, std::string_view sheet);
  ~SheetReader();
  SheetReader(const SheetReader&) = delete;
  SheetReader& operator=(const SheetReader&) = delete;

  SheetKind kind() const noexcept;
  const std::string& sheet_name() const noexcept;

  // Reads the next row that holds a cell into row. Returns false at the
  // sheet's end. Throws Error(kFormat) naming the workbook for malformed
  // or damaged parts and for a cell of more than kMaxCellChars characters.
  bool next(SheetRow& row);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Rows kept as bytes (as the records of a run are): each cell as its kind's
// letter and its text, "\\", TAB, LF and CR escaped; cells apart by TAB, an
// empty cell empty; no line end.
void encode_cells(const std::vector<Cell>& cells, std::string& out);
// The cells of an encoded row, empty ones left out. Malformed bytes give
// text cells of what they hold, never an error.
void decode_cells(std::string_view encoded, std::vector<Cell>& cells);
// The row as a person reads it: the cells' texts apart by TAB.
std::string shown_cells(const std::vector<Cell>& cells);

// Writes one sheet of a new workbook, row by row, to a work file in the
// temporary folder (see WorkFile: without a name where the system allows,
// so that no end of the program leaves it behind).
class SheetWriter {
 public:
  // REQUIRES: kind is kXlsx or kOds. sheet_name names the sheet (a name
  // the format refuses is replaced). Throws Error(kIo) when the work file
  // cannot be made.
  SheetWriter(SheetKind kind, const std::string& sheet_name);
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  // Adds the next row. Throws Error(kOverflow) past the rows a sheet of
  // the kind can hold.
  void add(const std::vector<Cell>& cells);
  // Completes the workbook. Returns a descriptor of the file that holds it
  // (read from its start), which the caller closes; the file has no name.
  // Throws Error(kIo).
  int finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbrel

#endif  // NIMBREL_SHEETS_H_
