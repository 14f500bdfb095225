// What the two readers of spreadsheets share: how a sheet is chosen, the
// rows of one sheet as a source, and the making of rows from a sheet's XML.
#ifndef NIMBREL_SHEET_ROWS_H_
#define NIMBREL_SHEET_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/sheets.h"
#include "sheet_xml.h"
#include "sheet_zip.h"

namespace nimbrel::sheets {

// text in double quotes, as messages name sheets.
std::string quoted(std::string_view text);

// A sheet chosen by number (1-based) or by name.
struct SheetChoice {
  std::string_view text;
  std::size_t number = 0;  // 0: by name, or the first when text is empty
  explicit SheetChoice(std::string_view wanted);
  // Whether the sheet at `index` (0-based) named `name` is the one chosen.
  // A number picks by place, unless no sheet has that number and one has it
  // as its name: chosen() is asked once per sheet in order, so the place
  // comes first.
  bool chosen(std::size_t index, std::string_view name) const noexcept;
};

// The reason an unknown sheet is refused, naming the sheets there are.
std::string no_such_sheet(std::string_view wanted, const std::vector<std::string>& names);

// The rows of the one sheet chosen in a workbook.
class SheetSource {
 public:
  virtual ~SheetSource() = default;
  virtual const std::string& sheet_name() const noexcept = 0;
  // As SheetReader::next().
  virtual bool next(SheetRow& row) = 0;
};

// Makes the rows of a sheet from its XML events: one row is complete at a
// time, and the parse pauses there.
class RowMaker : public XmlHandler {
 public:
  explicit RowMaker(Zip& zip) : zip_(zip) {}
  void attach(XmlPart* part) { part_ = part; }
  // The next row that holds a cell, parsing on as far as it takes; false at
  // the part's end. REQUIRES: attach().
  bool next(SheetRow& row);

 protected:
  // Adds a cell (repeat copies of it, in the columns from `column` on) to
  // the row being made; an empty one is left out. Throws Error(kFormat)
  // for a cell of more than kMaxCellChars characters and for cells out of
  // order or past the last column.
  void add_cell(std::size_t column, CellKind kind, std::string text, std::size_t repeat = 1);
  void row_started(std::int64_t number);
  // Ends the row; a row that holds something pauses the parse. Throws
  // Error(kFormat) for a row numbered out of order or past the last row.
  void row_ended();

  Zip& zip_;
  XmlPart* part_ = nullptr;
  SheetRow row_;

 private:
  std::int64_t last_given_ = 0;  // the number of the last row given
  bool ready_ = false;
};

}  // namespace nimbrel::sheets

#endif  // NIMBREL_SHEET_ROWS_H_
