// Number texts and rounding used by the pages.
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

}  // namespace nimbrel

#endif  // NIMBREL_TEXT_H_
