// Checks a page's controls against a table of the layout: kind, place and
// size (in twips, as the layout writes them), text, font, alignment,
// colours, border, visibility and enabled state. The pages' tables are in
// page_layouts.h; the rows of the frame that pages share are here.
#ifndef NIMBREL_TESTS_UI_CONTROL_TABLE_H_
#define NIMBREL_TESTS_UI_CONTROL_TABLE_H_

#include <QMetaType>
#include <QStringList>
#include <span>
#include <vector>

class QWidget;

namespace nimbrel::ui::testing {

enum class Kind { kLabel, kButton, kOption, kFrame, kTextBox, kListBox, kAddressList, kPictureBox, kLine };
// kDefault: no font of its own. kNone: not a text control.
enum class Font { kNone, kDefault, kBody, kMakerLine, kProductName, kNumber };
enum class Align { kNone, kLeft, kCentre, kRight };
// For picture boxes: the sunken 3-D border, or none.
enum class Border { kNone, kSunken };

struct ControlRow {
  const char* name;
  Kind kind;
  int left, top, width, height;  // twips; a line gives x1, y1, x2, y2
  const char* text;              // a list box: always "" (no rows)
  Font font = Font::kNone;
  Align align = Align::kNone;  // labels only
  bool visible = true;
  bool enabled = true;
  Border border = Border::kNone;     // picture boxes only
  const char* background = nullptr;  // picture boxes: "#rrggbb", or nullptr for the default
};

// Rows of the frame, as they stand on every page but results once it has
// been shown: side picture, maker, product, version, rules, footer.
std::vector<ControlRow> heading_rows();
// The side picture and the footer alone, as on results.
std::vector<ControlRow> footer_rows();

// Checks the control `row.name` of page against row (QCOMPARE/QVERIFY).
void check_control(const QWidget& page, const ControlRow& row);

// The names of the page's controls: every named descendant but Qt's own.
QStringList control_names(const QWidget& page);

// The names of the controls that Tab visits on page, in the order it visits
// them, starting from `first`.
QStringList tab_order(const QWidget& page, const QString& first);

}  // namespace nimbrel::ui::testing

Q_DECLARE_METATYPE(nimbrel::ui::testing::ControlRow)

#endif  // NIMBREL_TESTS_UI_CONTROL_TABLE_H_
