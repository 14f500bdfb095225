// The whole wizard at work, from the introduction page to the results, for
// both tasks; and what the user can do in the middle of a run: go back, try
// to start the other run, and start a second run once the first has ended.
// The event pump runs at every call, so actions posted mid-run run at once.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "fixtures.h"
#include "page_events.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "toolkit.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

}  // namespace

class tst_wizard : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    tmpdir_ = std::make_unique<PrivateTmpdir>();
    wizard_ = std::make_unique<Wizard>(*toolkit_);
    one_ = dir_.write(QStringLiteral("liste \u00e9t\u00e9.txt"),
                      "Anna@X.com, ben@y.org\r\n  \"c,d\"@z.net\r\nANNA@x.COM\r\n");
    two_ = dir_.write(QStringLiteral("zwei.txt"), "ben@y.org\r\nEva@w.de");
    three_ = dir_.write(QStringLiteral("drei.txt"), "eva@w.de\r\nfinn@v.fr\r\n");
  }

  void cleanup() {
    QCOMPARE(toolkit_->endings, 0);
    QCOMPARE(toolkit_->unscripted, 0);
    QVERIFY(!wizard_->run_going());
    QCOMPARE(tmpdir_->work_files(), QStringList());
    wizard_.reset();
    tmpdir_.reset();
    toolkit_.reset();
    QCOMPARE(visible_windows(), QStringList());
  }

  // One list: Next, the task, Select File, Next, Scan, the results, Quit.
  void scan_from_splash_to_results() {
    wizard_->start();
    choose_scan_of(one_);
    click(wizard_->scan_1().cmd_next);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(visible_windows(), QStringList{"results"});
    auto& results = wizard_->results();
    QCOMPARE(totals(), (QStringList{"4", "3", "1"}));
    QCOMPARE(rows(results.List1), (QStringList{"anna@x.com", "ben@y.org", "c,d"}));
    QCOMPARE(rows(results.List2), QStringList{"anna@x.com"});
    QCOMPARE(wizard_->scan_1().windowTitle(), kFinishedTitle);
    QVERIFY(toolkit_->messages.empty());

    toolkit_->yes_no_answers = {true};
    click(results.Command1);
    QCOMPARE(toolkit_->endings, 1);
    toolkit_->endings = 0;
    results.hide();
  }

  // Several lists: Next, the task, Add File three times, Remove File once,
  // Next, Merge, the results.
  void merge_from_splash_to_results() {
    wizard_->start();
    choose_merge_of({one_, three_, two_}, 1);
    click(wizard_->scan_2().cmd_merge);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(visible_windows(), QStringList{"results"});
    auto& results = wizard_->results();
    QCOMPARE(totals(), (QStringList{"6", "4", "2"}));
    QCOMPARE(rows(results.List1), (QStringList{"anna@x.com", "ben@y.org", "c,d", "eva@w.de"}));
    QCOMPARE(rows(results.List2), (QStringList{"anna@x.com", "ben@y.org"}));
    QCOMPARE(wizard_->scan_2().windowTitle(), kFinishedTitle);
    QVERIFY(toolkit_->messages.empty());
    results.hide();
  }

  void back_during_a_run_data() {
    QTest::addColumn<bool>("merge");
    QTest::newRow("scan") << false;
    QTest::newRow("merge") << true;
  }

  // Back in the middle of a run shows the selection page; the run goes on
  // to its end and opens the results beside it.
  void back_during_a_run() {
    QFETCH(bool, merge);
    wizard_->start();
    nimbrel::ui::pages::ScanPage* page = nullptr;
    QPushButton* run = nullptr;
    if (merge) {
      choose_merge_of({one_, two_}, -1);
      page = &wizard_->scan_2();
      run = wizard_->scan_2().cmd_merge;
    } else {
      choose_scan_of(one_);
      page = &wizard_->scan_1();
      run = wizard_->scan_1().cmd_next;
    }
    QStringList shown_mid_run;
    WhenTitle back(*page, QStringLiteral("Working"), [&] {
      click(page->cmd_back);
      shown_mid_run = visible_windows();
    });
    click(run);
    QVERIFY(run_to_end(*wizard_));

    QVERIFY(back.ran());
    QCOMPARE(shown_mid_run, QStringList{merge ? "select_file_2" : "select_file_1"});
    QCOMPARE(visible_windows(), (QStringList{"results", merge ? "select_file_2" : "select_file_1"}));
    QCOMPARE(totals(), merge ? (QStringList{"6", "4", "2"}) : (QStringList{"4", "3", "1"}));
    QCOMPARE(page->windowTitle(), kFinishedTitle);
    wizard_->results().hide();
    (merge ? static_cast<QWidget&>(wizard_->select_file_2()) : wizard_->select_file_1()).hide();
  }

  void one_run_at_a_time_data() {
    QTest::addColumn<bool>("merge_first");
    QTest::newRow("Merge pressed during a scan") << false;
    QTest::newRow("Scan pressed during a merge") << true;
  }

  // The user goes back through the pages in the middle of a run and presses
  // the other run page's button: a message, and nothing starts there.
  void one_run_at_a_time() {
    QFETCH(bool, merge_first);
    wizard_->start();
    nimbrel::ui::pages::ScanPage* first = nullptr;
    nimbrel::ui::pages::ScanPage* other = nullptr;
    QPushButton* first_run = nullptr;
    QPushButton* other_run = nullptr;
    if (merge_first) {
      choose_merge_of({one_, two_}, -1);
      first = &wizard_->scan_2();
      first_run = wizard_->scan_2().cmd_merge;
      other = &wizard_->scan_1();
      other_run = wizard_->scan_1().cmd_next;
    } else {
      choose_scan_of(one_);
      first = &wizard_->scan_1();
      first_run = wizard_->scan_1().cmd_next;
      other = &wizard_->scan_2();
      other_run = wizard_->scan_2().cmd_merge;
    }
    WhenTitle interfere(*first, QStringLiteral("Working"), [&] {
      click(first->cmd_back);
      click(merge_first ? wizard_->select_file_2().cmd_back : wizard_->select_file_1().cmd_back);
      if (merge_first) {
        choose_scan_of(three_, /*from_options=*/true);
      } else {
        choose_merge_of({two_, three_}, -1, /*from_options=*/true);
      }
      click(other_run);
    });
    TitleRecorder other_titles(*other);
    click(first_run);
    QVERIFY(run_to_end(*wizard_));

    QVERIFY(interfere.ran());
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QVERIFY2(message.text.contains(QStringLiteral("wait")), qPrintable(message.text));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(other));
    QCOMPARE(other_titles.titles, QStringList());
    check_idle(*other, *other_run);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(visible_windows(), (QStringList{"results", other->objectName()}));
    QCOMPARE(totals(), merge_first ? (QStringList{"6", "4", "2"}) : (QStringList{"4", "3", "1"}));

    // Once the first run has ended, the other run starts, and the results
    // page shows its outcome.
    click(other_run);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(other->windowTitle(), kFinishedTitle);
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(totals(), merge_first ? (QStringList{"2", "2", "0"}) : (QStringList{"4", "3", "1"}));
    QCOMPARE(rows(wizard_->results().List1), merge_first ? (QStringList{"eva@w.de", "finn@v.fr"})
                                                         : (QStringList{"ben@y.org", "eva@w.de", "finn@v.fr"}));
    wizard_->results().hide();
  }

  // The box that tells of the items set aside opens over results that are
  // already filled: totals, rows, and the lists' drawing on.
  void results_are_filled_before_a_box_about_them() {
    const QString list = dir_.write(QStringLiteral("table.csv"),
                                    "Email Address,First Name\r\nAnna@x.org,Anna\r\nBo Lind,Bo\r\nbo@x.org,B\r\n"
                                    "anna@x.org,A\r\n");
    wizard_->start();
    choose_scan_of(list);
    toolkit_->yes_no_answers = {true};  // read the addresses only
    QStringList seen;
    toolkit_->on_message = [&](const ScriptedToolkit::Message& message) {
      if (message.kind != MessageKind::kInformation) return;
      auto& results = wizard_->results();
      seen << (results.isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden")) << totals()
           << rows(results.List1) << rows(results.List2)
           << (results.List1->updatesEnabled() && results.List2->updatesEnabled() ? QStringLiteral("drawing")
                                                                                   : QStringLiteral("frozen"));
    };
    click(wizard_->scan_1().cmd_next);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(toolkit_->messages.size(), std::size_t{2});
    QVERIFY(toolkit_->messages[1].text.contains(QStringLiteral("set aside")));
    QCOMPARE(seen, (QStringList{"visible", "3", "2", "1", "anna@x.org", "bo@x.org", "anna@x.org", "drawing"}));
    toolkit_->messages.clear();
    wizard_->results().hide();
  }

  // A scan that ends while a box or a file dialog is open: the run goes on
  // beside the window while the user reads the guard's message (Merge
  // pressed on the other page) or picks files (Add File, after Back), and
  // ends with its results raised and active over the pages, the box still
  // open.
  void run_ends_while_a_box_or_a_dialog_is_open_data() {
    QTest::addColumn<bool>("dialog");
    QTest::newRow("the guard's message box") << false;
    QTest::newRow("the open-file dialog of Add File") << true;
  }

  void run_ends_while_a_box_or_a_dialog_is_open() {
    QFETCH(bool, dialog);
    // Long enough that the scan is still sorting when the box opens.
    QByteArray big;
    for (int i = 0; i < 600000; ++i) big += "user" + QByteArray::number(i % 450000) + "@example.com\n";
    const QString list = dir_.write(QStringLiteral("big.txt"), big);
    wizard_->start();
    choose_scan_of(list);
    bool ended_while_open = false;
    bool results_active = false;
    // The user takes their time: the box (or dialog) stays open until the
    // scan has ended.
    auto while_open = [&] {
      ended_while_open = run_to_end(*wizard_);
      results_active = QApplication::activeWindow() == &wizard_->results();
    };
    toolkit_->on_message = [&](const ScriptedToolkit::Message&) { while_open(); };
    toolkit_->on_file_dialog = while_open;
    toolkit_->open_files_answers = {QStringList()};
    WhenTitle working(wizard_->scan_1(), QStringLiteral("Working"), [&] {
      if (dialog) {
        click(wizard_->scan_1().cmd_back);
        click(wizard_->options().optiona[1]);
        wizard_->select_file_1().hide();
        wizard_->select_file_2().show();
        click(wizard_->select_file_2().cmd_add);
      } else {
        wizard_->scan_2().show();
        click(wizard_->scan_2().cmd_merge);
        QVERIFY(run_to_end(*wizard_));
      }
    });
    click(wizard_->scan_1().cmd_next);
    QVERIFY(run_to_end(*wizard_));
    QVERIFY(run_to_end(*wizard_));

    QVERIFY(working.ran());
    QVERIFY(ended_while_open);
    QVERIFY(results_active);
    QVERIFY(wizard_->results().isVisible());
    QCOMPARE(totals(), (QStringList{"600000", "450000", "150000"}));
    QCOMPARE(toolkit_->messages.size(), dialog ? std::size_t{0} : std::size_t{1});
    if (!dialog) {
      QVERIFY2(toolkit_->messages[0].text.contains(QStringLiteral("Please wait until it has finished")),
               qPrintable(toolkit_->messages[0].text));
    }
    toolkit_->messages.clear();
    for (QWidget* page : QApplication::topLevelWidgets()) page->hide();
  }

 private:
  // From splash, or from options when `from_options`, to scan_1 with `path`
  // picked in the open-file dialog.
  void choose_scan_of(const QString& path, bool from_options = false) {
    if (!from_options) click(wizard_->splash().cmd_next);
    auto& options = wizard_->options();
    click(options.optiona[0]);
    click(options.cmd_next);
    auto& choose = wizard_->select_file_1();
    toolkit_->open_file_answers.push_back(path);
    click(choose.cmd_select);
    click(choose.cmd_next);
  }

  // From splash, or from options when `from_options`, to scan_2 with
  // `paths` added in the open-file dialog, then the row `remove` removed
  // (-1: none).
  void choose_merge_of(const QStringList& paths, int remove, bool from_options = false) {
    if (!from_options) click(wizard_->splash().cmd_next);
    auto& options = wizard_->options();
    click(options.optiona[1]);
    click(options.cmd_next);
    auto& choose = wizard_->select_file_2();
    choose.lstFiles->clear();
    for (const QString& path : paths) {
      toolkit_->open_file_answers.push_back(path);
      click(choose.cmd_add);
    }
    if (remove >= 0) {
      choose.lstFiles->item(remove)->setSelected(true);
      click(choose.Command1);
    }
    click(choose.cmd_next);
  }

  QStringList totals() {
    auto& results = wizard_->results();
    return {results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text()};
  }

  FixtureDir dir_;
  QString one_;
  QString two_;
  QString three_;
  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<PrivateTmpdir> tmpdir_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_wizard)
#include "tst_wizard.moc"
