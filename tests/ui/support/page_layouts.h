// The layout of every wizard page as first shown, in one table: each
// control (see ControlRow), the named children that are not controls, and
// the order in which Tab visits the controls from the first focus. The
// layout test checks every page of kWizardPages against it.
#ifndef NIMBREL_TESTS_UI_PAGE_LAYOUTS_H_
#define NIMBREL_TESTS_UI_PAGE_LAYOUTS_H_

#include <QString>
#include <QStringList>
#include <vector>

#include "control_table.h"

namespace nimbrel::ui::testing {

struct PageLayout {
  const char* page;                 // as kWizardPages names it
  std::vector<ControlRow> controls;
  QStringList not_controls;         // named children that are no controls (menus)
  QStringList tab_order;            // from the control that has the focus first
};

// The layouts, in the order of kWizardPages.
const std::vector<PageLayout>& page_layouts();

// The layout of page `name`; a page without one ends the test program.
const PageLayout& page_layout(const QString& name);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_PAGE_LAYOUTS_H_
