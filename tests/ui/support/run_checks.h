// Checks shared by the tests of the two run pages.
#ifndef NIMBREL_TESTS_UI_RUN_CHECKS_H_
#define NIMBREL_TESTS_UI_RUN_CHECKS_H_

#include <QString>

class QPushButton;

namespace nimbrel::ui {
class Wizard;
}

namespace nimbrel::ui::pages {
class ScanPage;
}

namespace nimbrel::ui::testing {

inline const QString kIdleTitle = QStringLiteral("Corvanth Technologies' Nimbrel - Status : Idle");
inline const QString kLoadingTitle = QStringLiteral("Corvanth Technologies' Nimbrel - Status : Loading Entries");
inline const QString kWorkingTitle = QStringLiteral("Corvanth Technologies' Nimbrel - Status : Working");
inline const QString kFinishedTitle = QStringLiteral("Corvanth Technologies' Nimbrel - Status : Finished");

// Checks (QCOMPARE/QVERIFY) that `page` is in its idle state: the idle
// title, the default pointer, `run_button` enabled, the percentage and
// "Completed" hidden, the percentage and the count empty, the fill one pixel
// wide.
void check_idle(const pages::ScanPage& page, const QPushButton& run_button);

// Serves the window thread's events until `wizard` has no run going, as
// the event loop would while the run goes on beside it; at most a minute.
// Returns true iff the run has ended (and its end has been shown).
[[nodiscard]] bool run_to_end(Wizard& wizard);

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_RUN_CHECKS_H_
