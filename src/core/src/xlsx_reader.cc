/*
 * Streams the rows of one worksheet out of an .xlsx workbook. XlsxSheet's constructor follows the
 * relationships from the package to the workbook, chooses the sheet, loads date styles and shared
 * strings, and only then sets a parser on the sheet's part. From there next() takes rows from
 * XlsxRows, which turns XML events into cells: the start of a c element notes its column, type and
 * style, text gathers its value, and its end adds the cell. Strings and styles must be complete
 * before the first row, since cells refer to them by index.
 */
#include "xlsx_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "record_text.h"
#include "sheet_rows.h"
#include "xlsx_parts.h"

namespace nimbrel::sheets {
namespace {

// "B12" -> column 1 (0-based), or npos for no letters.
std::size_t column_of(std::string_view reference) noexcept {
  // Letters are digits from 1 to 26 in base 26, made 0-based at the end: "AB12" gives 1 * 26 + 2 =
  // 28, so column 27.
  std::size_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + static_cast<std::size_t>(c - 'a' + 1);
    } else {
      break;
    }
    // A fifth letter makes the reference unusable, which also keeps the column far from overflow.
    if (++letters > 4) return std::string_view::npos;
  }
  return letters == 0 ? std::string_view::npos : column - 1;
}

// A date serial (days since the workbook's epoch, time as the fraction) as
// ISO 8601; the time only when it has one.
std::string date_from_serial(double serial, bool epoch_1904) {
  // NaN, infinite, negative and too large serials give "", on which the caller keeps the cell as a
  // number. The bounds also keep the llround below in range.
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return {};
  // Whole seconds, rounded: 0.5 of a second is below what a cell shows.
  auto seconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
  // Split only after rounding, so that a time just short of midnight carries into the day:
  // 1.999999 is 172799.9 seconds, rounded to 172800, which is day 2 with no time rather than
  // 24:00:00.
  std::int64_t days = seconds / 86400;
  seconds %= 86400;
  // The 1900 system counts a 29 February 1900 that never was: serials
  // from 61 on are a day ahead, and 60 is that day (shown as 28 February).
  if (!epoch_1904 && days >= 61) {
    --days;
  } else if (!epoch_1904 && days == 60) {
    days = 59;
  }
  // Days from 1970-01-01 to the epoch's day 0: 1899-12-31 (serial 1 is
  // 1900-01-01) or 1904-01-01.
  std::int64_t z = epoch_1904 ? days - 24107 : days - 25568;
  // Civil from days (H. Hinnant's algorithm).
  z += 719468;
  // Here years start on 1 March, which puts the leap day last, and an era is 400 years. Serial 61
  // of the 1900 system comes as z = 693960: era 4, doe 109572, yoe 300, doy 0, so 1900-03-01.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  if (m <= 2) ++y;
  char out[64];
  if (seconds == 0) {
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
  } else {
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  }
  return out;
}

// The rows of a worksheet part from its XML events.
class XlsxRows final : public RowMaker {
 public:
  // Keeps references to strings and date_styles, which must outlive this object.
  XlsxRows(Zip& zip, const SharedStrings& strings, const std::vector<bool>& date_styles, bool epoch_1904)
      : RowMaker(zip), strings_(strings), date_styles_(date_styles), epoch_1904_(epoch_1904) {}

  void start(std::string_view name, const char** a) override {
    if (name == "row") {
      const auto r = whole_number(attribute(a, "r"));
      // A row without a number follows the last one: 8 after row 7, and 1 at the start of the
      // sheet.
      row_started(r ? *r : last_row_ + 1);
      last_row_ = row_.number;
      next_column_ = 0;
    } else if (name == "c") {
      const char* r = attribute(a, "r");
      const std::size_t column = r != nullptr ? column_of(r) : std::string_view::npos;
      // A cell without a usable reference goes right after the previous cell, or into column 0 at
      // the start of a row.
      column_ = column != std::string_view::npos ? column : next_column_;
      const char* t = attribute(a, "t");
      type_ = t != nullptr ? t : "n";
      const auto s = whole_number(attribute(a, "s"));
      style_ = s && *s >= 0 ? static_cast<std::size_t>(*s) : 0;
      // cell_ended may have moved these strings away, which leaves their contents unspecified;
      // clearing makes them fit for the new cell.
      value_.clear();
      inline_.clear();
    } else if (name == "v") {
      in_ = In::kValue;
    } else if (name == "is") {
      in_inline_ = true;
    } else if (name == "t" && in_inline_ && phonetic_ == 0) {
      in_ = In::kInline;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }

  void end(std::string_view name) override {
    if (name == "v" || name == "t") {
      // Outside v and t no text is gathered, so formulas and the white space between elements stay
      // out of the value.
      in_ = In::kNone;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (name == "c") {
      cell_ended();
      // Set even when cell_ended added nothing, so that an empty cell still takes up its column.
      next_column_ = column_ + 1;
    } else if (name == "row") {
      row_ended();
    }
  }

  void text(std::string_view t) override {
    // Appended, not assigned: a rich inline string has a t for each run, and they join into one
    // text.
    if (in_ == In::kValue) value_.append(t);
    if (in_ == In::kInline) inline_.append(t);
  }

 private:
  // Adds the finished cell by its type. An empty value adds no cell for shared strings, booleans
  // and numbers, while the other text types and ISO dates are added even when empty. A type not
  // named here is taken as a number.
  void cell_ended() {
    if (type_ == "s") {
      const auto i = whole_number(value_.c_str());
      // There is one offset more than there are strings: with 3 strings and 4 offsets, index 2
      // passes and index 3 fails.
      if (!i || *i < 0 || static_cast<std::size_t>(*i) + 1 >= strings_.offsets.size()) {
        if (value_.empty()) return;
        zip_.fail("is damaged: row " + std::to_string(row_.number) + " refers to a shared string it lacks");
      }
      const std::uint64_t from = strings_.offsets[static_cast<std::size_t>(*i)];
      const std::uint64_t to = strings_.offsets[static_cast<std::size_t>(*i) + 1];
      add_cell(column_, CellKind::kText, strings_.chars.substr(from, to - from));
    } else if (type_ == "inlineStr") {
      add_cell(column_, CellKind::kText, std::move(inline_));
    } else if (type_ == "str" || type_ == "e") {
      add_cell(column_, CellKind::kText, std::move(value_));
    } else if (type_ == "b") {
      if (!value_.empty()) add_cell(column_, CellKind::kBoolean, value_ == "0" ? "FALSE" : "TRUE");
    } else if (type_ == "d") {
      add_cell(column_, CellKind::kDate, std::move(value_));
    } else if (!value_.empty()) {
      if (style_ < date_styles_.size() && date_styles_[style_]) {
        char* end = nullptr;
        const double serial = std::strtod(value_.c_str(), &end);
        // The whole value must read as a number; otherwise the date is "" and the cell falls
        // through to kNumber.
        std::string date = end != nullptr && *end == '\0' ? date_from_serial(serial, epoch_1904_) : std::string();
        if (!date.empty()) {
          add_cell(column_, CellKind::kDate, std::move(date));
          return;
        }
      }
      // The text goes on as the file has it, not through a double, so no digits change.
      add_cell(column_, CellKind::kNumber, std::move(value_));
    }
  }

  enum class In { kNone, kValue, kInline };
  const SharedStrings& strings_;
  const std::vector<bool>& date_styles_;
  bool epoch_1904_;
  std::int64_t last_row_ = 0;
  std::size_t next_column_ = 0;
  std::size_t column_ = 0;
  std::string type_;
  std::size_t style_ = 0;
  std::string value_;
  std::string inline_;
  In in_ = In::kNone;
  bool in_inline_ = false;
  int phonetic_ = 0;
};

// The tables of an .ods content part: finds the chosen one, noting the

class XlsxSheet final : public SheetSource {
 public:
  XlsxSheet(Zip& zip, std::string_view wanted);
  const std::string& sheet_name() const noexcept override { return sheet_name_; }
  bool next(SheetRow& row) override { return rows_->next(row); }

 private:
  std::string sheet_name_;
  SharedStrings strings_;
  std::vector<bool> date_styles_;
  // Declared after the strings and styles it refers to, and before the parser that is given it, so
  // that destruction, in reverse order, takes each user before what it uses.
  std::unique_ptr<XlsxRows> rows_;
  std::unique_ptr<XmlPart> part_;
};

XlsxSheet::XlsxSheet(Zip& zip, std::string_view wanted) {
  std::string workbook = relationships_of(zip, "").of_type("/officeDocument");
  workbook = workbook.empty() ? "xl/workbook.xml" : resolve("", workbook);
  if (!zip.find(workbook)) zip.fail("is a zip archive, but no spreadsheet (.xlsx or .ods)");
  const WorkbookSheets sheets = read_workbook(zip, workbook);
  const Relationships rels = relationships_of(zip, workbook);
  const SheetChoice choice(wanted);
  // The number of sheets stands for "not found"; both loops stop at the first match.
  std::size_t at = sheets.names.size();
  for (std::size_t i = 0; i < sheets.names.size() && at == sheets.names.size(); ++i) {
    if (choice.chosen(i, sheets.names[i])) at = i;
  }
  if (at == sheets.names.size() && choice.number > 0) {
    // A number that is no sheet's place may be a sheet's name.
    for (std::size_t i = 0; i < sheets.names.size() && at == sheets.names.size(); ++i) {
      if (equals_ci(sheets.names[i], wanted)) at = i;
    }
  }
  // The code from here on relies on fail not returning: at is used as a valid index, and target
  // and index below likewise.
  if (at == sheets.names.size()) zip.fail(no_such_sheet(wanted, sheets.names));
  sheet_name_ = sheets.names[at];
  const auto target = rels.by_id.find(sheets.ids[at]);
  if (target == rels.by_id.end()) zip.fail("is damaged: its sheet " + quoted(sheet_name_) + " has no part");
  const std::string sheet_part = resolve(folder_of(workbook), target->second);
  // Styles and shared strings are optional. Without styles no number becomes a date; without
  // strings the only offset is 0, and any reference to a shared string fails as damaged.
  if (const std::string s = rels.of_type("/styles"); !s.empty() && zip.find(resolve(folder_of(workbook), s))) {
    date_styles_ = read_date_styles(zip, resolve(folder_of(workbook), s));
  }
  if (const std::string s = rels.of_type("/sharedStrings"); !s.empty()) {
    const std::string strings_part = resolve(folder_of(workbook), s);
    if (zip.find(strings_part)) strings_ = read_shared_strings(zip, strings_part);
  }
  rows_ = std::make_unique<XlsxRows>(zip, strings_, date_styles_, sheets.epoch_1904);
  const std::optional<zip_uint64_t> index = zip.find(sheet_part);
  if (!index) zip.fail("is damaged: its sheet " + quoted(sheet_name_) + " has no part");
  // The rows must exist first, as the parser is given them as its handler; attach then gives them
  // the parser in turn.
  part_ = std::make_unique<XmlPart>(zip, *index, sheet_part, *rows_);
  rows_->attach(part_.get());
}

}  // namespace

std::unique_ptr<SheetSource> open_xlsx_sheet(Zip& zip, std::string_view wanted) {
  return std::make_unique<XlsxSheet>(zip, wanted);
}

}  // namespace nimbrel::sheets
