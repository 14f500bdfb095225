// The controls of the pages, each created at its rectangle in twips with its
// objectName set to its layout name. A control of an array is named with its
// index in brackets: "Label5[1]".
#ifndef NIMBREL_UI_CONTROLS_H_
#define NIMBREL_UI_CONTROLS_H_

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include "fonts.h"
#include "twips.h"

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace nimbrel::ui {

// A picture box: a bitmap at its natural size on a background colour, with
// or without the sunken 3-D border. It takes the keyboard focus like the
// other controls of a page's focus order. Its width can be set at run time.
// A picture box inside another shows only within the container's client
// area, whatever its own size.
class PictureBox : public QFrame {
  Q_OBJECT

 public:
  // What assistive technology is told a picture box is.
  enum class Role {
    kGraphic,      // a picture
    kProgressBar,  // a read-only progress display that tells progress_text()
    kIndicator,    // the filled part of a progress display
  };

  // It takes the keyboard focus, and shows a focus mark while it has it.
  explicit PictureBox(QWidget* parent);

  Role role() const noexcept { return role_; }
  void set_role(Role role) noexcept { role_ = role; }

  // The percentage a progress display shows, 0 to 100, and its text as the
  // page writes it ("37.5 %"; empty before a run); assistive technology is
  // told the text, and of every change.
  double progress_value() const noexcept { return progress_value_; }
  const QString& progress_text() const noexcept { return progress_text_; }
  void set_progress_value(double percent, const QString& text);

  void set_picture(const QPixmap& picture);
  const QPixmap& picture() const noexcept { return picture_; }

  void set_background(const QColor& colour);
  QColor background() const;

  // True: the sunken 3-D border, two pixels wide; false: none.
  void set_border(bool sunken);

  // The outer width, in pixels.
  void set_width_pixels(int pixels);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clip_to_container();

  QPixmap picture_;
  Role role_ = Role::kGraphic;
  double progress_value_ = 0;
  QString progress_text_;
};

// A solid rule, one pixel wide, in the default line colour, between two end
// points given in twips from its container's client area.
class LineControl : public QWidget {
  Q_OBJECT

 public:
  LineControl(QWidget* parent, const TwipLine& ends);

  const TwipLine& ends() const noexcept { return ends_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TwipLine ends_;
};

// The name of element `index` of the control array `name`: "Label5[1]".
QString array_name(const char* name, int index);

// A label without border that wraps its text within its size. Alignment is
// horizontal only (left, centred or right); the text stands at the top.
QLabel* add_label(QWidget* parent, const QString& name, const TwipRect& rect, const QString& text, FontStyle font,
                  Qt::Alignment alignment = Qt::AlignLeft);

// A push button that is never the page's default or cancel button. Return
// and Enter press it while it has the focus, as Space does.
QPushButton* add_button(QWidget* parent, const QString& name, const TwipRect& rect, const QString& text,
                        FontStyle font);

// The property that marks a frame made by add_frame(): assistive technology
// hears it as a group, named by its accessibleName.
inline constexpr const char* kOptionGroup = "nimbrel_option_group";

// A plain container without border or caption; option buttons placed in one
// frame exclude each other.
QFrame* add_frame(QWidget* parent, const QString& name, const TwipRect& rect);

// An option button, not chosen; a click anywhere in its rectangle chooses it.
QRadioButton* add_option(QFrame* frame, const QString& name, const TwipRect& rect, const QString& text, FontStyle font);

// A single-line, editable text box, empty, with the default font.
QLineEdit* add_text_box(QWidget* parent, const QString& name, const TwipRect& rect);

// A list box with the default font: rows in the order added, one row
// selectable at a time; rows too long for it are cut in the middle, and
// their whole text is the tooltip.
QListWidget* add_list_box(QWidget* parent, const QString& name, const TwipRect& rect);

// What every list box of the pages does: a row cut to fit shows its whole
// text as a tooltip (assistive technology reads the whole text anyway), and
// only the list that has the keyboard focus reports a row as focused.
void make_rows_readable(QAbstractItemView* list);

// A picture box with the sunken border and no picture.
PictureBox* add_picture_box(QWidget* parent, const QString& name, const TwipRect& rect);

LineControl* add_line(QWidget* parent, const QString& name, const TwipLine& ends);

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_CONTROLS_H_
