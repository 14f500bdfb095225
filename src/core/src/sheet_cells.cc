// Rows kept as bytes: cells encoded with their kinds, and decoded again.
#include "nimbrel/sheets.h"

namespace nimbrel {

// Cells must come in rising column order, since a skipped column is written only as an extra tab:
// texts a and b of kind 's' in columns 0 and 2 give "sa", two tabs, "sb". Tabs and line ends
// inside a text are escaped, so a raw tab always separates columns.
void encode_cells(const std::vector<Cell>& cells, std::string& out) {
  out.clear();
  std::size_t column = 0;
  for (const Cell& cell : cells) {
    for (; column < cell.column; ++column) out += '\t';
    out += static_cast<char>(cell.kind);
    for (const char c : cell.text) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          out += c;
      }
    }
    if (&cell != &cells.back()) out += '\t';
    column = cell.column + 1;
  }
}

// Splits at raw tabs first and undoes the escapes afterwards. An empty field makes no cell but
// still counts as a column, which restores the gaps.
void decode_cells(std::string_view encoded, std::vector<Cell>& cells) {
  cells.clear();
  std::size_t column = 0;
  std::size_t at = 0;
  while (at <= encoded.size()) {
    std::size_t tab = encoded.find('\t', at);
    if (tab == std::string_view::npos) tab = encoded.size();
    const std::string_view field = encoded.substr(at, tab - at);
    if (!field.empty()) {
      Cell cell;
      cell.column = column;
      std::string_view body = field.substr(1);
      switch (field[0]) {
        case 's': case 'n': case 'd': case 'b':
          cell.kind = static_cast<CellKind>(field[0]);
          break;
        default:
          // Without a known kind letter, the first character belongs to the text.
          body = field;
      }
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) {
          const char e = body[++i];
          cell.text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
          cell.text += body[i];
        }
      }
      cells.push_back(std::move(cell));
    }
    ++column;
    at = tab + 1;
  }
}

// Skipped columns leave no trace here, unlike in encode_cells().
std::string shown_cells(const std::vector<Cell>& cells) {
  std::string out;
  for (const Cell& cell : cells) {
    if (!out.empty()) out += '\t';
    out += cell.text;
  }
  return out;
}

}  // namespace nimbrel
