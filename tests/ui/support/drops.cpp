/*
 * Plays a drag and drop by sending the widget two made-up events directly, first the enter and
 * then, only if that was accepted, the drop; a refused drag leaves both flags false.
 */
#include "drops.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace nimbrel::ui::testing {

DropOutcome drag_and_drop(QWidget& widget, const QMimeData& data) {
  const QPoint middle = widget.rect().center();
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  DropOutcome outcome;
  QDragEnterEvent enter(middle, actions, &data, Qt::LeftButton, Qt::NoModifier);
  // Starting from ignored, isAccepted() afterwards is true only if something accepted the event
  // while it was delivered.
  enter.ignore();
  QCoreApplication::sendEvent(&widget, &enter);
  outcome.entered = enter.isAccepted();
  if (!outcome.entered) return outcome;
  QDropEvent drop(QPointF(middle), actions, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(&widget, &drop);
  outcome.dropped = drop.isAccepted();
  return outcome;
}

std::unique_ptr<QMimeData> url_data(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

}  // namespace nimbrel::ui::testing
