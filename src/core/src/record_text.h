// Small text rules that every format reader shares: blanks and invisible
// spaces, comparisons that fold A-Z, and line ends (LF, CR LF and CR alone,
// each one line end).
#ifndef NIMBREL_RECORD_TEXT_H_
#define NIMBREL_RECORD_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbrel {

inline bool blank(char c) noexcept { return c == ' ' || c == '\t'; }

// Return true iff the texts are equal (start, end with the other) when A-Z
// are folded.
bool equals_ci(std::string_view a, std::string_view b) noexcept;
bool starts_ci(std::string_view text, std::string_view prefix) noexcept;
bool ends_ci(std::string_view text, std::string_view suffix) noexcept;

// Returns the length of the blank, line end or invisible space at text[i],
// or 0: no-break space, zero-width space, joiners, word joiner, narrow
// no-break space, ideographic space and a byte-order mark, in UTF-8.
std::size_t space_at(std::string_view text, std::size_t i) noexcept;

// Returns text without spaces (as space_at()) and the bytes in `also` at
// its ends.
std::string_view trim_spaces(std::string_view text, std::string_view also = {}) noexcept;

// Returns the number of characters (code points) in UTF-8 text: its bytes
// but continuation bytes.
std::size_t code_points(std::string_view text) noexcept;

// Returns the number of line ends in text.
std::int64_t count_line_ends(std::string_view text) noexcept;

// Returns text without the one line end that ends it, if any.
std::string_view without_line_end(std::string_view text) noexcept;

// Returns the end of the line that holds data[at], its line end included.
std::size_t line_end_after(std::string_view data, std::size_t at) noexcept;

// Returns the first line end in text, or empty when it has none it can tell
// (a CR at its very end may be the first half of a CR LF).
std::string_view first_line_end(std::string_view text) noexcept;

// Returns how many line ends end text, one after another ("a\n\r\n" ends
// with two).
int trailing_line_ends(std::string_view text) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_RECORD_TEXT_H_
