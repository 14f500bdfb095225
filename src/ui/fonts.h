// The four text styles of the pages, all in the family "Verdana". Where that
// family is not installed, Qt's font substitution maps it onto a close sans
// (DejaVu Sans first), never onto whatever default the system picks.
#ifndef NIMBREL_UI_FONTS_H_
#define NIMBREL_UI_FONTS_H_

#include <QFont>

namespace nimbrel::ui {

enum class FontStyle {
  kDefault,      // no font of its own: the toolkit's default font
  kBody,         // 8.25 pt regular: instructions, frame buttons, options, status, footer
  kMakerLine,    // 12 pt regular: the maker's name in the heading
  kProductName,  // 20.25 pt regular: the product name in the heading
  kNumber,       // 8.25 pt bold: the totals of the results page
};

inline constexpr const char* kPageFontFamily = "Verdana";

// Returns the font of `style`. REQUIRES: style != FontStyle::kDefault.
QFont page_font(FontStyle style);

// Registers the substitutes for "Verdana" when it is not installed. Safe to
// call more than once. REQUIRES: a QGuiApplication exists.
void install_font_substitutions();

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_FONTS_H_
