#include "nimbrel/text.h"

#include <charconv>
#include <cmath>

namespace nimbrel {
namespace {

// Rounds hi + lo, where lo is the exact error of the product hi, to a whole
// number, an exact half going to the even neighbour.
double round_exact_half_even(double hi, double lo) {
  const double floor_hi = std::floor(hi);
  const double diff = hi - floor_hi;  // exact for every double
  bool up;
  if (diff > 0.5) {
    up = true;
  } else if (diff < 0.5) {
    up = false;
  } else if (lo != 0) {
    up = lo > 0;
  } else {
    up = std::fmod(floor_hi, 2.0) != 0;
  }
  return up ? floor_hi + 1 : floor_hi;
}

}  // namespace

std::string integer_text(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string general_number_text(double value, std::string_view decimal_separator) {
  char buffer[40];
  // Fifteen significant digits, trailing zeros dropped, like printf's %.15g
  // but independent of the C locale.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == '.') {
      text.append(decimal_separator);
    } else {
      text.push_back(*p);
    }
  }
  return text;
}

std::int32_t round_half_even(double value) {
  return static_cast<std::int32_t>(round_exact_half_even(value, 0.0));
}

double round_half_even_2(double value) {
  const double hi = value * 100.0;
  const double lo = std::fma(value, 100.0, -hi);  // hi + lo == value * 100 exactly
  return round_exact_half_even(hi, lo) / 100.0;
}

}  // namespace nimbrel
