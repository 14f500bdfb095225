// Tables: a header line that names the address columns (or columns the
// options name), then rows, each row a record. The delimiter is the one of
// ",", ";", tab and "|" under which the header names address columns whose
// cells mostly hold addresses.
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "csv_fields.h"
#include "format_reader.h"
#include "nimbrel/error.h"
#include "record_text.h"

namespace nimbrel {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// How many of a table's first rows decide which columns hold addresses.
constexpr int kShapeRows = 200;
// The most header fields an error message lists.
constexpr std::size_t kFieldsShown = 12;

// Counts what one text gives.
class PartsCount final : public AddressParts {
 public:
  int addresses = 0;
  void address(std::string_view) override { ++addresses; }
  void other(std::string_view) override {}
};

// The header line of a window, split at a delimiter, and what the rows
// after it that the window holds whole say of its columns.
struct TableLook {
  char delimiter;
  std::vector<std::string> header;
  std::vector<std::size_t> named;     // columns whose header names an address
  std::vector<std::size_t> accepted;  // those of them whose cells mostly hold addresses
  // With no column named: the columns whose cells mostly hold addresses,
  // under a header that holds none.
  std::vector<std::size_t> evidence;
  // Two or more header fields, none an address, over rows mostly of as many
  // fields: the list looks like a table, whatever its columns hold.
  bool shaped = false;

  // How strongly the look makes the list a table: by named columns that
  // hold addresses, by columns that hold them, by named columns (that hold
  // something else, "n/a"), or not at all.
  int strength() const noexcept {
    return !accepted.empty() ? 3 : !evidence.empty() ? 2 : !named.empty() ? 1 : 0;
  }
  const std::vector<std::size_t>& address_columns() const noexcept {
    return !accepted.empty() ? accepted : !evidence.empty() ? evidence : named;
  }
};

int addresses_in(std::string_view text) {
  PartsCount count;
  for_each_address_part(text, count);
  return count.addresses;
}

TableLook look_as_table(std::string_view window, bool whole, char d) {
  TableLook look{d, {}, {}, {}, {}, false};
  RowScan s;
  const std::size_t header_end = scan_row(window, d, s, whole);
  if (header_end == npos) return look;
  std::deque<std::string> copies;
  std::vector<Field> row_fields;
  split_fields(without_line_end(window.substr(0, header_end)), d, static_cast<std::size_t>(-1), row_fields, copies);
  bool header_holds_address = false;
  for (const Field& f : row_fields) {
    look.header.emplace_back(trim_spaces(f.text));
    header_holds_address = header_holds_address || addresses_in(f.text) > 0;
  }
  for (std::size_t i = 0; i < look.header.size(); ++i) {
    if (names_address_column(look.header[i])) look.named.push_back(i);
  }
  const std::size_t width = look.header.size();
  if (width < 2 && look.named.empty()) return look;
  std::vector<int> cells(width, 0);
  std::vector<int> held(width, 0);
  int rows = 0;
  int as_wide = 0;
  for (std::size_t at = header_end; rows < kShapeRows && at < window.size(); ++rows) {
    RowScan rs;
    const std::string_view rest = window.substr(at);
    const std::size_t n = scan_row(rest, d, rs, whole);
    if (n == npos) break;
    split_fields(without_line_end(rest.substr(0, n)), d, width + 1, row_fields, copies);
    if (row_fields.size() == width) ++as_wide;
    for (std::size_t c = 0; c < width && c < row_fields.size(); ++c) {
      if (trim_spaces(row_fields[c].text).empty()) continue;
      ++cells[c];
      if (addresses_in(row_fields[c].text) > 0) ++held[c];
    }
    at += n;
    copies.clear();
  }
  for (const std::size_t c : look.named) {
    if (held[c] * 2 >= cells[c]) look.accepted.push_back(c);
  }
  look.shaped = width >= 2 && !header_holds_address && rows > 0 && as_wide * 4 >= rows * 3;
  if (look.named.empty() && look.shaped) {
    for (std::size_t c = 0; c < width; ++c) {
      if (held[c] * 2 > cells[c]) look.evidence.push_back(c);
    }
  }
  return look;
}

// The fields of a header as an error message shows them.
std::string shown_fields(const std::vector<std::string>& header) {
  std::string has;
  for (std::size_t i = 0; i < header.size() && i < kFieldsShown; ++i) {
    has += (i > 0 ? ", \"" : "\"") + header[i] + "\"";
  }
  if (header.size() > kFieldsShown) has += ", ...";
  return has.empty() ? "nothing" : has;
}

// Fills shape as a table when the window is one (or the options ask for
// one). Returns false for a list that is no table, warning when it looks
// like one.
bool find_table(const ListStart& start, ListInput& input, ListShape& shape) {
  constexpr char kDelimiters[] = {',', ';', '\t', '|'};
  const ReadingOptions& options = start.options;
  const std::string name(start.name);
  const std::string_view candidates =
      options.delimiter != 0 ? std::string_view(&options.delimiter, 1) : std::string_view(kDelimiters, 4);
  std::optional<TableLook> best;
  std::optional<TableLook> widest;
  bool shaped = false;
  for (const char d : candidates) {
    TableLook look = look_as_table(start.window, start.whole, d);
    shaped = shaped || look.shaped;
    if (look.strength() > 0 &&
        (!best || look.strength() > best->strength() ||
         (look.strength() == best->strength() && look.header.size() > best->header.size()))) {
      best = look;
    }
    if (!widest || look.header.size() > widest->header.size()) widest = std::move(look);
  }
  const bool empty_list = trim_spaces(start.window).empty();
  if (options.columns.empty()) {
    if (!best) {
      if (options.delimiter == 0) {
        if (shaped) {
          input.warn(1, "this list looks like a table, but no column is named for e-mail addresses or mostly "
                        "holds them; it is read as items (choose its address column with --column)");
        }
        return false;
      }
      if (!empty_list) {
        throw Error(ErrorKind::kFormat, name,
                    "has no column named for e-mail addresses in its first line, which holds " +
                        shown_fields(widest->header) + "; choose one with --column");
      }
      best = widest;
    }
    shape.kind = ShapeKind::kTable;
    shape.delimiter = best->delimiter;
    shape.columns = best->header;
    shape.header = best->strength() > 0;
    shape.address_columns = best->address_columns();
    return true;
  }
  const TableLook& look = best ? *best : *widest;
  shape.kind = ShapeKind::kTable;
  shape.delimiter = look.delimiter;
  shape.columns = look.header;
  shape.header = !look.named.empty();
  for (const std::string& wanted : options.columns) {
    if (empty_list) break;
    if (const std::size_t number = column_number(wanted); number > 0) {
      if (number > look.header.size()) {
        throw Error(ErrorKind::kFormat, name,
                    "has no column " + wanted + ": its first line holds " + std::to_string(look.header.size()) +
                        (look.header.size() == 1 ? " column" : " columns"));
      }
      shape.address_columns.push_back(number - 1);
      continue;
    }
    const std::string_view key = trim_spaces(wanted);
    const auto found = std::find_if(look.header.begin(), look.header.end(),
                                    [&](const std::string& h) { return !key.empty() && equals_ci(h, key); });
    if (found == look.header.end()) {
      throw Error(ErrorKind::kFormat, name,
                  "has no column \"" + wanted + "\": its first line holds " + shown_fields(look.header));
    }
    shape.header = true;
    shape.address_columns.push_back(static_cast<std::size_t>(found - look.header.begin()));
  }
  return true;
}

class TableReader final : public FormatReader {
 public:
  TableReader(ListInput& input, ListShape& shape) : in_(input), shape_(shape), pos_(input.text_start()) {
    fields_wanted_ = shape.address_columns.empty()
                         ? 0
                         : *std::max_element(shape.address_columns.begin(), shape.address_columns.end()) + 1;
    if (shape.header) {
      // The header is read as a row is, and not given as one.
      shape.preamble.append(take_row());
      shape.preamble_end = pos_;
    }
  }

  bool next(Record& record) override {
    for (;;) {
      scratch_.clear();
      record.begin = pos_;
      record.line = line_;
      const std::string_view raw = take_row();
      if (raw.empty()) return false;
      record.end = pos_;
      record.text = without_line_end(raw);
      record.written = raw;
      const bool one_line = line_ - record.line <= 1;
      split_fields(record.text, shape_.delimiter, fields_wanted_, fields_, scratch_);
      for (const std::size_t c : shape_.address_columns) {
        if (c >= fields_.size()) continue;
        const Field& f = fields_[c];
        const std::int64_t at_line =
            one_line ? record.line : record.line + count_line_ends(record.text.substr(0, f.at));
        PartsInto into(record, at_line);
        for_each_address_part(f.text, into);
      }
      // A row of nothing but blanks and delimiters is an empty row, skipped
      // as an empty item is.
      if (!record.addresses.empty() || !record.set_aside.empty() ||
          !std::all_of(record.text.begin(), record.text.end(),
                       [&](char c) { return blank(c) || c == shape_.delimiter || c == '"'; })) {
        return true;
      }
    }
  }

 private:
  // Takes the row at pos_, its line end included, reading as much as it
  // needs, and moves past it. Returns an empty view at the end of the list.
  std::string_view take_row() {
    RowScan scan;
    std::size_t n = npos;
    for (;;) {
      const std::string_view data = in_.bytes(pos_, in_.held_to());
      n = scan_row(data, shape_.delimiter, scan, in_.at_end());
      if (n == npos && in_.at_end()) {
        // A quote that no later byte closes: the field ends at its line end.
        scan.stray = true;
        n = line_end_after(data, scan.quote_open);
      }
      if (scan.stray) {
        const std::int64_t quote_line = line_ + count_line_ends(data.substr(0, scan.quote_open));
        in_.warn(quote_line, "a quote opened on this line is never closed; the field ends at the line's end");
      }
      if (n != npos) break;
      in_.more(pos_);
    }
    const std::string_view raw = in_.bytes(pos_, pos_ + static_cast<std::int64_t>(n));
    pos_ += static_cast<std::int64_t>(n);
    line_ += count_line_ends(raw);
    return raw;
  }

  ListInput& in_;
  ListShape& shape_;
  std::int64_t pos_;
  std::int64_t line_ = 1;
  std::size_t fields_wanted_ = 0;  // fields read of each row: up to the last address column
  std::vector<Field> fields_;
  std::deque<std::string> scratch_;  // copies that the record's views point into
};

}  // namespace

std::unique_ptr<FormatReader> open_table(const ListStart& start, ListInput& input, ListShape& shape) {
  if (!find_table(start, input, shape)) return nullptr;
  return std::make_unique<TableReader>(input, shape);
}

}  // namespace nimbrel
