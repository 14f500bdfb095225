/*
 * Checks the idle state of a run page, and drives a run to its end by serving events on the
 * calling thread.
 */
#include "run_checks.h"

#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include "pages/scan_page.h"
#include "wizard.h"

namespace nimbrel::ui::testing {

void check_idle(const pages::ScanPage& page, const QPushButton& run_button) {
  QCOMPARE(page.windowTitle(), kIdleTitle);
  QCOMPARE(page.mouse_pointer(), MousePointer::kDefault);
  QVERIFY(run_button.isEnabled());
  // isVisibleTo() leaves aside whether the page itself is shown, so this also works on a hidden
  // page.
  QVERIFY(!page.lbl_completed->isVisibleTo(&page));
  QCOMPARE(page.lbl_completed->text(), QString());
  QVERIFY(!page.Label6->isVisibleTo(&page));
  QCOMPARE(page.Label7->text(), QString());
  QCOMPARE(page.Picture3->width(), 1);
}

bool run_to_end(Wizard& wizard) {
  const QDeadlineTimer deadline(60 * 1000);
  while (wizard.run_going() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  // Asked afresh, so a run that ended in the last pass counts even if the deadline has passed.
  return !wizard.run_going();
}

}  // namespace nimbrel::ui::testing
