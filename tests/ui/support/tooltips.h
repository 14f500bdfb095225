// What hovering over a list shows, asked for the way Qt asks: a tooltip
// event sent to the list's viewport.
#ifndef NIMBREL_TESTS_UI_TOOLTIPS_H_
#define NIMBREL_TESTS_UI_TOOLTIPS_H_

#include <QString>

class QAbstractItemView;

namespace nimbrel::ui::testing {

// Returns the tooltip that hovering over row `row` of `list` shows; empty
// for none. A tooltip shown before is waited out first (up to 5 s), so that
// an earlier one is never taken for this one.
QString tooltip_of_row(QAbstractItemView* list, int row);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_TOOLTIPS_H_
