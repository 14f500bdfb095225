// Fields of delimited tables (CSV, TSV, ";" and "|"): where a row ends, read
// a block at a time, and how a row falls into fields.
#ifndef NIMBREL_CSV_FIELDS_H_
#define NIMBREL_CSV_FIELDS_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// One field of a row: its text (unquoted) and where its raw bytes start in
// the row.
struct Field {
  std::string_view text;
  std::size_t at = 0;
};

// Splits row (one record, without its last line end) into fields at d: a
// field that begins with a double quote (after blanks) runs to the next lone
// quote, holding delimiters, line ends and doubled quotes (one quote each),
// or to the row's end when no quote closes it; text after its closing quote
// is kept. Blanks at the ends of an unquoted field are dropped. Stops after
// `most` fields. Texts that need a copy go to scratch.
void split_fields(std::string_view row, char d, std::size_t most, std::vector<Field>& fields,
                  std::deque<std::string>& scratch);

// Where a table row ends, found a block at a time: the state of the scan
// between blocks.
struct RowScan {
  std::size_t from = 0;        // bytes of the row scanned so far
  bool in_quote = false;
  bool field_start = true;
  std::size_t quote_open = 0;  // where the open quote stands
  bool stray = false;          // that quote was never closed: the row ends at its line's end
};

// Returns the length of the row at the start of data, its line end included,
// or npos when data ends first: inside a quote, or before a line end while
// more may follow (!at_end). A row ends at LF, CR LF or CR outside quotes.
// A quoted field may hold line ends, but only where its closing quote is
// followed by a delimiter or the row's end: a quote that some later quote
// would close in the middle of a field was never closed, and the row ends
// at the end of the line it stands on (s.stray tells).
std::size_t scan_row(std::string_view data, char d, RowScan& s, bool at_end);

// Parses a column number: digits only, at least 1. Returns 0 otherwise.
std::size_t column_number(std::string_view text) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_CSV_FIELDS_H_
