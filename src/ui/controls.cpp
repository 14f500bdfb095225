#include "controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace nimbrel::ui {
namespace {

// Positions are measured from the container's client area, which lies
// inside the container's border.
void place(QWidget* control, QWidget* parent, const QString& name, const QRect& pixels) {
  control->setObjectName(name);
  control->setGeometry(pixels.translated(parent->contentsRect().topLeft()));
}

void apply_font(QWidget* control, FontStyle font) {
  if (font != FontStyle::kDefault) control->setFont(page_font(font));
}

// A push button that Return and Enter press while it has the focus. No
// button is a page's default, so without this only Space would press it.
class CommandButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// Shows the whole text of a cut row as its tooltip, followed by what the
// model says of the row (Qt::ToolTipRole), if anything, and keeps the
// list's current row only while the list has the focus: assistive
// technology reports the current row of every list as focused, focus or not.
class RowReader final : public QObject {
 public:
  explicit RowReader(QAbstractItemView* list) : QObject(list), list_(list), viewport_(list->viewport()) {
    list->installEventFilter(this);
    viewport_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list still sends events part way through its destructor, when it
    // is no list any more: then it is only compared, never called.
    if (watched == viewport_ && event->type() == QEvent::ToolTip) {
      show_tooltip(static_cast<QHelpEvent*>(event));
      return true;
    }
    if (watched != list_ || qobject_cast<QAbstractItemView*>(watched) == nullptr ||
        list_->selectionModel() == nullptr) {
      return false;
    }
    if (event->type() == QEvent::FocusOut) {
      kept_ = list_->currentIndex();
      list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else if (event->type() == QEvent::FocusIn && kept_.isValid() && !list_->currentIndex().isValid()) {
      list_->selectionModel()->setCurrentIndex(kept_, QItemSelectionModel::NoUpdate);
    }
    return false;
  }

 private:
  void show_tooltip(const QHelpEvent* event) const {
    const QModelIndex index = list_->indexAt(event->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString said = index.data(Qt::ToolTipRole).toString();
    // What of the row is in view: a row wider than the list is cut, or
    // scrolled partly out of view.
    const QRect room = list_->visualRect(index) & list_->viewport()->rect();
    // The view's own margins and spacing leave the text less than the row.
    const int margin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    const bool cut = list_->fontMetrics().horizontalAdvance(text) > room.width() - margin;
    if (!index.isValid() || (!cut && said.isEmpty())) {
      QToolTip::hideText();
      return;
    }
    const QString tip = !cut ? said : said.isEmpty() ? text : text + QLatin1Char('\n') + said;
    QToolTip::showText(event->globalPos(), tip, list_->viewport(), room);
  }

  QAbstractItemView* list_;
  QWidget* viewport_;
  QPersistentModelIndex kept_;
};

// An option button whose whole rectangle is the control: a click anywhere
// in it chooses it, as on its circle or its text (the style alone would let
// a click on the empty part focus it without choosing it).
class OptionButton final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Rows as wide as the list at most, so that the view cuts a long one to
// fit (as its elide mode says) instead of scrolling sideways.
class FitToWidth final : public QStyledItemDelegate {
 public:
  explicit FitToWidth(QAbstractItemView* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::min(size.width(), list_->viewport()->width()));
    return size;
  }

 private:
  QAbstractItemView* list_;
};

}  // namespace

void make_rows_readable(QAbstractItemView* list) { new RowReader(list); }

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
}

void PictureBox::set_picture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void PictureBox::set_background(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
}

QColor PictureBox::background() const { return palette().color(QPalette::Window); }

void PictureBox::set_border(bool sunken) {
  setFrameStyle(sunken ? (QFrame::WinPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void PictureBox::set_width_pixels(int pixels) { resize(pixels, height()); }

void PictureBox::set_progress_value(double percent, const QString& text) {
  if (percent == progress_value_ && text == progress_text_) return;
  progress_value_ = percent;
  progress_text_ = text;
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent value(this, percent);
    QAccessible::updateAccessibility(&value);
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
  }
}

void PictureBox::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  clip_to_container();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  clip_to_container();
}

void PictureBox::clip_to_container() {
  const auto* container = qobject_cast<const PictureBox*>(parentWidget());
  if (container == nullptr) return;
  const QRect visible = container->contentsRect().translated(-pos()) & rect();
  // An empty mask would lift the clipping altogether; one pixel outside the
  // box hides all of it.
  setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(visible));
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  if (!picture_.isNull()) {
    painter.save();
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), picture_);
    painter.restore();
  }
  if (hasFocus()) {
    // A dotted frame just inside the border, black on white so that it
    // shows on any picture, whether the focus came by Tab or by the page's
    // first show (where styles draw no focus rectangle).
    const QRect mark = inside.adjusted(1, 1, -2, -2);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(mark);
    painter.setPen(QPen(Qt::black, 2, Qt::DotLine));
    painter.drawRect(mark);
  }
}

void PictureBox::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  update();
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  update();
}

LineControl::LineControl(QWidget* parent, const TwipLine& ends) : QWidget(parent), ends_(ends) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void LineControl::paintEvent(QPaintEvent*) {
  const QLine line = ends_.to_pixels();
  const QPoint origin(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2()));
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
  painter.drawLine(line.translated(-origin));
}

QString array_name(const char* name, int index) {
  return QStringLiteral("%1[%2]").arg(QString::fromLatin1(name)).arg(index);
}

QLabel* add_label(QWidget* parent, const QString& name, const TwipRect& rect, const QString& text, FontStyle font,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  place(label, parent, name, rect.to_pixels());
  apply_font(label, font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
  label->setText(text);
  return label;
}

QPushButton* add_button(QWidget* parent, const QString& name, const TwipRect& rect, const QString& text,
                        FontStyle font) {
  auto* button = new CommandButton(text, parent);
  place(button, parent, name, rect.to_pixels());
  apply_font(button, font);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QFrame* add_frame(QWidget* parent, const QString& name, const TwipRect& rect) {
  auto* frame = new QFrame(parent);
  frame->setProperty(kOptionGroup, true);
  frame->setFrameStyle(QFrame::NoFrame);
  place(frame, parent, name, rect.to_pixels());
  return frame;
}

QRadioButton* add_option(QFrame* frame, const QString& name, const TwipRect& rect, const QString& text,
                         FontStyle font) {
  auto* option = new OptionButton(text, frame);
  place(option, frame, name, rect.to_pixels());
  apply_font(option, font);
  option->setAutoExclusive(true);
  return option;
}

QLineEdit* add_text_box(QWidget* parent, const QString& name, const TwipRect& rect) {
  auto* box = new QLineEdit(parent);
  place(box, parent, name, rect.to_pixels());
  return box;
}

QListWidget* add_list_box(QWidget* parent, const QString& name, const TwipRect& rect) {
  auto* list = new QListWidget(parent);
  place(list, parent, name, rect.to_pixels());
  list->setSortingEnabled(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A path keeps its file name in view, however long its folders.
  list->setTextElideMode(Qt::ElideMiddle);
  list->setItemDelegate(new FitToWidth(list));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  make_rows_readable(list);
  return list;
}

PictureBox* add_picture_box(QWidget* parent, const QString& name, const TwipRect& rect) {
  auto* box = new PictureBox(parent);
  box->set_border(true);
  place(box, parent, name, rect.to_pixels());
  return box;
}

LineControl* add_line(QWidget* parent, const QString& name, const TwipLine& ends) {
  auto* line = new LineControl(parent, ends);
  const QLine pixels = ends.to_pixels();
  const QRect bounds(QPoint(std::min(pixels.x1(), pixels.x2()), std::min(pixels.y1(), pixels.y2())),
                     QPoint(std::max(pixels.x1(), pixels.x2()), std::max(pixels.y1(), pixels.y2())));
  place(line, parent, name, bounds);
  return line;
}

}  // namespace nimbrel::ui
