// Number texts, rounding and the texts under which entries and names are
// shown.
#ifndef NIMBREL_TEXT_H_
#define NIMBREL_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {

// Returns value as decimal digits, with a leading '-' when negative and no
// digit grouping.
std::string integer_text(std::int64_t value);

// Returns value in the general number format: the shortest text that reads
// back as the same double, with no exponent for magnitudes from 1e-4 up to
// below 1e15, no trailing zeros, no separator for a whole value, and
// decimal_separator in place of the point.
std::string general_number_text(double value, std::string_view decimal_separator);

// Returns value rounded to the nearest whole number, a value exactly halfway
// going to the even one.
// REQUIRES: the result fits in 32 bits.
std::int32_t round_half_even(double value);

// Returns value rounded to the nearest multiple of 0.01, a value exactly
// halfway (judged on the exact value of the double) going to the multiple
// whose last digit is even.
double round_half_even_2(double value);

// Returns true iff bytes is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// Returns the UTF-8 text under which an entry is shown: the bytes themselves
// when they are valid UTF-8, otherwise each byte read as Windows-1252 (the
// five bytes that code page leaves undefined stand for the C1 controls of the
// same value), so no entry is ever dropped or mangled on screen.
std::string display_text(std::string_view bytes);

// Returns a file name (any bytes) as it is shown in a message, on one line
// and unable to steer a terminal: a line feed, tab and carriage return become
// \n, \t and \r; other control bytes and bytes that belong to no UTF-8
// character become \xNN; the C1 controls and the line and paragraph
// separators become \uNNNN. Every other character is kept, so the result is
// valid UTF-8 and equals bytes for an ordinary name.
std::string escaped_name(std::string_view bytes);

}  // namespace nimbrel

#endif  // NIMBREL_TEXT_H_
