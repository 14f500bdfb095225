/*
 * Watches windows through event filters that record and then let the event pass. One recorder
 * filters the whole application and picks out page windows; the other filters a single window,
 * which must outlive it, as the destructor still uses the pointer.
 */
#include "page_events.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "page_window.h"

namespace nimbrel::ui::testing {

PageEventRecorder::PageEventRecorder() { QCoreApplication::instance()->installEventFilter(this); }

PageEventRecorder::~PageEventRecorder() { QCoreApplication::instance()->removeEventFilter(this); }

bool PageEventRecorder::eventFilter(QObject* watched, QEvent* event) {
  const bool show = event->type() == QEvent::Show;
  // Spontaneous events come from the window system, as when a user minimizes a window; only shows
  // and hides made by the program count.
  if ((show || event->type() == QEvent::Hide) && !event->spontaneous() && qobject_cast<PageWindow*>(watched)) {
    events << (show ? QStringLiteral("show ") : QStringLiteral("hide ")) + watched->objectName();
  }
  return false;
}

TitleRecorder::TitleRecorder(QWidget& window) : window_(&window) { window.installEventFilter(this); }

TitleRecorder::~TitleRecorder() { window_->removeEventFilter(this); }

bool TitleRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowTitleChange) titles << window_->windowTitle();
  return false;
}

QStringList visible_windows() {
  QStringList names;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) names << window->objectName();
  }
  names.sort();
  return names;
}

}  // namespace nimbrel::ui::testing
