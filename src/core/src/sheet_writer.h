// The writers of the two kinds of workbook behind SheetWriter, each writing
// one sheet into a work file as rows come.
#ifndef NIMBREL_SHEET_WRITER_H_
#define NIMBREL_SHEET_WRITER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/merge.h"
#include "nimbrel/sheets.h"

namespace nimbrel::sheets {

class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  // Adds the next row. Throws Error(kOverflow) past the rows a sheet of the
  // kind can hold, Error(kIo) when it cannot be written.
  virtual void add(const std::vector<Cell>& cells) = 0;
  // Completes the workbook in the work file. Throws Error(kIo).
  virtual void finish() = 0;
};

// Throws Error(kIo) naming the output of `kind`.
[[noreturn]] void writing_failed(SheetKind kind, const std::string& reason);

// A date cell's text, "2024-01-05" or "2024-01-05T10:30:00" (a "Z" and
// fractions of a second allowed), as its fields.
struct IsoDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  bool has_time = false;
};
std::optional<IsoDate> parse_iso(std::string_view text);

// Writers of the sheet named `sheet` (a name the format takes) into file.
// The .xlsx writer writes through a name, and replaces a file without one
// by a named one where the system gives no name to reach it by.
std::unique_ptr<FormatWriter> make_xlsx_writer(WorkFile& file, const std::string& sheet);
std::unique_ptr<FormatWriter> make_ods_writer(const WorkFile& file, const std::string& sheet);

}  // namespace nimbrel::sheets

#endif  // NIMBREL_SHEET_WRITER_H_
