#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QVariant>

#include "controls.h"
#include "page_window.h"

namespace nimbrel::ui {
namespace {

QAccessible::Role role_of(PictureBox::Role role) {
  switch (role) {
    case PictureBox::Role::kProgressBar:
      return QAccessible::ProgressBar;
    case PictureBox::Role::kIndicator:
      return QAccessible::Indicator;
    case PictureBox::Role::kGraphic:
      break;
  }
  return QAccessible::Graphic;
}

// A picture box; one that is a progress display also tells the percentage
// it shows: as its value (0 to 100, through the value interface, with an
// event at every change) and as its value and description texts. The run
// alone changes it: setting the value does nothing, so the Increase and
// Decrease actions that the AT-SPI bridge gives every object with a value
// interface change nothing either.
class PictureBoxInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PictureBoxInterface(PictureBox* box) : QAccessibleWidget(box, role_of(box->role())) {}

  QAccessible::Role role() const override { return role_of(box()->role()); }

  // A progress bar offers no actions of its own (not even taking the
  // focus), and a value.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && is_progress_bar()) return nullptr;
    if (type == QAccessible::ValueInterface) {
      return is_progress_bar() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return box()->progress_value(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100.0; }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return 0.0; }

  QString text(QAccessible::Text kind) const override {
    if (is_progress_bar() && (kind == QAccessible::Value || kind == QAccessible::Description)) {
      return box()->progress_text();
    }
    return QAccessibleWidget::text(kind);
  }

  // A progress bar is one object: its fill is drawing, not a child.
  int childCount() const override { return is_progress_bar() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return is_progress_bar() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return is_progress_bar() ? -1 : QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return is_progress_bar() ? nullptr : QAccessibleWidget::childAt(x, y);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (is_progress_bar()) state.readOnly = true;
    return state;
  }

 private:
  PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
  bool is_progress_bar() const { return box()->role() == PictureBox::Role::kProgressBar; }
};

// Called for each class of an object's chain, most derived first; the first
// answer that is not null wins.
QAccessibleInterface* make_interface(const QString&, QObject* object) {
  if (auto* page = qobject_cast<PageWindow*>(object)) {
    // Its name is the window title, which QAccessibleWidget gives a window.
    return new QAccessibleWidget(page, QAccessible::Window);
  }
  if (auto* box = qobject_cast<PictureBox*>(object)) return new PictureBoxInterface(box);
  if (auto* frame = qobject_cast<QFrame*>(object); frame != nullptr && frame->property(kOptionGroup).toBool()) {
    return new QAccessibleWidget(frame, QAccessible::Grouping);
  }
  return nullptr;
}

}  // namespace

void install_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(make_interface);
    return true;
  }();
  (void)installed;
}

}  // namespace nimbrel::ui
