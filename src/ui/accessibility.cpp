#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

// A picture box; one that is a progress display also tells its value.
class PictureBoxInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PictureBoxInterface(PictureBox* box) : QAccessibleWidget(box, role_of(box->role())) {}

  QAccessible::Role role() const override { return role_of(box()->role()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && box()->role() == PictureBox::Role::kProgressBar) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return box()->progress_value(); }
  void setCurrentValue(const QVariant&) override {}  // read only: the run sets it
  QVariant maximumValue() const override { return 100.0; }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return 0.01; }

 private:
  PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
};

// Called for each class of an object's chain, most derived first; the first
// answer that is not null wins.
QAccessibleInterface* make_interface(const QString&, QObject* object) {
  if (auto* page = qobject_cast<PageWindow*>(object)) {
    // Its name is the window title, which QAccessibleWidget gives a window.
    return new QAccessibleWidget(page, QAccessible::Window);
  }
  if (auto* box = qobject_cast<PictureBox*>(object)) return new PictureBoxInterface(box);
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
