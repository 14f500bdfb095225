// The scan_2 page: as first shown (as scan_1, with Merge in the place of
// Next and its own instruction and focus order), what only its progress
// display does (the locale's decimal separator, the largest totals), the
// merge run step by step, and a list, temporary folder or work file that
// cannot be used stopping the run. The progress cases it shares with
// scan_1 are in tst_progress_display.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "fixtures.h"
#include "nimbrel/text.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/results.h"
#include "pages/scan_2.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::MousePointer;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_scan_2 : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    tmpdir_ = std::make_unique<PrivateTmpdir>();
    make_wizard();
    page().show();
  }

  void cleanup() {
    QCOMPARE(toolkit_->endings, 0);
    QVERIFY(!wizard_->run_going());
    QCOMPARE(tmpdir_->work_files(), QStringList());
    tmpdir_.reset();
    destroy_wizard();
  }

  void decimal_separator_of_the_locale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("German: comma") << QLocale(QLocale::German, QLocale::Germany) << "37,5 %";
    QTest::newRow("English: point") << QLocale(QLocale::English, QLocale::UnitedStates) << "37.5 %";
  }

  void decimal_separator_of_the_locale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    const QLocale before;
    QLocale::setDefault(locale);
    page().show_progress(3, 8);
    QLocale::setDefault(before);
    QCOMPARE(page().lbl_completed->text(), text);
  }

  // The page works out by arithmetic where the next change begins; on the
  // largest totals rounding puts that a little off. Runs of consecutive
  // reports across changes of the bar, the text, or both must still each
  // leave exactly their own width and text.
  void every_report_of_a_huge_total_is_shown() {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    constexpr std::int64_t kTotals[] = {2147483647, 2147483646, 1000000007};
    for (const std::int64_t total : kTotals) {
      // Around a hundredth of a percent, a pixel and a half of the whole,
      // a pixel change that is also a text change (1/185 is a whole number
      // of hundredths only at multiples of 37), and the end.
      const std::int64_t centres[] = {total / 10000, total / 185, 37 * total / 185, total / 2, total - 150};
      for (const std::int64_t centre : centres) {
        const std::int64_t from = std::max<std::int64_t>(1, centre - 150);
        const std::int64_t to = std::min(total, centre + 150);
        for (std::int64_t position = from; position <= to; ++position) {
          const auto at = static_cast<std::int32_t>(position);
          page().show_progress(at, static_cast<std::int32_t>(total));
          const double f = static_cast<double>(position) / static_cast<double>(total);
          const QString text =
              QString::fromStdString(nimbrel::general_number_text(nimbrel::round_half_even_2(f * 100), ".")) +
              QStringLiteral(" %");
          QCOMPARE(page().Picture3->width(), static_cast<int>(185 * f));
          QCOMPARE(page().lbl_completed->text(), text);
        }
      }
    }
  }

  // Status titles, pointer, button, work file and labels from the press of
  // Merge to the results.
  void merge_run() {
    FixtureDir dir;
    choose({dir.write(QStringLiteral("a.txt"), "Anna@x.com\r\nben@y.org\r\n"),
            dir.write(QStringLiteral("b.txt"), "ANNA@X.COM")});

    // What the page shows as each phase begins.
    struct Seen {
      MousePointer pointer;
      bool merge_enabled;
      bool completed_shown;
      QString count;
    };
    std::vector<Seen> seen;
    auto look = [&] {
      seen.push_back({page().mouse_pointer(), page().cmd_merge->isEnabled(),
                      page().Label6->isVisible() && page().lbl_completed->isVisible(), page().Label7->text()});
    };
    WhenTitle loading(page(), QStringLiteral("Loading Entries"), look);
    WhenTitle working(page(), QStringLiteral("Working"), look);
    TitleRecorder titles(page());
    PageEventRecorder pages;

    QTest::mouseClick(page().cmd_merge, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    // The loading title stands through the copying and the loading.
    QCOMPARE(titles.titles, (QStringList{kLoadingTitle, kWorkingTitle, kFinishedTitle}));
    QVERIFY(loading.ran() && working.ran());
    QCOMPARE(seen[0].pointer, MousePointer::kHourglass);
    QVERIFY(!seen[0].merge_enabled);
    QVERIFY(seen[0].completed_shown);
    QCOMPARE(seen[0].count, QString());
    QCOMPARE(seen[1].pointer, MousePointer::kHourglass);
    QCOMPARE(seen[1].count, QStringLiteral("of 3 addresses"));

    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    QVERIFY(!page().cmd_merge->isEnabled());
    QCOMPARE(page().Label7->text(), QStringLiteral("of 3 addresses"));
    QCOMPARE(page().lbl_completed->text(), QStringLiteral("100 %"));
    QCOMPARE(page().Picture3->width(), 185);
    QCOMPARE(tmpdir_->work_files(), QStringList());
    QCOMPARE(pages.events, (QStringList{"hide scan_2", "show results"}));
    QCOMPARE(visible_windows(), QStringList{"results"});
    auto& results = wizard_->results();
    QCOMPARE(results.lbl_total[0]->text(), QStringLiteral("3"));
    QCOMPARE(results.lbl_unique[0]->text(), QStringLiteral("2"));
    QCOMPARE(results.lbl_duplicates[0]->text(), QStringLiteral("1"));
    QVERIFY(toolkit_->messages.empty());
    results.hide();
  }

  // A list, temporary folder or work file that cannot be used stops the run
  // before classification with a message naming the file and the reason;
  // the work file is gone, the page is idle again, the results are not
  // shown, and a merge of usable lists then works.
  void failure_stops_the_run_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("second list missing") << "missing"
                                         << "No such file or directory";
    QTest::newRow("second list is a folder") << "folder"
                                             << "is a folder";
    QTest::newRow("temporary folder missing") << "no tmp"
                                              << "No such file or directory";
    QTest::newRow("temporary folder full") << "full"
                                           << "is full.\n\nFree some space there, or start Nimbrel with TMPDIR set";
  }

  void failure_stops_the_run() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    FixtureDir dir;
    const QString first = dir.write(QStringLiteral("first.txt"), QByteArray(100000, 'a') + "\n");
    QString second = dir.write(QStringLiteral("second.txt"), "b@x.com\n");
    QString named = second;  // what the message must name
    std::unique_ptr<nimbrel::testing::ScopedTmpfs> tmpfs;
    if (kind == QLatin1String("missing")) {
      QFile::remove(second);
    } else if (kind == QLatin1String("folder")) {
      second = dir.file(QStringLiteral("folder"));
      named = second;
      QVERIFY(QDir().mkdir(second));
    } else if (kind == QLatin1String("no tmp")) {
      named = dir.file(QStringLiteral("nowhere"));
      tmpdir_->point_at(named);
    } else {
      named = dir.file(QStringLiteral("small"));
      tmpfs = mount_tmpfs(named, "size=16k");
      if (!tmpfs->mounted()) QSKIP("cannot mount a small tmpfs here");
      tmpdir_->point_at(named);
    }
    choose({first, second});

    QTest::mouseClick(page().cmd_merge, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QVERIFY2(message.text.contains(named), qPrintable(message.text));
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    check_idle(page(), *page().cmd_merge);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(visible_windows(), QStringList{"scan_2"});
    QVERIFY(!wizard_->results().loaded());
    if (tmpfs) QCOMPARE(QDir(named).entryList(QDir::Files | QDir::Hidden), QStringList());
    tmpfs.reset();

    tmpdir_->point_at(tmpdir_->path());
    choose({first, dir.write(QStringLiteral("third.txt"), "c@x.com\n")});
    QTest::mouseClick(page().cmd_merge, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(wizard_->results().lbl_total[0]->text(), QStringLiteral("2"));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    wizard_->results().hide();
  }

  // A table merged with a list of items: the page names the first list that
  // the addresses-only reading reads otherwise; on Yes each list is read by
  // its own rules.
  void table_merged_with_a_plain_list() {
    FixtureDir dir;
    const QString plain = dir.write(QStringLiteral("plain.txt"), "Bo <BO@example.org>\ncarl@example.org\n");
    const QString table = dir.write(QStringLiteral("people.csv"), "Name,E-mail\nAnna,anna@example.org\nBo,bo@example.org\n");
    choose({plain, table});
    toolkit_->yes_no_answers = {true};
    QTest::mouseClick(page().cmd_merge, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(toolkit_->messages.front().kind, MessageKind::kYesNo);
    QVERIFY2(toolkit_->messages.front().text.startsWith(QStringLiteral(
                 "The list \"plain.txt\" holds items that are not bare addresses, such as line 1:\nBo "
                 "<BO@example.org>")),
             qPrintable(toolkit_->messages.front().text));
    auto& results = wizard_->results();
    QCOMPARE(
        (QStringList{results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text()}),
        (QStringList{"4", "3", "1"}));
    results.hide();
  }

 private:
  nimbrel::ui::pages::scan_2& page() { return wizard_->scan_2(); }

  // Puts the paths into merge_files, as an accepted Next of select_file_2 does.
  void choose(const QStringList& paths) {
    auto& files = wizard_->store().merge_files;
    files.clear();
    for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
  }

  std::unique_ptr<PrivateTmpdir> tmpdir_;
};

QTEST_MAIN(tst_scan_2)
#include "tst_scan_2.moc"
