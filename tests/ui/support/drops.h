// Dragging data onto a widget and dropping it there, as the window system
// delivers a drag and drop.
#ifndef NIMBREL_TESTS_UI_DROPS_H_
#define NIMBREL_TESTS_UI_DROPS_H_

#include <QList>
#include <QUrl>
#include <memory>

class QMimeData;
class QWidget;

namespace nimbrel::ui::testing {

struct DropOutcome {
  bool entered = false;  // the drag was accepted when it entered
  bool dropped = false;  // the drop was accepted
};

// Sends `widget` a drag of `data` that enters its middle and, if accepted
// there, is dropped on it; as a file manager offers files: copy or move,
// left button.
DropOutcome drag_and_drop(QWidget& widget, const QMimeData& data);

// Mime data that carries `urls` (text/uri-list).
std::unique_ptr<QMimeData> url_data(const QList<QUrl>& urls);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_DROPS_H_
