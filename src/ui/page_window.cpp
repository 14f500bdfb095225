#include "page_window.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMoveEvent>
#include <QWindow>
#include <cmath>

#include "toolkit.h"
#include "wizard.h"

namespace nimbrel::ui {
namespace {

constexpr Qt::WindowFlags kPageWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The window system's whole pixel for a position given in twips.
int window_pixel(double twips) { return static_cast<int>(std::lround(to_pixels_exact(twips))); }

// The frame that the window system last put around a page window. Every page
// window has the same kind of frame; a window system that tells the frame
// only once a window is on screen tells it for the first page seen.
QMargins& known_frame() {
  static QMargins margins;
  return margins;
}

void note_frame(const QWindow* window) {
  if (window == nullptr) return;
  const QMargins margins = window->frameMargins();
  if (!margins.isNull()) known_frame() = margins;
}

}  // namespace

PageWindow::PageWindow(Wizard& wizard, const QString& name, const QString& title)
    : QWidget(nullptr, kPageWindowFlags), wizard_(wizard) {
  setObjectName(name);
  setWindowTitle(title);
  setWindowIcon(QIcon(QStringLiteral(":/images/nimbrel.ico")));
  setFixedSize(to_pixels(kClientWidthTwips), to_pixels(kClientHeightTwips));
}

void PageWindow::setVisible(bool visible) {
  if (visible && !loaded_) {
    loaded_ = true;
    // The window system's own window exists from here on, so that Load can
    // ask it for the frame while the page is still invisible.
    create();
    note_frame(windowHandle());
    if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
    load();
    focus_first_control();
  }
  QWidget::setVisible(visible);
}

QMargins PageWindow::frame_margins() const {
  // The window system's window knows its frame as soon as it is framed; the
  // widget learns it only from a move or resize that not every window
  // manager causes.
  const QWindow* handle = windowHandle();
  if (handle != nullptr && handle->isVisible()) {
    const QRect outer = handle->frameGeometry();
    const QRect inner = handle->geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    if (!margins.isNull()) return margins;
  }
  if (isVisible()) {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    if (!margins.isNull()) return margins;
  }
  const QWindow* window = windowHandle();
  if (window != nullptr && !window->frameMargins().isNull()) return window->frameMargins();
  return known_frame();
}

int PageWindow::outer_width_twips() const {
  const QMargins frame = frame_margins();
  return to_twips(width() + frame.left() + frame.right());
}

int PageWindow::outer_height_twips() const {
  const QMargins frame = frame_margins();
  return to_twips(height() + frame.top() + frame.bottom());
}

void PageWindow::set_left_twips(double twips) {
  requested_ = QPointF(twips, requested_ ? requested_->y() : to_twips(y()));
  move_outer_to(QPoint(window_pixel(twips), outer_top_left().y()));
}

void PageWindow::set_top_twips(double twips) {
  requested_ = QPointF(requested_ ? requested_->x() : to_twips(x()), twips);
  move_outer_to(QPoint(outer_top_left().x(), window_pixel(twips)));
}

QPoint PageWindow::outer_top_left() const {
  const QMargins frame = frame_margins();
  return geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void PageWindow::move_outer_to(const QPoint& outer) {
  // move() places the client area at its argument plus the frame the widget
  // believes in, which a window manager that never moves the window leaves
  // at none. Placing the client area by the frame known here puts the outer
  // frame where it was asked for, whatever the window manager's gravity.
  const QMargins frame = frame_margins();
  const QPoint believed = geometry().topLeft() - pos();
  move(outer + QPoint(frame.left(), frame.top()) - believed);
}

void PageWindow::set_mouse_pointer(MousePointer pointer) {
  pointer_ = pointer;
  if (pointer == MousePointer::kHourglass) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void PageWindow::set_focus_order(std::initializer_list<QWidget*> order) {
  focus_order_.assign(order);
  for (std::size_t i = 1; i < focus_order_.size(); ++i) {
    QWidget::setTabOrder(focus_order_[i - 1], focus_order_[i]);
  }
}

void PageWindow::focus_first_control() {
  for (QWidget* control : focus_order_) {
    if (control->isVisibleTo(this) && control->isEnabled()) {
      control->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

void PageWindow::moveEvent(QMoveEvent* event) {
  // A window system that frames a window only once it is on screen moves it
  // then; its frame becomes known here.
  note_frame(windowHandle());
  QWidget::moveEvent(event);
  settle_centring();
}

bool PageWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window is mapped, hence framed, by its first Expose.
  if (watched == windowHandle() && event->type() == QEvent::Expose) settle_centring();
  return QWidget::eventFilter(watched, event);
}

void PageWindow::note_centred() {
  centred_with_ = frame_margins();
  centred_at_ = geometry().topLeft();
}

void PageWindow::settle_centring() {
  if (!centred_with_ || !isVisible()) return;
  const QMargins frame = frame_margins();
  if (frame.isNull()) return;  // not framed yet, or no window manager
  const QMargins assumed = *centred_with_;
  // Settled once the frame is known, whatever follows.
  centred_with_.reset();
  note_frame(windowHandle());
  const bool moved_away = geometry().topLeft() != centred_at_;
  if (frame != assumed && !moved_away) {
    center_form(*this);
    centred_with_.reset();  // center_form() noted it anew
  }
}

void PageWindow::closeEvent(QCloseEvent* event) {
  // The window stays as it is; the program ends instead.
  event->ignore();
  wizard_.end_program();
}

void center_form(PageWindow& page) {
  const QSize screen = screen_size_twips();
  const int width = page.outer_width_twips();
  page.set_left_twips((screen.width() - width) / 2.0);
  const int height = page.outer_height_twips();
  page.set_top_twips((screen.height() - height) / 2.0);
  page.note_centred();
}

void page_step(PageWindow& from, PageWindow& to) {
  to.show();
  from.hide();
}

}  // namespace nimbrel::ui
