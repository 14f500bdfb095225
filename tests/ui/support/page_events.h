// Records, in order, every page window that is shown or hidden, as
// "show options" / "hide splash", from construction to destruction.
#ifndef NIMBREL_TESTS_UI_PAGE_EVENTS_H_
#define NIMBREL_TESTS_UI_PAGE_EVENTS_H_

#include <QObject>
#include <QStringList>

class QWidget;

namespace nimbrel::ui::testing {

class PageEventRecorder final : public QObject {
 public:
  PageEventRecorder();
  ~PageEventRecorder() override;

  QStringList events;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Records, in order, every window title that `window` takes from
// construction to destruction.
class TitleRecorder final : public QObject {
 public:
  explicit TitleRecorder(QWidget& window);
  ~TitleRecorder() override;

  QStringList titles;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

// The objectNames of the top-level windows that are visible now, sorted.
QStringList visible_windows();

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_PAGE_EVENTS_H_
