// A spreadsheet read as a table of records: each row that holds a cell is
// one record, its line its row number, its bytes the row encoded by
// encode_cells() (so that kept rows can be written back as a spreadsheet).
#ifndef NIMBREL_SHEET_RECORDS_H_
#define NIMBREL_SHEET_RECORDS_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "format_reader.h"
#include "nimbrel/records.h"
#include "nimbrel/sheets.h"

namespace nimbrel {

class InputFile;

class SheetRecords final : public FormatReader {
 public:
  // Opens the workbook as SheetReader does, reads its first row and the
  // rows after it that decide the address columns: as for a text table,
  // the columns the header names, or options.columns, or else the columns
  // whose cells mostly hold addresses. The first row is the header unless
  // an address column of it holds an address.
  // Throws Error(kFormat) naming `name` as SheetReader does, for a sheet
  // with no rows, for a sheet without an address column (unless
  // options.columns names them), and for options.columns naming a column
  // the header lacks.
  // At the end of the sheet, file is checked not to have changed.
  SheetRecords(const std::string& name, InputFile& file, std::string_view head, const ReadingOptions& options,
               EventPump* pump);

  const ListShape& shape() const noexcept { return shape_; }

  // As FormatReader::next(). A row without addresses is set aside as its
  // cells' texts apart by TAB.
  bool next(Record& record) override;

 private:
  void find_columns(const ReadingOptions& options);
  void make_record(SheetRow& row, Record& record);

  std::string name_;
  InputFile& file_;
  SheetReader reader_;
  ListShape shape_;
  std::deque<SheetRow> ahead_;  // rows read to decide the columns, not given yet
  SheetRow row_;
  std::int64_t offset_ = 0;
  std::string bytes_;  // the record's: the encoded row and its LF
  std::string shown_;  // what is set aside of a row without addresses
};

}  // namespace nimbrel

#endif  // NIMBREL_SHEET_RECORDS_H_
