/*
 * Finds what a list row's tooltip says by clearing any old tip, then faking a hover at the row's
 * centre.
 */
#include "tooltips.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace nimbrel::ui::testing {

QString tooltip_of_row(QAbstractItemView* list, int row) {
  // A tooltip shown before goes only after a short delay.
  QToolTip::hideText();
  QElapsedTimer waited;
  waited.start();
  while (QToolTip::isVisible() && waited.elapsed() < 5000) QTest::qWait(20);
  // visualRect() is in viewport coordinates, hence the mapping and the event's target.
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  // Handled before sendEvent() returns, so the result can be read at once.
  QCoreApplication::sendEvent(list->viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace nimbrel::ui::testing
