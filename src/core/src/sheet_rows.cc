/*
 * Tests sheets one by one against a requested name or number, and collects XML events into rows. A
 * derived handler is expected to call row_started(), add_cell() and row_ended() in that order
 * while RowMaker::next() drives part_->step(). The finished row waits in row_ with ready_ set
 * until next() swaps it out. Rows without cells are passed over.
 */
#include "sheet_rows.h"

#include <utility>

#include "record_text.h"

namespace nimbrel::sheets {
namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += quoted(names[i]);
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One to six digits make a number: "12" takes n through 1 to 12. Other non-empty text, and "0",
// leaves number at 0, so chosen() compares names.
SheetChoice::SheetChoice(std::string_view wanted) : text(wanted) {
  if (wanted.empty() || wanted.size() > 6) return;
  std::size_t n = 0;
  for (const char c : wanted) {
    if (c < '0' || c > '9') return;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  number = n;
}

bool SheetChoice::chosen(std::size_t index, std::string_view name) const noexcept {
  if (text.empty()) return index == 0;
  if (number > 0) return index + 1 == number;
  return equals_ci(name, text);
}

std::string no_such_sheet(std::string_view wanted, const std::vector<std::string>& names) {
  const std::string which = SheetChoice(wanted).number > 0 ? "no sheet " + std::string(wanted)
                                                           : "no sheet named " + quoted(wanted);
  if (names.empty()) return "has no sheets";
  return "has " + which + "; its sheets are " + listed(names);
}

bool RowMaker::next(SheetRow& row) {
  for (bool more = true;;) {
    // Tested before more, so that a row finished in the very step that ends the part is still
    // given.
    if (ready_) {
      ready_ = false;
      std::swap(row, row_);
      row_.cells.clear();
      return true;
    }
    if (!more) return false;
    more = part_->step();
  }
}

void RowMaker::add_cell(std::size_t column, CellKind kind, std::string text, std::size_t repeat) {
  if (text.empty()) return;
  if (code_points(text) > kMaxCellChars) {
    zip_.fail("row " + std::to_string(row_.number) + " holds a cell of more than " + std::to_string(kMaxCellChars) +
              " characters, the most a cell may hold");
  }
  // Each copy is checked before it is added, so a huge repeat stops at the column limit: 5 copies
  // from column 16382 add 16382 and 16383, then fail at 16384.
  for (std::size_t i = 0; i < repeat; ++i) {
    if (column + i >= limits::kMaxColumns || (!row_.cells.empty() && column + i <= row_.cells.back().column)) {
      zip_.fail("is damaged: row " + std::to_string(row_.number) + " has cells out of order or past column " +
                std::to_string(limits::kMaxColumns));
    }
    row_.cells.push_back(Cell{column + i, kind, i + 1 == repeat ? std::move(text) : text});
  }
}

void RowMaker::row_started(std::int64_t number) {
  row_.number = number;
  row_.cells.clear();
}

void RowMaker::row_ended() {
  if (row_.cells.empty()) return;
  // last_given_ starts at 0, so the first row with cells needs a number of at least 1. Gaps are
  // accepted, repeats are not.
  if (row_.number <= last_given_ || row_.number > limits::kMaxRows) {
    zip_.fail("is damaged or too long: a row that holds cells is numbered " + std::to_string(row_.number) +
              (row_.number <= last_given_ ? ", after row " + std::to_string(last_given_) : std::string()));
  }
  last_given_ = row_.number;
  ready_ = true;
  part_->pause();
}

}  // namespace nimbrel::sheets
