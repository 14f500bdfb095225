// The examples of the progress display, one row per report, for both run
// pages: the text each page shows (nullptr: the text before the report is
// left) and the fill's width in pixels. The track is 2775 twips = 185
// pixels wide; the fill is that width times position / total, truncated.
// Before each row the display shows the report (1, 2): "50 %" and 92 pixels.
#ifndef NIMBREL_TESTS_UI_PROGRESS_EXAMPLES_H_
#define NIMBREL_TESTS_UI_PROGRESS_EXAMPLES_H_

#include <cstdint>

namespace nimbrel::ui::testing {

struct ProgressExample {
  const char* name;
  std::int32_t position;
  std::int32_t total;
  const char* scan_1_text;
  const char* scan_2_text;  // with a point as the decimal separator
  int width;
};

inline constexpr const char* kBeforeText = "50 %";
inline constexpr int kBeforeWidth = 92;

inline constexpr ProgressExample kProgressExamples[] = {
    {"0, 4", 0, 4, nullptr, nullptr, 0},    {"1, 8", 1, 8, "12 %", "12.5 %", 23},
    {"3, 8", 3, 8, "38 %", "37.5 %", 69},   {"1, 3", 1, 3, "33 %", "33.33 %", 61},
    {"2, 3", 2, 3, "67 %", "66.67 %", 123}, {"1, 800", 1, 800, "0 %", "0.12 %", 0},
    {"4, 4", 4, 4, "100 %", "100 %", 185},  {"0, 0", 0, 0, nullptr, nullptr, kBeforeWidth},
};

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_PROGRESS_EXAMPLES_H_
