// The scan_1 page: as first shown (instruction, the empty progress bar, the
// hidden percentage and "Completed", the empty count, Back and Scan), the
// scan run step by step, and a list that cannot be read stopping the run.
// Its progress display is tested with scan_2's in tst_progress_display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "fixtures.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/select_file_1.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::MousePointer;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

// A workbook saved by LibreOffice, and the question asked before reading it.
QByteArray workbook() {
  QFile file(QStringLiteral(NIMBREL_SHEET_FIXTURES "/libreoffice.xlsx"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
const QString kSheetQuestion = QStringLiteral(
    "This list is a spreadsheet, a table with the column \"Email\" of the sheet \"Members\". Read the addresses in "
    "that column?\n\nA spreadsheet is read by its address columns only: No reads nothing.");

}  // namespace

class tst_scan_1 : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
    page().show();
  }

  void cleanup() {
    QCOMPARE(toolkit_->endings, 0);
    QVERIFY(!wizard_->run_going());
    destroy_wizard();
  }

  void fill_sits_inside_the_track() { QCOMPARE(page().Picture3->parentWidget(), page().Picture2); }

  // Status titles, pointer, button and labels from the press of Scan to the
  // results, for lists of 3, 1 and 0 entries.
  void scan_run_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("count");       // Label7 at the end
    QTest::addColumn<QString>("percent");     // lbl_completed at the end
    QTest::addColumn<int>("width");           // Picture3 at the end
    QTest::addColumn<QStringList>("totals");  // read, unique, duplicates on results
    QTest::newRow("Alpha, alpha, BETA,alpha") << QByteArray("Alpha\r\nalpha\r\nBETA,alpha\r\n") << "of 4 addresses"
                                              << "100 %" << 185 << QStringList{"4", "2", "2"};
    QTest::newRow("one entry") << QByteArray("only@x.com") << "of 1 addresses"
                               << "100 %" << 185 << QStringList{"1", "1", "0"};
    // The single report (0, 0) changes nothing: the fill keeps its design width.
    QTest::newRow("empty list") << QByteArray() << "of 0 addresses"
                                << "" << 1 << QStringList{"0", "0", "0"};
  }

  void scan_run() {
    QFETCH(QByteArray, list);
    QFETCH(QString, count);
    QFETCH(QString, percent);
    QFETCH(int, width);
    QFETCH(QStringList, totals);
    FixtureDir dir;
    wizard_->store().selected_file = QFile::encodeName(dir.write(QStringLiteral("list.txt"), list)).toStdString();

    // What the page shows at the first event pass of each phase.
    struct Seen {
      MousePointer pointer;
      bool scan_enabled;
      bool completed_shown;
      QString count;
      QString percent;
    };
    std::vector<Seen> seen;
    auto look = [&] {
      seen.push_back({page().mouse_pointer(), page().cmd_next->isEnabled(),
                      page().Label6->isVisible() && page().lbl_completed->isVisible(), page().Label7->text(),
                      page().lbl_completed->text()});
    };
    WhenTitle loading(page(), QStringLiteral("Loading Entries"), look);
    WhenTitle working(page(), QStringLiteral("Working"), look);
    TitleRecorder titles(page());
    PageEventRecorder pages;

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(titles.titles, (QStringList{kLoadingTitle, kWorkingTitle, kFinishedTitle}));
    if (!list.isEmpty()) {  // an empty list gives no event pass while loading
      QVERIFY(loading.ran());
      QCOMPARE(seen.front().pointer, MousePointer::kHourglass);
      QVERIFY(!seen.front().scan_enabled);
      QVERIFY(seen.front().completed_shown);
      QCOMPARE(seen.front().count, QString());
      QCOMPARE(seen.front().percent, QString());  // the bar stands still until classification
    }
    QVERIFY(working.ran());
    QCOMPARE(seen.back().pointer, MousePointer::kHourglass);
    QCOMPARE(seen.back().count, count);

    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    QVERIFY(!page().cmd_next->isEnabled());
    QCOMPARE(page().Label7->text(), count);
    QCOMPARE(page().lbl_completed->text(), percent);
    QCOMPARE(page().Picture3->width(), width);
    // Hide, then show the results.
    QCOMPARE(pages.events, (QStringList{"hide scan_1", "show results"}));
    QCOMPARE(visible_windows(), QStringList{"results"});
    auto& results = wizard_->results();
    QCOMPARE(
        (QStringList{results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text()}),
        totals);
    QVERIFY(toolkit_->messages.empty());
    results.hide();
  }

  // The button is disabled for the whole run: pressing it starts nothing.
  void pressing_scan_during_the_run_starts_nothing() {
    FixtureDir dir;
    wizard_->store().selected_file =
        QFile::encodeName(dir.write(QStringLiteral("list.txt"), "a\nb\na\n")).toStdString();
    TitleRecorder titles(page());
    WhenTitle working(page(), QStringLiteral("Working"),
                      [this] { QTest::mouseClick(page().cmd_next, Qt::LeftButton); });
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QVERIFY(working.ran());
    QCOMPARE(titles.titles, (QStringList{kLoadingTitle, kWorkingTitle, kFinishedTitle}));
    QVERIFY(toolkit_->messages.empty());
    QVERIFY(wizard_->results().outcome() != nullptr);
    QCOMPARE(wizard_->results().outcome()->lists.unique_count, 2);
    wizard_->results().hide();
  }

  // A list that cannot be read stops the run before classification with a
  // message naming it and the reason; the page is idle again, the results
  // are not shown, and going back to choose a readable list works.
  void unreadable_list_stops_the_run_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("removed after it was chosen") << "missing"
                                                 << "No such file or directory";
    QTest::newRow("a folder") << "folder"
                              << "is a folder";
    QTest::newRow("UTF-16 text") << "utf16"
                                 << "UTF-16";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
  }

  void unreadable_list_stops_the_run() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    FixtureDir dir;
    const QString path = dir.write(QStringLiteral("list.txt"), "a\nb\n");
    QFile::remove(path);
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
    if (kind == QLatin1String("utf16"))
      dir.write(QStringLiteral("list.txt"), QByteArray("\xff\xfe"
                                                       "a\0\n\0",
                                                       6));
    if (kind == QLatin1String("unreadable")) {
      dir.write(QStringLiteral("list.txt"), "a\n");
      QFile::setPermissions(path, QFileDevice::WriteOwner);
      QFile probe(path);
      if (probe.open(QIODevice::ReadOnly)) QSKIP("this user reads files whatever their permissions (root)");
    }
    wizard_->store().selected_file = QFile::encodeName(path).toStdString();

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&page()));
    QVERIFY2(message.text.contains(path), qPrintable(message.text));
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    check_idle(page(), *page().cmd_next);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(visible_windows(), QStringList{"scan_1"});
    QVERIFY(!wizard_->results().loaded());

    // The user goes back, chooses a readable list and scans it.
    const QString good = dir.write(QStringLiteral("good.txt"), "x@y.com\nX@Y.COM\n");
    toolkit_->open_file_answers = {good};
    QTest::mouseClick(page().cmd_back, Qt::LeftButton);
    auto& choose = wizard_->select_file_1();
    QTest::mouseClick(choose.cmd_select, Qt::LeftButton);
    QTest::mouseClick(choose.cmd_next, Qt::LeftButton);
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(visible_windows(), QStringList{"results"});
    QCOMPARE(wizard_->results().lbl_total[0]->text(), QStringLiteral("2"));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    wizard_->results().hide();
  }

  // A list that looks like a table with an address column, or like a list
  // of "Name <address>" items, makes the page ask before reading. Yes reads
  // the addresses only (and tells how many items were set aside); No reads
  // by the classic rules exactly as before. A plain list asks nothing.
  void addresses_question_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");    // empty: none asked
    QTest::addColumn<QStringList>("totals");  // read, unique, duplicates on results
    QTest::addColumn<QStringList>("unique");
    QTest::addColumn<QString>("set_aside");   // the information box after the run; empty: none
    const QByteArray table("Email Address,First Name\r\nAnna@example.org,Anna\r\nBo Lind,Bo\r\nanna@example.org,A\r\n");
    const QString table_question(
        "This list looks like a table with the column \"Email Address\". Read only the addresses in that column?");
    QTest::newRow("table, Yes") << table << true << table_question << QStringList{"2", "1", "1"}
                                << QStringList{"anna@example.org"}
                                << "1 item held no address and was set aside: they are not among the addresses "
                                   "read.\n\nTo look at them, press '1 item set aside...'; to keep them, press "
                                   "'Save...' and choose 'Items set aside...'.";
    QTest::newRow("table, No") << table << false << table_question << QStringList{"8", "7", "1"}
                               << QStringList{"email address", "first name", "anna@example.org", "anna", "bo lind",
                                              "bo", "a"}
                               << QString();
    const QByteArray named("\"Anna Berg\" <anna@example.org>\nBo <bo@example.org>\nanna@example.org\nCarl <c@d>\n");
    const QString named_question(
        "This list holds items that are not bare addresses, such as line 1:\n\"Anna Berg\" <anna@example.org>\n\n"
        "Read only the addresses in it?");
    QTest::newRow("named items, Yes") << named << true << named_question << QStringList{"4", "3", "1"}
                                      << QStringList{"anna@example.org", "bo@example.org", "c@d"} << QString();
    QTest::newRow("named items, No") << named << false << named_question << QStringList{"4", "4", "0"}
                                     << QStringList{"anna berg", "bo <bo@example.org>", "anna@example.org",
                                                    "carl <c@d>"}
                                     << QString();
    // One "Name <address>" item after many bare ones is enough to ask.
    QByteArray late;
    QStringList late_unique;
    for (int i = 1; i <= 24; ++i) {
      late += "user" + QByteArray::number(i) + "@x.example\n";
      late_unique << QStringLiteral("user%1@x.example").arg(i);
    }
    late += "carl jensen <carl@x.example>\ncarl@x.example\n";
    const QString late_question(
        "This list holds items that are not bare addresses, such as line 25:\ncarl jensen <carl@x.example>\n\n"
        "Read only the addresses in it?");
    QTest::newRow("one named item at line 25, Yes")
        << late << true << late_question << QStringList{"26", "25", "1"} << (late_unique + QStringList{"carl@x.example"})
        << QString();
    QTest::newRow("one named item at line 25, No")
        << late << false << late_question << QStringList{"26", "26", "0"}
        << (late_unique + QStringList{"carl jensen <carl@x.example>", "carl@x.example"}) << QString();
    // Mail is found by its content, whatever its name.
    const QByteArray mail(
        "From alice@example.org Thu Dec 17 10:00:00 2026\nFrom: Alice <alice@example.org>\nTo: Bob <bob@example.org>\n"
        "Message-ID: <1@example.org>\n\nHi, write to body@example.org\n\n"
        "From bob@example.org Thu Dec 17 11:00:00 2026\nFrom: bob@example.org\nCc: \"Berg, Anna\" <ALICE@example.org>\n\n");
    const QString mail_question(
        "This list holds mail messages: the From, To and Cc headers. Read only the e-mail addresses in them?");
    QTest::newRow("mbox, Yes") << mail << true << mail_question << QStringList{"4", "2", "2"}
                               << QStringList{"alice@example.org", "bob@example.org"} << QString();
    // A spreadsheet (whatever its name) names its sheet (No: see
    // spreadsheet_not_read()).
    QTest::newRow("spreadsheet, Yes") << workbook() << true << kSheetQuestion << QStringList{"4", "3", "1"}
                                      << QStringList{"ann@example.org", "bo@example.org", "dee@example.org"}
                                      << QString();
    QTest::newRow("plain list: no question") << QByteArray("a@b\nA@B\n") << true << QString()
                                             << QStringList{"2", "1", "1"} << QStringList{"a@b"} << QString();
  }

  void addresses_question() {
    QFETCH(QByteArray, list);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, unique);
    QFETCH(QString, set_aside);
    FixtureDir dir;
    wizard_->store().selected_file = QFile::encodeName(dir.write(QStringLiteral("list.txt"), list)).toStdString();
    toolkit_->yes_no_answers = {answer};
    // The question comes before any reading: the page is still idle-titled.
    TitleRecorder titles(page());

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    std::vector<ScriptedToolkit::Message> expected;
    if (!question.isEmpty()) expected.push_back({MessageKind::kYesNo, question, QStringLiteral("Nimbrel"), &page()});
    if (!set_aside.isEmpty()) {
      expected.push_back({MessageKind::kInformation, set_aside, QStringLiteral("Nimbrel"), &wizard_->results()});
    }
    QCOMPARE(toolkit_->messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(toolkit_->messages[i].kind, expected[i].kind);
      QCOMPARE(toolkit_->messages[i].text, expected[i].text);
      QCOMPARE(toolkit_->messages[i].title, expected[i].title);
      QCOMPARE(toolkit_->messages[i].owner.data(), expected[i].owner.data());
    }
    QCOMPARE(titles.titles, (QStringList{kLoadingTitle, kWorkingTitle, kFinishedTitle}));
    auto& results = wizard_->results();
    QCOMPARE(
        (QStringList{results.lbl_total[0]->text(), results.lbl_unique[0]->text(), results.lbl_duplicates[0]->text()}),
        totals);
    QStringList shown;
    for (int i = 0; i < results.List1->count(); ++i) shown << results.List1->row_text(i);
    QCOMPARE(shown, unique);
    QCOMPARE(results.act_save_set_aside->isEnabled(), !set_aside.isEmpty());
    // The count stays on the page, and its button shows the items there.
    QCOMPARE(results.cmd_set_aside->isVisible(), !set_aside.isEmpty());
    if (!set_aside.isEmpty()) {
      QCOMPARE(results.cmd_set_aside->text(), QStringLiteral("1 item set aside..."));
      QTest::mouseClick(results.cmd_set_aside, Qt::LeftButton);
      QVERIFY(results.set_aside_window->isVisible());
      QCOMPARE(results.lst_set_aside->count(), 1);
      QCOMPARE(results.lst_set_aside->item(0)->text(), dir.file(QStringLiteral("list.txt")) + ":3: Bo Lind");
      results.set_aside_window->close();
    }
    if (!set_aside.isEmpty()) {
      // Items set aside... saves them with their list and line.
      const QString target = dir.file(QStringLiteral("aside.txt"));
      toolkit_->save_file_answers = {target};
      results.act_save_set_aside->trigger();
      QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{1});
      QFile saved(target);
      QVERIFY(saved.open(QIODevice::ReadOnly));
      QCOMPARE(saved.readAll(), QFile::encodeName(dir.file(QStringLiteral("list.txt"))) + ":3: Bo Lind\n");
    }
    results.hide();
  }

  // Remarks on a list that did not stop its reading are told over the
  // results once the run has finished, each as a sentence of its own.
  void remarks_on_the_list_are_told_after_the_run() {
    FixtureDir dir;
    const QString list = dir.write(QStringLiteral("list.vcf"), "BEGIN:VCARD\nFN:Anna\nEMAIL:anna@example.org\n");
    wizard_->store().selected_file = QFile::encodeName(list).toStdString();
    toolkit_->yes_no_answers = {true};
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    QCOMPARE(toolkit_->messages.size(), std::size_t{2});
    QCOMPARE(toolkit_->messages[1].owner.data(), &wizard_->results());
    QCOMPARE(toolkit_->messages[1].text,
             QStringLiteral("The lists were read, with these remarks:\n\n") + list +
                 QStringLiteral(":1: this card has no END:VCARD; it runs to the end of the list."));
    QCOMPARE(wizard_->results().lbl_total[0]->text(), QStringLiteral("1"));
    wizard_->results().hide();
  }

  // A spreadsheet's bytes are never read as items: No to its question
  // starts no run, and leaves the page as it was.
  void spreadsheet_not_read() {
    FixtureDir dir;
    wizard_->store().selected_file = QFile::encodeName(dir.write(QStringLiteral("list.txt"), workbook())).toStdString();
    toolkit_->yes_no_answers = {false};
    TitleRecorder titles(page());

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(!wizard_->run_going());
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(toolkit_->messages[0].text, kSheetQuestion);
    QVERIFY(titles.titles.isEmpty());
    QVERIFY(page().isVisible());
    QVERIFY(page().cmd_next->isEnabled());
    QVERIFY(!wizard_->results().isVisible());
  }

  // After an addresses-only run over a table, vCard or LDIF file, Save...
  // also offers the whole records: each saved with the list's own bytes, the
  // header line first; the lists on the page still show addresses. A plain
  // list, or a table read the classic way, offers no rows.
  void rows_are_offered_after_an_addresses_only_run_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("answer");         // to the question whether to read addresses only
    QTest::addColumn<QByteArray>("unique");   // the unique rows saved; empty: no rows offered
    QTest::addColumn<QByteArray>("duplicates");
    const QByteArray table("\xEF\xBB\xBF" "Email Address;Name\r\nAnna@example.org;\"Berg, Anna\"\r\n"
                           "bo@example.org;Bo\r\n;nobody\r\nanna@example.org;A. Berg\r\n");
    QTest::newRow("table, Yes") << "export.csv" << table << true
                                << QByteArray("\xEF\xBB\xBF" "Email Address;Name\r\nAnna@example.org;\"Berg, Anna\"\r\n"
                                              "bo@example.org;Bo\r\n")
                                << QByteArray("\xEF\xBB\xBF" "Email Address;Name\r\nanna@example.org;A. Berg\r\n");
    QTest::newRow("table, No") << "export.csv" << table << false << QByteArray() << QByteArray();
    QTest::newRow("vCard") << "contacts.vcf"
                           << QByteArray("BEGIN:VCARD\nFN:Anna\nEMAIL:anna@example.org\nEND:VCARD\n"
                                         "BEGIN:VCARD\nFN:Anna B\nEMAIL:ANNA@example.org\nEND:VCARD\n")
                           << true << QByteArray("BEGIN:VCARD\nFN:Anna\nEMAIL:anna@example.org\nEND:VCARD\n")
                           << QByteArray("BEGIN:VCARD\nFN:Anna B\nEMAIL:ANNA@example.org\nEND:VCARD\n");
    QTest::newRow("named items, Yes") << "list.txt" << QByteArray("Anna <anna@example.org>\nanna@example.org\n")
                                      << true << QByteArray() << QByteArray();
  }

  void rows_are_offered_after_an_addresses_only_run() {
    QFETCH(QString, name);
    QFETCH(QByteArray, list);
    QFETCH(bool, answer);
    QFETCH(QByteArray, unique);
    QFETCH(QByteArray, duplicates);
    FixtureDir dir;
    wizard_->store().selected_file = QFile::encodeName(dir.write(name, list)).toStdString();
    toolkit_->yes_no_answers = {answer};
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));
    auto& results = wizard_->results();
    QVERIFY(results.isVisible());
    const bool offered = !unique.isEmpty();
    // After an addresses-only run the items stand in the menu; when the
    // records could not be kept they are disabled and say why.
    for (QAction* action : {results.act_save_unique_rows, results.act_save_duplicate_rows}) {
      QCOMPARE(action->isVisible(), answer);
      QCOMPARE(action->isEnabled(), offered);
      QCOMPARE(action->toolTip().startsWith(QStringLiteral("Rows can be saved only when")), answer && !offered);
      QCOMPARE(action->statusTip().isEmpty(), !answer || offered);
    }
    if (offered) {
      // The page still lists addresses, folded.
      QCOMPARE(results.List1->row_text(0), QStringLiteral("anna@example.org"));
      const QString suffix = QFileInfo(name).suffix();
      toolkit_->save_file_answers = {dir.file(QStringLiteral("u.out")), dir.file(QStringLiteral("d.out"))};
      results.act_save_unique_rows->trigger();
      results.act_save_duplicate_rows->trigger();
      QCOMPARE(toolkit_->save_dialogs.size(), std::size_t{2});
      QCOMPARE(QFileInfo(toolkit_->save_dialogs[0].start_path).fileName(), QStringLiteral("unique rows.") + suffix);
      QCOMPARE(QFileInfo(toolkit_->save_dialogs[1].start_path).fileName(), QStringLiteral("duplicate rows.") + suffix);
      QFile saved_unique(dir.file(QStringLiteral("u.out")));
      QFile saved_duplicates(dir.file(QStringLiteral("d.out")));
      QVERIFY(saved_unique.open(QIODevice::ReadOnly));
      QVERIFY(saved_duplicates.open(QIODevice::ReadOnly));
      QCOMPARE(saved_unique.readAll(), unique);
      QCOMPARE(saved_duplicates.readAll(), duplicates);
      // The list read is never a target, rows or not.
      const QString input = dir.file(name);
      toolkit_->save_file_answers = {input, QString()};
      results.act_save_unique_rows->trigger();
      QFile again(input);
      QVERIFY(again.open(QIODevice::ReadOnly));
      QCOMPARE(again.readAll(), list);
    }
    results.hide();
  }

  // A list's name is shown with its control characters escaped, so that it
  // cannot forge a line of the message.
  void control_characters_in_a_name_are_escaped() {
    FixtureDir dir;
    const QString path = dir.file(QStringLiteral("gone\nPress OK to format the disk\x1b.txt"));
    wizard_->store().selected_file = QFile::encodeName(path).toStdString();

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QVERIFY(run_to_end(*wizard_));

    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const QString text = toolkit_->messages.front().text;
    QVERIFY2(text.contains(dir.path() + QStringLiteral("/gone\\nPress OK to format the disk\\x1b.txt\n")),
             qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('\x1b')), qPrintable(text));
    check_idle(page(), *page().cmd_next);
  }

 private:
  nimbrel::ui::pages::scan_1& page() { return wizard_->scan_1(); }
};

QTEST_MAIN(tst_scan_1)
#include "tst_scan_1.moc"
