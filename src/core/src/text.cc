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

namespace {

// Returns the length of the well-formed UTF-8 sequence that starts at p
// (1 for ASCII), or 0 when the bytes from p on are not one.
// REQUIRES: p < end.
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char c = *p;
  if (c < 0x80) return 1;
  std::size_t extra;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) <= extra) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k <= extra; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return extra + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = sequence_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string escaped_name(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    const std::size_t length = sequence_length(p, end);
    if (length == 1 && c >= 0x20 && c != 0x7F) {
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (length <= 1) {  // another control, or a byte of no character
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      // The C1 controls and the line and paragraph separators break or
      // steer a line as surely as a line feed.
      char32_t code = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (p[k] & 0x3F);
      if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
      } else {
        out.append(reinterpret_cast<const char*>(p), length);
      }
    }
    p += length == 0 ? 1 : length;
  }
  return out;
}

namespace {

// Windows-1252 bytes 0x80..0x9F; the undefined ones map to the C1 control.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string display_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c <= 0x9F) {
      append_utf8(out, kCp1252High[c - 0x80]);
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace nimbrel
