// What every page test repeats: a scripted toolkit and a wizard made before
// each test and destroyed after it, and the checks of a page against its
// layout table (each control, no control beyond the table, Tab's order).
#ifndef NIMBREL_TESTS_UI_PAGE_FIXTURE_H_
#define NIMBREL_TESTS_UI_PAGE_FIXTURE_H_

#include <QObject>
#include <QStringList>
#include <memory>
#include <span>

#include "control_table.h"
#include "scripted_toolkit.h"
#include "wizard.h"

class QWidget;

namespace nimbrel::ui::testing {

// The base of a page test: init() calls make_wizard(), cleanup() calls
// destroy_wizard() after its own checks.
class PageTestFixture : public QObject {
 protected:
  // Makes the scripted toolkit, then the wizard.
  void make_wizard();
  // Destroys the wizard, then the toolkit, and checks that no window is
  // left visible and that every message shown ends with a full stop or a
  // question mark, but the pages' own texts kept as written (QCOMPARE).
  void destroy_wizard();

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

// Checks that page's controls are those of rows and the names in `extra`,
// and no others.
void check_no_control_beyond(const QWidget& page, std::span<const ControlRow> rows, const QStringList& extra = {});

// Checks that Tab visits `order` from its first name on, and that the
// first name holds the focus.
void check_tab_order_and_first_focus(const QWidget& page, const QStringList& order);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_PAGE_FIXTURE_H_
