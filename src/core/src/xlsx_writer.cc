// .xlsx workbooks written with libxlsxwriter, in its constant-memory mode:
// a row at a time, nothing of earlier rows held.
#include <unistd.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "nimbrel/error.h"
#include "sheet_writer.h"
#include "sheet_zip.h"

namespace nimbrel::sheets {
namespace {

// Writes rows strictly downwards, one for each add. finish() closes the workbook and reports
// errors; if it was never reached, the destructor closes the workbook and drops the result.
class XlsxWriter final : public FormatWriter {
 public:
  XlsxWriter(WorkFile& file, const std::string& sheet) {
    // The library writes the workbook by name: a file without one is
    // reached through its descriptor's entry in /proc, where there is one.
    std::string name = "/proc/self/fd/" + std::to_string(file.descriptor());
    // file is the caller's object, so the assignment puts the new named file in the caller's hands
    // as well.
    if (!file.named() && ::access(name.c_str(), W_OK) != 0) file = temp_file_name(Temporaries::kNamed);
    if (file.named()) name = file.path();
    std::string tmpdir = temp_folder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    // Lets the archive and its parts pass the 4 GB limit of the plain zip format.
    options.use_zip64 = LXW_TRUE;
    workbook_ = workbook_new_opt(name.c_str(), &options);
    if (workbook_ == nullptr) writing_failed(SheetKind::kXlsx, "cannot start the workbook");
    worksheet_ = workbook_add_worksheet(workbook_, sheet.c_str());
    // The library refuses some sheet names, such as ones too long or with forbidden characters; a
    // null name makes it choose its own.
    if (worksheet_ == nullptr) worksheet_ = workbook_add_worksheet(workbook_, nullptr);
    date_format_ = workbook_add_format(workbook_);
    format_set_num_format(date_format_, "yyyy-mm-dd");
    date_time_format_ = workbook_add_format(workbook_);
    format_set_num_format(date_time_format_, "yyyy-mm-dd hh:mm:ss");
  }
  ~XlsxWriter() override {
    if (workbook_ != nullptr) workbook_close(workbook_);
  }
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  void add(const std::vector<Cell>& cells) override {
    if (rows_ >= limits::kMaxXlsxRows) {
      throw Error(ErrorKind::kOverflow, {}, "an .xlsx sheet holds at most 1048576 rows; these are more");
    }
    // Counted up even for a row without cells, which stays blank. The order matters: in
    // constant-memory mode a row is flushed once a later one begins and cannot be written again.
    const auto r = static_cast<lxw_row_t>(rows_++);
    for (const Cell& cell : cells) {
      const auto c = static_cast<lxw_col_t>(cell.column);
      lxw_error e = LXW_NO_ERROR;
      switch (cell.kind) {
        case CellKind::kNumber: {
          char* end = nullptr;
          const double value = std::strtod(cell.text.c_str(), &end);
          // Only text that is wholly a finite number is stored as one. Empty text stops at its
          // start and "12abc" at the a; these, infinities and NaN are written as strings.
          if (end != cell.text.c_str() && *end == '\0' && std::isfinite(value)) {
            e = worksheet_write_number(worksheet_, r, c, value, nullptr);
            break;
          }
          e = worksheet_write_string(worksheet_, r, c, cell.text.c_str(), nullptr);
          break;
        }
        case CellKind::kDate:
          if (const auto d = parse_iso(cell.text)) {
            lxw_datetime dt{d->year, d->month, d->day, d->hour, d->minute, d->second};
            // A date is stored as a plain serial number; the format alone makes it show as a date,
            // with the time only when the text had one.
            e = worksheet_write_datetime(worksheet_, r, c, &dt, d->has_time ? date_time_format_ : date_format_);
            break;
          }
          e = worksheet_write_string(worksheet_, r, c, cell.text.c_str(), nullptr);
          break;
        case CellKind::kBoolean:
          e = worksheet_write_boolean(worksheet_, r, c, cell.text == "TRUE" ? 1 : 0, nullptr);
          break;
        case CellKind::kText:
          e = worksheet_write_string(worksheet_, r, c, cell.text.c_str(), nullptr);
          break;
      }
      if (e != LXW_NO_ERROR) writing_failed(SheetKind::kXlsx, std::string("cannot write a cell: ") + lxw_strerror(e));
    }
  }


  void finish() override {
    // workbook_close frees the workbook even when it fails, so the pointer is cleared first to
    // keep the destructor from closing it again.
    const lxw_error e = workbook_close(std::exchange(workbook_, nullptr));
    if (e != LXW_NO_ERROR) writing_failed(SheetKind::kXlsx, std::string("cannot write: ") + lxw_strerror(e));
  }


 private:
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* worksheet_ = nullptr;
  lxw_format* date_format_ = nullptr;
  lxw_format* date_time_format_ = nullptr;
  std::int64_t rows_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> make_xlsx_writer(WorkFile& file, const std::string& sheet) {
  return std::make_unique<XlsxWriter>(file, sheet);
}

}  // namespace nimbrel::sheets
