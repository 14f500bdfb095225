/*
 * Compares the live widgets of a page with rows that describe the layout in twips. The row
 * builders supply the controls that pages share, and the checker finds each row's widget by object
 * name, then tests class, geometry, text, font, alignment, border and state in turn. It converts
 * twips to whole pixels and reads text through one helper that hides the differences between
 * widget classes. Two more functions list a page's control names and its tab sequence, so that a
 * test can also notice controls the table does not mention.
 */
#include "control_table.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "controls.h"

namespace nimbrel::ui::testing {
namespace {

// The layout's scale: 15 twips to the pixel, to the nearest pixel.
int px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// These must equal the names in Qt's meta-objects, namespaces included. The match is exact: a
// subclass with its own meta-object does not pass for its base.
const char* class_name(Kind kind) {
  switch (kind) {
    case Kind::kLabel:
      return "QLabel";
    case Kind::kButton:
      return "QPushButton";
    case Kind::kOption:
      return "QRadioButton";
    case Kind::kFrame:
      return "QFrame";
    case Kind::kTextBox:
      return "QLineEdit";
    case Kind::kListBox:
      return "QListWidget";
    case Kind::kAddressList:
      return "nimbrel::ui::pages::AddressListBox";
    case Kind::kPictureBox:
      return "nimbrel::ui::PictureBox";
    case Kind::kLine:
      return "nimbrel::ui::LineControl";
  }
  // Reached only for a value outside the enumeration; no widget class has an empty name, so the
  // comparison then fails.
  return "";
}

// QAbstractButton covers both push and option buttons. A control of any other class gives a null
// string, which Qt treats as equal to the empty text in a row.
QString text_of(const QWidget& control) {
  if (auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (auto* box = qobject_cast<const QLineEdit*>(&control)) return box->text();
  // A list with rows yields a marker that cannot equal the table's "", so a list box passes only
  // while empty.
  if (auto* list = qobject_cast<const QListView*>(&control))
    return list->model()->rowCount() == 0 ? QString() : QStringLiteral("<rows>");
  return QString();
}

}  // namespace

// The picture's 1920 by 4185 twips are 128 by 279 pixels; less the 2-pixel sunken frame on each
// side, that leaves 124 by 275 for the image.
std::vector<ControlRow> footer_rows() {
  return {
      {"Picture1", Kind::kPictureBox, 120, 120, 1920, 4185, "", Font::kNone, Align::kNone, true, true, Border::kSunken},
      {"Label4", Kind::kLabel, 120, 4320, 7815, 255,
       "Copyright \u00a9 Corvanth Technologies. All rights reserved. www.corvanth.example", Font::kBody,
       Align::kCentre},
  };
}

// In the two line rows the last two numbers are the end point, not a size: Line1 runs from x 2265
// to 7665, or pixel 151 to 511.
std::vector<ControlRow> heading_rows() {
  std::vector<ControlRow> rows = footer_rows();
  const std::vector<ControlRow> heading = {
      {"Label1", Kind::kLabel, 3360, 120, 2895, 375, "Corvanth Technologies", Font::kMakerLine, Align::kCentre},
      {"Label2", Kind::kLabel, 3360, 480, 2895, 495, "Nimbrel", Font::kProductName, Align::kCentre},
      {"Label3", Kind::kLabel, 3360, 960, 2895, 255, "v3.2", Font::kBody, Align::kCentre},
      {"Line1", Kind::kLine, 2265, 1320, 7665, 1320, ""},
      {"Line2", Kind::kLine, 2280, 3480, 7680, 3480, ""},
  };
  rows.insert(rows.end(), heading.begin(), heading.end());
  return rows;
}

// A failed QVERIFY or QCOMPARE returns from this function only, so the later checks can rely on
// the earlier ones, while the caller carries on.
void check_control(const QWidget& page, const ControlRow& row) {
  const auto* control = page.findChild<QWidget*>(QString::fromLatin1(row.name));
  QVERIFY2(control != nullptr, row.name);
  // Compares the text of the names, not the pointers. The static_casts further down depend on this
  // check having passed.
  QCOMPARE(control->metaObject()->className(), class_name(row.kind));

  // Place and size, from the container's client area.
  const QWidget* container = control->parentWidget();
  if (row.kind == Kind::kLine) {
    const auto* line = static_cast<const LineControl*>(control);
    QCOMPARE(line->ends().x1, row.left);
    QCOMPARE(line->ends().y1, row.top);
    QCOMPARE(line->ends().x2, row.width);
    QCOMPARE(line->ends().y2, row.height);
    // QRect built from two points includes both corners, so Line1 is 511 - 151 + 1 = 361 pixels
    // wide and 1 high.
    QCOMPARE(control->geometry(), QRect(QPoint(px(row.left), px(row.top)), QPoint(px(row.width), px(row.height))));
  } else {
    // Child geometry counts from the container's outer corner, but the layout counts from inside
    // its border: at x = 10 in a container with a 2-pixel frame, a control stands at 8, or 120
    // twips.
    const QPoint origin = control->geometry().topLeft() - container->contentsRect().topLeft();
    QCOMPARE(origin, QPoint(px(row.left), px(row.top)));
    QCOMPARE(control->size(), QSize(px(row.width), px(row.height)));
  }

  QCOMPARE(text_of(*control), QString::fromUtf8(row.text));

  // Qt sets this attribute when a widget is given its own font, so it must be unset for one that
  // merely inherits.
  if (row.font == Font::kDefault) {
    QVERIFY2(!control->testAttribute(Qt::WA_SetFont), "has a font of its own");
  } else if (row.font != Font::kNone) {
    const QFont font = control->font();
    QCOMPARE(font.family(), QStringLiteral("Verdana"));
    const double size = row.font == Font::kMakerLine ? 12.0 : row.font == Font::kProductName ? 20.25 : 8.25;
    QCOMPARE(font.pointSizeF(), size);
    QCOMPARE(font.bold(), row.font == Font::kNumber);
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
  }

  if (row.align != Align::kNone) {
    const auto* label = qobject_cast<const QLabel*>(control);
    QVERIFY(label != nullptr);
    const Qt::Alignment expected = row.align == Align::kLeft     ? Qt::AlignLeft
                                   : row.align == Align::kCentre ? Qt::AlignHCenter
                                                                 : Qt::AlignRight;
    // The mask drops the vertical part, which the table does not describe.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, expected);
    QVERIFY2(label->wordWrap(), "a label wraps within its size");
  }

  if (row.kind == Kind::kPictureBox) {
    const auto* box = static_cast<const PictureBox*>(control);
    if (row.border == Border::kSunken) {
      QCOMPARE(box->frameWidth(), 2);
      QCOMPARE(box->frameShadow(), QFrame::Sunken);
    } else {
      QCOMPARE(box->frameWidth(), 0);
    }
    if (row.background != nullptr) {
      QVERIFY(box->autoFillBackground());
      QCOMPARE(box->background(), QColor(QString::fromLatin1(row.background)));
    }
  }

  // Asks whether the control would show if the page did, so the page itself need not be on screen.
  QCOMPARE(control->isVisibleTo(&page), row.visible);
  QCOMPARE(control->isEnabled(), row.enabled);
}

QStringList control_names(const QWidget& page) {
  QStringList names;
  for (const QWidget* child : page.findChildren<QWidget*>()) {
    // Skips Qt's internal children, such as the viewport of a list box, whose names start with
    // "qt_".
    const QString name = child->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) names << name;
  }
  names.sort();
  return names;
}

QStringList tab_order(const QWidget& page, const QString& first) {
  QStringList names;
  // The focus chain is a ring through the window's widgets, so the walk ends when it comes back to
  // the page. The page must be a top-level window, or the window test below rejects everything.
  for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->window() == &page && !w->objectName().isEmpty()) {
      names << w->objectName();
    }
  }
  const auto start = std::find(names.begin(), names.end(), first);
  // Turns the ring so that it begins at `first`: b, c, a becomes a, b, c. If `first` is not there,
  // start is the end and the order stays as it was.
  std::rotate(names.begin(), start, names.end());
  return names;
}

}  // namespace nimbrel::ui::testing
