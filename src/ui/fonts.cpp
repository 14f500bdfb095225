#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace nimbrel::ui {

QFont page_font(FontStyle style) {
  QFont font(QString::fromLatin1(kPageFontFamily));
  font.setStyleHint(QFont::SansSerif);
  switch (style) {
    case FontStyle::kMakerLine:
      font.setPointSizeF(12.0);
      break;
    case FontStyle::kProductName:
      font.setPointSizeF(20.25);
      break;
    case FontStyle::kNumber:
      font.setPointSizeF(8.25);
      font.setBold(true);
      break;
    case FontStyle::kDefault:
    case FontStyle::kBody:
      font.setPointSizeF(8.25);
      break;
  }
  return font;
}

void install_font_substitutions() {
  const QString family = QString::fromLatin1(kPageFontFamily);
  // families() lists only installed families; hasFamily() would also accept
  // a name that the system's font configuration merely aliases.
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return;
  // Close in width and shape to the original, in order of likeness; the
  // first of them that is installed is used.
  QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans"),
                                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

}  // namespace nimbrel::ui
