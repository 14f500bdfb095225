/*
 * Reads a spreadsheet as a list of records, one per row. The constructor reads the first rows
 * ahead, decides from them which columns hold addresses and whether the first row is a header, and
 * next() then hands out those rows before reading further ones. Each row is encoded as a line of
 * bytes, and record offsets count those bytes, not positions in the workbook. open_sheet() decides
 * whether an input is a spreadsheet at all.
 */
#include "sheet_records.h"

#include <algorithm>

#include "csv_fields.h"
#include "file_io.h"
#include "list_input.h"
#include "nimbrel/error.h"
#include "record_text.h"

namespace nimbrel {
namespace {

// How many rows after the first decide which columns hold addresses, and
// the most header cells an error message lists.
constexpr std::size_t kShapeRows = 200;
constexpr std::size_t kFieldsShown = 12;

// A binary search, so the row's cells must be sorted by column. Returns null for a column the row
// skips.
const Cell* cell_at(const SheetRow& row, std::size_t column) noexcept {
  const auto at = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                                   [](const Cell& c, std::size_t col) { return c.column < col; });
  return at != row.cells.end() && at->column == column ? &*at : nullptr;
}

class Count final : public AddressParts {
 public:
  int addresses = 0;
  void address(std::string_view) override { ++addresses; }
  void other(std::string_view) override {}
};

// Only text cells count: a missing cell, number, date or truth value gives false without being
// parsed.
bool holds_address(const Cell* cell) {
  if (cell == nullptr || cell->kind != CellKind::kText) return false;
  Count count;
  for_each_address_part(cell->text, count);
  return count.addresses > 0;
}

}  // namespace

SheetRecords::SheetRecords(const std::string& name, InputFile& file, std::string_view head,
                           const ReadingOptions& options, EventPump* pump)
    : name_(name), file_(file), reader_(name, file.descriptor(), head, options.sheet, pump) {
  shape_.kind = ShapeKind::kTable;
  shape_.sheet = reader_.kind();
  shape_.sheet_name = reader_.sheet_name();
  SheetRow first;
  if (!reader_.next(first)) {
    throw Error(ErrorKind::kFormat, name_, "has no rows in its sheet \"" + shape_.sheet_name + "\"");
  }
  ahead_.push_back(std::move(first));
  // Stops at 201 rows, the first and up to 200 after it. The size is tested before next(), so no
  // row is read and then lost.
  for (SheetRow row; ahead_.size() <= kShapeRows && reader_.next(row);) ahead_.push_back(std::move(row));
  find_columns(options);
}

void SheetRecords::find_columns(const ReadingOptions& options) {
  const SheetRow& first = ahead_.front();
  // The last cell has the highest column, so it sets the width; columns skipped by the first row
  // keep an empty name.
  const std::size_t width = first.cells.empty() ? 0 : first.cells.back().column + 1;
  shape_.columns.assign(width, {});
  for (const Cell& cell : first.cells) shape_.columns[cell.column] = std::string(trim_spaces(cell.text));
  const auto shown = [&] {
    std::string has;
    std::size_t n = 0;
    for (const Cell& cell : first.cells) {
      if (n++ == kFieldsShown) {
        has += ", ...";
        break;
      }
      has += (has.empty() ? "\"" : ", \"") + cell.text + "\"";
    }
    return has;
  };
  // How many of the rows after the first hold something, and an address, in
  // each column.
  const auto mostly_addresses = [&](std::size_t column, bool with_first) {
    int cells = 0;
    int held = 0;
    for (std::size_t i = with_first ? 0 : 1; i < ahead_.size(); ++i) {
      const Cell* cell = cell_at(ahead_[i], column);
      if (cell == nullptr || trim_spaces(cell->text).empty()) continue;
      ++cells;
      if (holds_address(cell)) ++held;
    }
    // At least half of the filled cells must hold an address, and at least one: 3 of 6 pass, 2 of
    // 5 do not, and a column with no filled cells fails.
    return held > 0 && held * 2 >= cells;
  };
  bool by_name = false;
  if (!options.columns.empty()) {
    for (const std::string& wanted : options.columns) {
      // A column can be asked for by number, counted from 1 and stored from 0, or else by its name
      // in the first row.
      if (const std::size_t number = column_number(wanted); number > 0) {
        shape_.address_columns.push_back(number - 1);
        continue;
      }
      const std::string_view key = trim_spaces(wanted);
      const auto found = std::find_if(first.cells.begin(), first.cells.end(), [&](const Cell& c) {
        // An empty name matches nothing, so it ends in the error below instead of picking a blank
        // header cell.
        return !key.empty() && equals_ci(trim_spaces(c.text), key);
      });
      if (found == first.cells.end()) {
        throw Error(ErrorKind::kFormat, name_, "has no column \"" + wanted + "\": its first row holds " + shown());
      }
      // A name found in the first row settles that this row is the header, whatever its cells
      // hold.
      by_name = true;
      shape_.address_columns.push_back(found->column);
    }
  } else {
    std::vector<std::size_t> named;
    for (const Cell& cell : first.cells) {
      if (cell.kind == CellKind::kText && names_address_column(cell.text)) named.push_back(cell.column);
    }
    // Among columns with a fitting name, those whose later rows mostly hold addresses win. If none
    // does, as in a sheet with only a header, all the named ones are taken.
    for (const std::size_t c : named) {
      if (mostly_addresses(c, false)) shape_.address_columns.push_back(c);
    }
    if (shape_.address_columns.empty()) shape_.address_columns = named;
    if (shape_.address_columns.empty()) {
      // No header names one: the columns whose cells mostly hold addresses,
      // the first row's among them.
      std::size_t widest = 0;
      for (const SheetRow& row : ahead_) widest = std::max(widest, row.cells.back().column + 1);
      for (std::size_t c = 0; c < widest; ++c) {
        if (mostly_addresses(c, true)) shape_.address_columns.push_back(c);
      }
    }
    if (shape_.address_columns.empty()) {
      throw Error(ErrorKind::kFormat, name_,
                  "has no column of e-mail addresses in its sheet \"" + shape_.sheet_name +
                      "\", whose first row holds " + shown() + "; choose one with --column");
    }
  }
  // The same column may be asked for twice, say by number and by name; without this its addresses
  // would be read twice from every row.
  std::sort(shape_.address_columns.begin(), shape_.address_columns.end());
  shape_.address_columns.erase(std::unique(shape_.address_columns.begin(), shape_.address_columns.end()),
                               shape_.address_columns.end());
  // The first row is the header unless it gives addresses: no address is
  // ever taken for a column's name.
  shape_.header = by_name || std::none_of(shape_.address_columns.begin(), shape_.address_columns.end(),
                                          [&](std::size_t c) { return holds_address(cell_at(first, c)); });
  // The header becomes the preamble, encoded like any row, and the first record starts right after
  // it: a preamble of 20 bytes puts that record at offset 20.
  if (shape_.header) {
    encode_cells(first.cells, shape_.preamble);
    shape_.preamble += '\n';
    shape_.preamble_end = static_cast<std::int64_t>(shape_.preamble.size());
    offset_ = shape_.preamble_end;
    // Comes last, because first refers to this row and is gone once it is popped.
    ahead_.pop_front();
  }
}

// The line end counts in the record's range and in written, but not in text: 7 encoded bytes at
// offset 20 give the range 20 to 28, and the next record begins at 28. The bytes lie in bytes_,
// which the next record overwrites.
void SheetRecords::make_record(SheetRow& row, Record& record) {
  encode_cells(row.cells, bytes_);
  bytes_ += '\n';
  record.begin = offset_;
  record.end = offset_ + static_cast<std::int64_t>(bytes_.size());
  offset_ = record.end;
  record.line = row.number;
  record.text = std::string_view(bytes_.data(), bytes_.size() - 1);
  record.written = bytes_;
  for (const std::size_t c : shape_.address_columns) {
    const Cell* cell = cell_at(row, c);
    // A number, date or truth value is no address, nor part of one.
    if (cell == nullptr) continue;
    if (cell->kind != CellKind::kText) {
      record.set_aside.push_back({cell->text, row.number});
      continue;
    }
    PartsInto into(record, row.number);
    for_each_address_part(cell->text, into);
  }
  // A row that gave nothing is set aside whole, so that no row disappears without a trace. Its
  // text is kept in a member, which outlasts this call.
  if (record.addresses.empty() && record.set_aside.empty()) {
    shown_ = shown_cells(row.cells);
    record.set_aside.push_back({shown_, row.number});
  }
}

bool SheetRecords::next(Record& record) {
  record.addresses.clear();
  record.set_aside.clear();
  if (!ahead_.empty()) {
    row_ = std::move(ahead_.front());
    ahead_.pop_front();
  } else if (!reader_.next(row_)) {
    // Checked once the rows run out, before the end is reported to the caller.
    file_.check_unchanged();
    return false;
  }
  make_record(row_, record);
  return true;
}

// Returns null, leaving shape untouched, when the input has no file or is no spreadsheet, so the
// caller can try another reading.
std::unique_ptr<FormatReader> open_sheet(ListInput& input, const ReadingOptions& options, ListShape& shape) {
  InputFile* file = input.file();
  if (file == nullptr) return nullptr;
  // A workbook is known by its content (a zip archive or an encrypted one)
  // or its name: a file named so that is none is refused, not read as text.
  char head[8];
  const std::string_view peeked(head, file->peek(head, sizeof head));
  if (!starts_zip(peeked) && !starts_compound_file(peeked) && !named_as_sheet(input.name())) return nullptr;
  auto reader = std::make_unique<SheetRecords>(input.name(), *file, peeked, options, input.pump());
  // The constructor has already settled the columns and header, so the shape is complete before
  // any record is read.
  shape = reader->shape();
  return reader;
}

}  // namespace nimbrel
