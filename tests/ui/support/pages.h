// Reaching the pages of a wizard by their names, as the tables name them.
#ifndef NIMBREL_TESTS_UI_PAGES_H_
#define NIMBREL_TESTS_UI_PAGES_H_

#include <QString>

namespace nimbrel::ui {
class PageWindow;
class Wizard;
}  // namespace nimbrel::ui

namespace nimbrel::ui::testing {

// The seven wizard pages in flow order.
inline constexpr const char* kWizardPages[] = {"splash", "options", "select_file_1", "select_file_2",
                                               "scan_1", "scan_2",  "results"};

// Returns wizard's page `name` (one of kWizardPages), creating it on first use.
PageWindow& page_named(Wizard& wizard, const QString& name);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_PAGES_H_
