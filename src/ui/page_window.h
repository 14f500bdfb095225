// The window of one wizard page: a top-level window with a fixed client area
// of 8055 x 4650 twips, a title, the application icon, a system menu and a
// close box, no minimise or maximise box, and a taskbar entry of its own.
#ifndef NIMBREL_UI_PAGE_WINDOW_H_
#define NIMBREL_UI_PAGE_WINDOW_H_

#include <QMargins>
#include <QPointF>
#include <QWidget>
#include <initializer_list>
#include <optional>
#include <vector>

#include "twips.h"

namespace nimbrel::ui {

enum class MousePointer { kDefault, kHourglass };

class Wizard;

class PageWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidthTwips = 8055;
  static constexpr int kClientHeightTwips = 4650;

  // `name` becomes the objectName, `title` the window title. Closing the
  // page ends `wizard`'s program.
  PageWindow(Wizard& wizard, const QString& name, const QString& title);

  // Showing a page that has never been shown runs load() first, to its end,
  // while the window is still invisible. Hiding keeps every control as it is.
  void setVisible(bool visible) override;

  // True once load() has run; it runs once per page.
  bool loaded() const noexcept { return loaded_; }

  // The outer size of the window, frame and title bar included, in twips.
  // Before the window system has framed this window, the frame of the page
  // windows already framed stands in for it; before any, there is none.
  int outer_width_twips() const;
  int outer_height_twips() const;

  // Places the outer left (top) edge at `twips` from the screen's edge. The
  // value may end in half a twip; the window system rounds it to a pixel.
  void set_left_twips(double twips);
  void set_top_twips(double twips);

  // The last position asked of set_left_twips()/set_top_twips(), unrounded;
  // empty while neither has been called.
  std::optional<QPointF> requested_position_twips() const { return requested_; }

  // Called by center_form(): the page now stands centred by the frame it
  // knows. A window system that frames the window only when it maps it
  // tells the real frame afterwards; if that differs, the page is centred
  // again by it, once, unless it has been moved away meanwhile.
  void note_centred();

  void set_mouse_pointer(MousePointer pointer);
  MousePointer mouse_pointer() const noexcept { return pointer_; }

  // The controls that take the keyboard focus, in the order the Tab key
  // visits them. On the first show the first visible, enabled one of them
  // has the focus.
  void set_focus_order(std::initializer_list<QWidget*> order);
  const std::vector<QWidget*>& focus_order() const noexcept { return focus_order_; }

 protected:
  // The page's Load handler: runs once, on the first show, before the
  // window becomes visible.
  virtual void load() {}

  // Closing a page (its close box, its system menu, or the window system)
  // ends the program.
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // Watches the window system's window for its mapping (Expose).
  bool eventFilter(QObject* watched, QEvent* event) override;

  Wizard& wizard_;

 private:
  void focus_first_control();
  QMargins frame_margins() const;
  // The outer frame's top-left corner by the frame known here, and placing
  // it there.
  QPoint outer_top_left() const;
  void move_outer_to(const QPoint& outer);
  // Centres the page again if the frame has become known and differs from
  // the one it was centred by.
  void settle_centring();

  bool loaded_ = false;
  MousePointer pointer_ = MousePointer::kDefault;
  std::optional<QPointF> requested_;
  std::vector<QWidget*> focus_order_;
  // While set: the frame that center_form() used, and where it put the page.
  std::optional<QMargins> centred_with_;
  QPoint centred_at_;
};

// Places `page` in the middle of the whole primary screen by its outer size.
// The arithmetic is in twips with exact halves; the position is handed on
// unrounded, and a screen smaller than the page gives a negative position.
void center_form(PageWindow& page);

// Shows `to` (running its Load first if it never ran), then hides `from`.
void page_step(PageWindow& from, PageWindow& to);

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_PAGE_WINDOW_H_
