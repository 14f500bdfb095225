// Checks shared by the tests of the two run pages.
#ifndef NIMBREL_TESTS_UI_RUN_CHECKS_H_
#define NIMBREL_TESTS_UI_RUN_CHECKS_H_

#include <QString>

class QPushButton;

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

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_RUN_CHECKS_H_
