/*
 * Streams one table of an OpenDocument content part as rows. OdsSheet checks the mimetype and the
 * manifest, then parses content.xml step by step until the chosen table begins; its next() has
 * OdsRows carry on from there. Start events set up a row or cell, text events fill it, and end
 * events add the cell or hand on the row. A repeated row is parsed once, and its copies come from
 * last_ before more is parsed. A number that is no table's place is tried as a name in a second
 * parse.
 */
#include "ods_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "record_text.h"
#include "sheet_rows.h"

namespace nimbrel::sheets {
namespace {

// The tables of an .ods content part: finds the chosen one, noting the
// names of those before it, and makes its rows.
class OdsRows final : public RowMaker {
 public:
  OdsRows(Zip& zip, std::string_view wanted) : RowMaker(zip), choice_(wanted) {}

  std::vector<std::string> names;  // of the tables met
  bool found = false;               // the chosen table has begun
  bool finished = false;            // and ended

  void start(std::string_view name, const char** a) override {
    // depth_ is 0 outside the chosen table and at least 1 inside it, so a table nested there is
    // not taken for a sheet.
    if (name == "table" && depth_ == 0 && !found) {
      const char* n = attribute(a, "name");
      names.emplace_back(n != nullptr ? n : "");
      if (choice_.chosen(names.size() - 1, names.back())) {
        found = true;
        active_ = true;
        part_->pause();  // the sheet's name is known: the reader may start
      }
    }
    if (!active_) return;
    ++depth_;
    // ignored_ counts the open elements from the skipped one down, and end() counts them back, so
    // reading resumes exactly when that element closes.
    if (ignored_ > 0 || name == "annotation" || (name == "table" && depth_ > 1)) {
      // Comments and tables nested in a cell hold no cell text.
      ++ignored_;
      return;
    }
    if (name == "table-row") {
      const auto repeat = whole_number(attribute(a, "number-rows-repeated"));
      row_repeat_ = repeat && *repeat > 0 ? std::min(*repeat, limits::kMaxRows) : 1;
      row_started(next_row_);
      column_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      const auto repeat = whole_number(attribute(a, "number-columns-repeated"));
      cell_repeat_ = repeat && *repeat > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(*repeat, limits::kMaxColumns + 1)) : 1;
      const char* type = attribute(a, "value-type");
      type_ = type != nullptr ? type : "";
      const char* value = nullptr;
      // Typed cells take their value from the attribute, not from the shown text, which may be
      // rounded or localised.
      if (type_ == "float" || type_ == "percentage" || type_ == "currency") value = attribute(a, "value");
      if (type_ == "date") value = attribute(a, "date-value");
      if (type_ == "boolean") value = attribute(a, "boolean-value");
      value_ = value != nullptr ? value : "";
      text_.clear();
      paragraphs_ = 0;
      in_cell_ = true;
    } else if (name == "p" || name == "h") {
      // Only paragraphs after the first add a line feed: "a" and "b" give a, LF, b.
      if (in_cell_ && paragraphs_++ > 0) text_ += '\n';
    } else if (name == "s" && in_cell_) {
      const auto c = whole_number(attribute(a, "c"));
      // A missing count is one blank; the cap keeps a huge count from filling memory, so 5000
      // gives 1024.
      text_.append(static_cast<std::size_t>(std::clamp<std::int64_t>(c.value_or(1), 1, 1024)), ' ');
    } else if (name == "tab" && in_cell_) {
      text_ += '\t';
    } else if (name == "line-break" && in_cell_) {
      text_ += '\n';
    }
  }

  void end(std::string_view name) override {
    if (!active_) return;
    --depth_;
    if (ignored_ > 0) {
      --ignored_;
      return;
    }
    if (name == "table-cell" || name == "covered-table-cell") {
      in_cell_ = false;
      cell_ended();
    } else if (name == "table-row") {
      // Counted even for an empty row, which is not handed on: an empty row 5 repeated 1000 times
      // puts the next at 1005.
      next_row_ += row_repeat_;
      if (row_.cells.empty()) return;
      // A repeated row that holds something is that many rows.
      pending_repeats_ = row_repeat_ - 1;
      // A row 5 repeated 3 times is given here as row 5, and repeat() gives 6 and 7.
      row_ended();
    } else if (name == "table" && depth_ == 0) {
      active_ = false;
      finished = true;
      part_->stop();
    }
  }

  void text(std::string_view t) override {
    if (active_ && in_cell_ && ignored_ == 0 && paragraphs_ > 0) text_.append(t);
  }

  // Gives the next copy of a repeated row after next() gave the first.
  bool repeat(SheetRow& row) {
    if (pending_repeats_ == 0) return false;
    --pending_repeats_;
    ++row.number;
    if (row.number > limits::kMaxRows) zip_.fail("has rows past row " + std::to_string(limits::kMaxRows));
    return true;
  }

 private:
  // column_ moves on even when no cell is added, so later cells keep their place. A type not named
  // here, such as string, falls back to the paragraphs' text.
  void cell_ended() {
    const std::size_t column = column_;
    column_ += cell_repeat_;
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
      add_cell(column, CellKind::kNumber, value_, cell_repeat_);
    } else if (type_ == "date") {
      add_cell(column, CellKind::kDate, value_, cell_repeat_);
    } else if (type_ == "boolean") {
      add_cell(column, CellKind::kBoolean, value_.empty() ? "" : value_ == "true" ? "TRUE" : "FALSE", cell_repeat_);
    } else if (!text_.empty()) {
      add_cell(column, CellKind::kText, text_, cell_repeat_);
    }
  }

  SheetChoice choice_;
  bool active_ = false;
  int depth_ = 0;
  int ignored_ = 0;
  std::int64_t next_row_ = 1;
  std::int64_t row_repeat_ = 1;
  std::int64_t pending_repeats_ = 0;
  std::size_t column_ = 0;
  std::size_t cell_repeat_ = 1;
  bool in_cell_ = false;
  int paragraphs_ = 0;
  std::string type_;
  std::string value_;
  std::string text_;
};


// Whether an .ods manifest says its content is encrypted.
class ManifestHandler final : public XmlHandler {
 public:
  bool encrypted = false;
  void start(std::string_view name, const char**) override {
    if (name == "encryption-data") encrypted = true;
  }
  void end(std::string_view) override {}
};

class OdsSheet final : public SheetSource {
 public:
  OdsSheet(Zip& zip, std::string_view wanted);
  const std::string& sheet_name() const noexcept override { return sheet_name_; }
  bool next(SheetRow& row) override;

 private:
  // Parses the content part from its start up to the table `choice` picks.
  void find(Zip& zip, std::string choice);

  // Declared before rows_, which gets a view of it, and rows_ before part_, which refers to it:
  // destruction runs the other way round.
  std::string choice_;  // what rows_ chooses by
  std::string sheet_name_;
  std::unique_ptr<OdsRows> rows_;
  std::unique_ptr<XmlPart> part_;
  SheetRow last_;  // the row a repeated row copies
};

OdsSheet::OdsSheet(Zip& zip, std::string_view wanted) {
  if (const auto m = zip.find("mimetype")) {
    const std::string mime = zip.read_all(*m, "mimetype");
    if (mime != kOdsMime) zip.fail("is an OpenDocument file, but no spreadsheet (.ods)");
  }
  if (zip.find("META-INF/manifest.xml")) {
    ManifestHandler manifest;
    parse_part(zip, "META-INF/manifest.xml", manifest);
    if (manifest.encrypted) zip.password();
  }
  find(zip, std::string(wanted));
  // With wanted "2024" and three tables, no place matches and the part has been read to its end,
  // so names holds all three; if the second is called 2024, the part is parsed again for place 2.
  if (!rows_->found && SheetChoice(wanted).number > 0) {
    // A number that is no sheet's place may be a sheet's name.
    const std::vector<std::string> names = std::move(rows_->names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (equals_ci(names[i], wanted)) {
        find(zip, std::to_string(i + 1));
        break;
      }
    }
    if (!rows_->found) zip.fail(no_such_sheet(wanted, names));
  }
  if (!rows_->found) zip.fail(no_such_sheet(wanted, rows_->names));
  // names stops growing once the chosen table is found, so its name is the last.
  sheet_name_ = rows_->names.back();
}

void OdsSheet::find(Zip& zip, std::string choice) {
  // part_ refers to the old rows_, so it goes first.
  part_.reset();
  choice_ = std::move(choice);
  rows_ = std::make_unique<OdsRows>(zip, choice_);
  part_ = std::make_unique<XmlPart>(zip, *zip.find("content.xml"), "content.xml", *rows_);
  rows_->attach(part_.get());
  while (!rows_->found && part_->step()) {
  }
}

bool OdsSheet::next(SheetRow& row) {
  // repeat() raises last_.number in place, so each copy has its own row number.
  if (rows_->repeat(last_)) {
    row = last_;
    return true;
  }
  if (!rows_->next(row)) return false;
  last_ = row;
  return true;
}

}  // namespace

std::unique_ptr<SheetSource> open_ods_sheet(Zip& zip, std::string_view wanted) {
  return std::make_unique<OdsSheet>(zip, wanted);
}

}  // namespace nimbrel::sheets
