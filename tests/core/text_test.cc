/*
 * Checks the number and text helpers against tables of inputs with exact expected results. The
 * number tests cover rounding and formatting first separately and then chained, as a progress
 * percentage needs them. The text tests cover two ways of handling bytes that are not valid UTF-8:
 * display_text converts them, while escaped_name spells them out as visible escapes.
 */
#include "nimbrel/text.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbrel {
namespace {

// 2147483647 is the largest 32-bit signed value, so the full positive range must print.
TEST(IntegerText, DigitsWithoutGrouping) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(1204), "1204");
  EXPECT_EQ(integer_text(2147483647), "2147483647");
  EXPECT_EQ(integer_text(-35), "-35");
}

// Both expected results come from the same value, not one from the other: 37.5 gives 38 whole but
// stays 37.5 at two decimals.
struct RoundCase {
  const char* name;
  double value;
  std::int32_t whole;
  double two_decimals;
};

// Halves go to the even neighbour; values that are not exactly halfway as
// doubles go to the nearer side.
constexpr RoundCase kRoundCases[] = {
    {"zero", 0.0, 0, 0.0},
    {"half_down_to_even", 0.5, 0, 0.5},
    {"half_up_to_even", 1.5, 2, 1.5},
    {"two_and_a_half", 2.5, 2, 2.5},
    {"twelve_and_a_half", 12.5, 12, 12.5},
    {"thirty_seven_and_a_half", 37.5, 38, 37.5},
    {"exact_hundredth_half_down", 0.125, 0, 0.12},
    {"exact_hundredth_half_up", 0.375, 0, 0.38},
    {"third", 33.333333333333336, 33, 33.33},
    {"two_thirds", 66.666666666666671, 67, 66.67},
    {"just_below_half_hundredth", 0.285, 0, 0.28},  // 0.28499999999999998
    {"negative_half", -2.5, -2, -2.5},
    {"hundred", 100.0, 100, 100.0},
};

TEST(Rounding, HalfToEvenTable) {
  for (const RoundCase& c : kRoundCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(round_half_even(c.value), c.whole);
    // Allows a few units in the last place, since results such as 0.12 have no exact double.
    EXPECT_DOUBLE_EQ(round_half_even_2(c.value), c.two_decimals);
  }
}

// 1e15 must appear in exponent form. The separator may be several bytes long; its literal is split
// before the 5 because a hex escape would otherwise take that digit in.
TEST(GeneralNumberText, TrailingZerosAndSeparator) {
  struct Case {
    double value;
    const char* separator;
    const char* text;
  } cases[] = {
      {100.0, ".", "100"},   {12.5, ".", "12.5"},   {66.67, ".", "66.67"},
      {0.12, ".", "0.12"},   {33.33, ",", "33,33"}, {0.0, ",", "0"},
      {1e15, ".", "1e+15"},  {0.5, "\xC2\xB7", "0\xC2\xB7" "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(general_number_text(c.value, c.separator), c.text);
  }
}

// The progress percentages: position and total as the run pages compute them.
TEST(Rounding, PercentTable) {
  struct Case {
    int position, total;
    const char* whole;
    const char* two_decimals;
  } cases[] = {
      {1, 8, "12", "12.5"},  {3, 8, "38", "37.5"},  {1, 3, "33", "33.33"},
      {2, 3, "67", "66.67"}, {1, 800, "0", "0.12"}, {4, 4, "100", "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.total));
    // The cast must precede the division: as integers, 1 / 8 would be 0. With it, 1 of 8 gives
    // 12.5, shown as "12" or "12.5".
    const double percent = static_cast<double>(c.position) / c.total * 100;
    EXPECT_EQ(integer_text(round_half_even(percent)), c.whole);
    EXPECT_EQ(general_number_text(round_half_even_2(percent), "."), c.two_decimals);
  }
}

// Malformed input is converted byte by byte: ED A0 80 encodes a surrogate, which UTF-8 forbids, so
// it becomes the three characters U+00ED, U+00A0 and U+20AC. Byte 81, which Windows-1252 leaves
// undefined, maps to U+0081.
TEST(DisplayText, Utf8AsItIsOtherwiseWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;  // UTF-8
  } cases[] = {
      {"ascii", "anne@x.com", "anne@x.com"},
      {"valid_utf8", "j\xC3\xBCrgen@x.de", "j\xC3\xBCrgen@x.de"},
      {"latin1_umlaut", "j\xFCrgen@x.de", "j\xC3\xBCrgen@x.de"},
      {"cp1252_euro_and_quotes", "\x80\x93\x9C", "\xE2\x82\xAC\xE2\x80\x9C\xC5\x93"},
      {"cp1252_undefined_byte", "a\x81", "a\xC2\x81"},
      {"truncated_sequence", "a\xC3", "a\xC3\x83"},
      {"overlong_slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"utf8_surrogate_refused", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"four_byte_emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"above_u10ffff_refused", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display_text(c.bytes), c.shown);
    // Checks the result independently of the table, so an expected string that was itself
    // malformed would still fail.
    EXPECT_TRUE(is_valid_utf8(display_text(c.bytes)));
  }
}

TEST(EscapedName, ControlsAndStrayBytesEscapedEverythingElseKept) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"ordinary", "/home/ann/lists 2026/\xC3\xA9t\xC3\xA9.txt", "/home/ann/lists 2026/\xC3\xA9t\xC3\xA9.txt"},
      {"line_feed_forging_a_line", "a.txt\nnimbrel-dedupe: fake", "a.txt\\nnimbrel-dedupe: fake"},
      {"tab_and_cr", "a\tb\rc", "a\\tb\\rc"},
      {"escape_sequence", "\x1b[31mred", "\\x1b[31mred"},
      {"nul_and_del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"stray_bytes", "caf\xE9\xC3", "caf\\xe9\\xc3"},
      {"c1_control_and_line_separator", "a\xC2\x85" "b\xE2\x80\xA8" "c", "a\\u0085b\\u2028c"},
      {"emoji_kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped_name(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace nimbrel
