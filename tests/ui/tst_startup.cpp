// Start-up with lists named on the command line (as a file manager's "Open
// with" passes them): the wizard still opens on the introduction page, with
// the task and the lists chosen ahead, so that Next, Next, Next and the run
// button reach the results. --help, --version and a usage error of the real
// program answer without any display; without one, the program says so.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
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
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

const QString kFileSelected = QStringLiteral("Corvanth Technologies' Nimbrel - File Selected");
const QString kSelectTitle = QStringLiteral("Corvanth Technologies' Nimbrel - Please Select File");

struct Run {
  int exit_code = -1;
  QString out;
  QString err;
};

// Runs the installed-to-be program with `args` and the environment `env`.
Run run_program(const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(NIMBREL_APP), args);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class tst_startup : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    tmpdir_ = std::make_unique<PrivateTmpdir>();
    wizard_ = std::make_unique<Wizard>(*toolkit_);
    a_ = dir_.write(QStringLiteral("a.txt"), "Anna@X.com, ben@y.org\nANNA@x.com\n");
    b_ = dir_.write(QStringLiteral("b \u00e9.txt"), "ben@y.org\ncarl@z.net");
    c_ = dir_.write(QStringLiteral("c.txt"), "dora@w.de\n");
  }

  void cleanup() {
    QCOMPARE(toolkit_->endings, 0);
    QCOMPARE(toolkit_->unscripted, 0);
    QCOMPARE(tmpdir_->work_files(), QStringList());
    wizard_.reset();
    tmpdir_.reset();
    toolkit_.reset();
    QCOMPARE(visible_windows(), QStringList());
  }

  void choices_made_ahead_data() {
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<int>("chosen");  // index of the chosen task; -1: none
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QStringList>("merge_rows");
    QTest::newRow("no list: nothing chosen") << QStringList{} << -1 << QString() << QStringList{};
    QTest::newRow("one list: the one-list task, the list selected")
        << QStringList{QStringLiteral("A")} << 0 << QStringLiteral("A") << QStringList{};
    QTest::newRow("three lists: the merge task, the lists in order")
        << QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")} << 1 << QString()
        << QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")};
  }

  // Nothing but the introduction page shows at start; the choices wait on
  // the pages behind it.
  void choices_made_ahead() {
    QFETCH(QStringList, lists);
    QFETCH(int, chosen);
    QFETCH(QString, text1);
    QFETCH(QStringList, merge_rows);
    wizard_->start(paths(lists));

    QCOMPARE(visible_windows(), QStringList{"splash"});
    QVERIFY(toolkit_->messages.empty());
    click(wizard_->splash().cmd_next);
    auto& options = wizard_->options();
    QCOMPARE(options.optiona[0]->isChecked(), chosen == 0);
    QCOMPARE(options.optiona[1]->isChecked(), chosen == 1);
    if (chosen < 0) return;

    click(options.cmd_next);
    if (chosen == 0) {
      auto& page = wizard_->select_file_1();
      QCOMPARE(visible_windows(), QStringList{"select_file_1"});
      QCOMPARE(page.windowTitle(), kFileSelected);
      QCOMPARE(page.Text1->text(), path(text1));
      QVERIFY(page.Text1->isVisible());
    } else {
      auto& page = wizard_->select_file_2();
      QCOMPARE(visible_windows(), QStringList{"select_file_2"});
      QCOMPARE(page.windowTitle(), kSelectTitle);
      QCOMPARE(rows(page.lstFiles), paths(merge_rows));
    }
  }

  // Next, Next, Next and the run button: the results of the lists given.
  void next_next_next_runs_the_lists_given_data() {
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QStringList>("totals");
    QTest::newRow("one list, scanned") << QStringList{QStringLiteral("A")} << QStringList{"3", "2", "1"};
    QTest::newRow("three lists, merged")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")} << QStringList{"6", "4", "2"};
  }

  void next_next_next_runs_the_lists_given() {
    QFETCH(QStringList, lists);
    QFETCH(QStringList, totals);
    wizard_->start(paths(lists));
    click(wizard_->splash().cmd_next);
    click(wizard_->options().cmd_next);
    if (lists.size() == 1) {
      click(wizard_->select_file_1().cmd_next);
      click(wizard_->scan_1().cmd_next);
      QVERIFY(run_to_end(*wizard_));
    } else {
      click(wizard_->select_file_2().cmd_next);
      click(wizard_->scan_2().cmd_merge);
      QVERIFY(run_to_end(*wizard_));
    }
    QCOMPARE(visible_windows(), QStringList{"results"});
    auto& results = wizard_->results();
    QCOMPARE((QStringList{results.lbl_total[0]->text(), results.lbl_unique[0]->text(),
                          results.lbl_duplicates[0]->text()}),
             totals);
    QVERIFY(toolkit_->messages.empty());
    results.hide();
  }

  // A list that is not there is taken all the same and reported by the
  // page's usual check when the user goes on, not at start.
  void missing_list_is_reported_when_going_on() {
    const QString missing = dir_.file(QStringLiteral("gone.txt"));
    wizard_->start({missing});
    QVERIFY(toolkit_->messages.empty());
    click(wizard_->splash().cmd_next);
    click(wizard_->options().cmd_next);
    QCOMPARE(wizard_->select_file_1().Text1->text(), missing);
    click(wizard_->select_file_1().cmd_next);
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(toolkit_->messages[0].text, QStringLiteral("Please select a filename that exists first"));
    QCOMPARE(visible_windows(), QStringList{"select_file_1"});
    wizard_->select_file_1().hide();
  }

  // The real program: --help and --version print and end before any window
  // system is asked for, and an unknown option is a usage error before it;
  // without a display that can be opened, one line says so and how to get
  // one, instead of Qt's abort.
  void start_without_a_display_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("display");  // DISPLAY; empty: not set
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out_starts");
    QTest::addColumn<QString>("err_starts");
    QTest::newRow("--help") << QStringList{"--help"} << QString() << 0 << "Usage: nimbrel [OPTION]... [LIST]...\n"
                            << QString();
    QTest::newRow("-h after a list") << QStringList{"a.txt", "-h"} << QString() << 0
                                     << "Usage: nimbrel [OPTION]... [LIST]...\n" << QString();
    QTest::newRow("--version") << QStringList{"--version"} << QString() << 0 << "nimbrel " NIMBREL_VERSION "\n" NIMBREL_COPYRIGHT "\n"
                               << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus", "a.txt"} << QString() << 2 << QString()
                                    << "nimbrel: unknown option '--bogus'\n";
    QTest::newRow("unknown option after one of Qt's")
        << QStringList{"-style", "fusion", "a.txt", "-x"} << QString() << 2 << QString()
        << "nimbrel: unknown option '-x'\n";
    QTest::newRow("no display") << QStringList{} << QString() << 1 << QString()
                                << "nimbrel: no display to open (DISPLAY is not set): start it from a desktop "
                                   "session, or without one as 'xvfb-run -a nimbrel'\n";
    QTest::newRow("a display that is not there")
        << QStringList{"a.txt"} << ":4093" << 1 << QString()
        << "nimbrel: cannot open the display ':4093': start it from a desktop session, or without one as "
           "'xvfb-run -a nimbrel'\n";
  }

  void start_without_a_display() {
    QFETCH(QStringList, args);
    QFETCH(QString, display);
    QFETCH(int, exit_code);
    QFETCH(QString, out_starts);
    QFETCH(QString, err_starts);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    const Run run = run_program(args, env);
    QCOMPARE(run.exit_code, exit_code);
    QVERIFY2(run.out.startsWith(out_starts), qPrintable(run.out));
    // Nothing but the line: no notes of Qt's before it.
    QCOMPARE(run.err.left(err_starts.size()), err_starts);
    if (exit_code == 1) QCOMPARE(run.err, err_starts);
    if (out_starts.isEmpty()) QCOMPARE(run.out, QString());
    if (err_starts.isEmpty()) QCOMPARE(run.err, QString());
  }

 private:
  // The fixture path for a letter of the table.
  QString path(const QString& letter) const {
    if (letter == QStringLiteral("A")) return a_;
    if (letter == QStringLiteral("B")) return b_;
    if (letter == QStringLiteral("C")) return c_;
    return letter;
  }
  QStringList paths(const QStringList& letters) const {
    QStringList out;
    for (const QString& letter : letters) out << path(letter);
    return out;
  }

  FixtureDir dir_;
  QString a_;
  QString b_;
  QString c_;
  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<PrivateTmpdir> tmpdir_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
