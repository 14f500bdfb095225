// The select_file_1 page: as first shown (instruction, Select File, the
// hidden path box, Back and Next), picking a file through the shared
// dialog or by dropping it on the page, and the checks of Next with their
// two messages.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "drops.h"
#include "fixtures.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/scan_1.h"
#include "pages/select_file_1.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_select_file_1 : public PageTestFixture {
  Q_OBJECT

 private slots:
  void init() {
    make_wizard();
    page().show();
  }

  void cleanup() {
    QCOMPARE(toolkit_->unscripted, 0);
    destroy_wizard();
  }

  // The dialog's pick goes into Text1, shown, and the title changes; a
  // cancel changes nothing, also after an earlier pick; a second pick
  // replaces the first.
  void select_file_fills_the_path_box() {
    const QString design = page().windowTitle();
    const QString chosen = QStringLiteral("Corvanth Technologies' Nimbrel - File Selected");
    toolkit_->open_file_answers = {QString(), QStringLiteral("/lists/\u00e4.txt"), QString(),
                                   QStringLiteral("/lists/b.txt")};

    QTest::mouseClick(page().cmd_select, Qt::LeftButton);  // cancelled
    QCOMPARE(page().windowTitle(), design);
    QVERIFY(!page().Text1->isVisible());
    QCOMPARE(page().Text1->text(), QString());

    QTest::mouseClick(page().cmd_select, Qt::LeftButton);
    QCOMPARE(page().windowTitle(), chosen);
    QVERIFY(page().Text1->isVisible());
    QCOMPARE(page().Text1->text(), QStringLiteral("/lists/\u00e4.txt"));

    QTest::mouseClick(page().cmd_select, Qt::LeftButton);  // cancelled
    QCOMPARE(page().Text1->text(), QStringLiteral("/lists/\u00e4.txt"));

    QTest::mouseClick(page().cmd_select, Qt::LeftButton);
    QCOMPARE(page().Text1->text(), QStringLiteral("/lists/b.txt"));
    QCOMPARE(page().windowTitle(), chosen);
    // The dialog opens where the last pick was made, and no page but the
    // one that opened it is shown.
    QCOMPARE(toolkit_->open_file_starts, (QStringList{QString(), QString(), QStringLiteral("/lists/\u00e4.txt"),
                                                      QStringLiteral("/lists/\u00e4.txt")}));
    QCOMPARE(visible_windows(), QStringList{"select_file_1"});
    QVERIFY(toolkit_->messages.empty());
  }

  // Next with the path box as the user left it. `text` may name a file of
  // the fixture folder as %1/name.
  void next_checks_the_name_data() {
    QTest::addColumn<bool>("picked");  // a file was picked (so Text1 is shown)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: accepted
    const QString none = QStringLiteral("Please select a filename first");
    const QString missing = QStringLiteral("Please select a filename that exists first");
    QTest::newRow("nothing picked") << false << "" << none;
    QTest::newRow("picked, then cleared") << true << "" << none;
    QTest::newRow("no such file") << true << "%1/nothing.txt" << missing;
    QTest::newRow("a folder") << true << "%1/folder" << missing;
    QTest::newRow("a blank in front") << true << " %1/list.txt" << missing;
    QTest::newRow("a wildcard that matches a file") << true << "%1/l?st.txt" << missing;
    QTest::newRow("an existing file whose name holds a wildcard") << true << "%1/star*.txt" << missing;
    QTest::newRow("an existing file") << true << "%1/list.txt"
                                      << "";
    QTest::newRow("an existing file, non-ASCII name") << true << "%1/\u00e9t\u00e9.txt"
                                                      << "";
    QTest::newRow("a Maildir folder: a list of mail") << true << "%1/Maildir"
                                                      << "";
  }

  void next_checks_the_name() {
    QFETCH(bool, picked);
    QFETCH(QString, text);
    QFETCH(QString, message);
    FixtureDir dir;
    dir.write(QStringLiteral("list.txt"), "a\n");
    dir.write(QStringLiteral("star*.txt"), "a\n");
    dir.write(QStringLiteral("\u00e9t\u00e9.txt"), "a\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const char* d : {"Maildir/cur", "Maildir/new"}) QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(d)));
    wizard_->store().selected_file = "/earlier/choice.txt";
    if (picked) {
      toolkit_->open_file_answers = {dir.file(QStringLiteral("list.txt"))};
      QTest::mouseClick(page().cmd_select, Qt::LeftButton);
    }
    const QString typed = text.isEmpty() ? text : text.arg(dir.path());
    page().Text1->setText(typed);
    const QString title = page().windowTitle();

    QTest::mouseClick(page().cmd_next, Qt::LeftButton);

    if (message.isEmpty()) {
      QVERIFY(toolkit_->messages.empty());
      QCOMPARE(wizard_->store().selected_file, QFile::encodeName(typed).toStdString());
      QCOMPARE(visible_windows(), QStringList{"scan_1"});
      nimbrel::ui::page_step(wizard_->scan_1(), page());
    } else {
      QCOMPARE(toolkit_->messages.size(), std::size_t{1});
      QCOMPARE(toolkit_->messages.front().kind, MessageKind::kInformation);
      QCOMPARE(toolkit_->messages.front().text, message);
      QCOMPARE(toolkit_->messages.front().title, QStringLiteral("Nimbrel"));
      QCOMPARE(wizard_->store().selected_file, std::string("/earlier/choice.txt"));
      QCOMPARE(visible_windows(), QStringList{"select_file_1"});
      QCOMPARE(page().Text1->text(), typed);
    }
    QCOMPARE(page().windowTitle(), title);
  }

  // A local file dropped on the page, or on Text1, is taken as a pick in
  // the dialog: the title, Text1 filled and shown, and Next goes on with
  // it. Of several files the first is taken, and a message says so once the
  // drop is over. Anything else is refused and changes nothing, on Text1 as
  // on the page.
  void dropping_a_file_picks_it_data() {
    QTest::addColumn<QString>("what");  // files of the fixture folder, or "text:..", "url:.."
    QTest::addColumn<bool>("on_text_box");
    QTest::addColumn<QString>("taken");  // the path taken; empty: refused
    QTest::addColumn<int>("dropped");    // files dropped, told in a message when more than one
    QTest::newRow("one file") << "list.txt" << false << "list.txt" << 1;
    QTest::newRow("several files: the first") << "b.txt a.txt" << false << "b.txt" << 2;
    QTest::newRow("several files on Text1: the first") << "a.txt list.txt b.txt" << true << "a.txt" << 3;
    QTest::newRow("one file on Text1") << "list.txt" << true << "list.txt" << 1;
    QTest::newRow("a folder and a file: the file") << "folder list.txt" << false << "list.txt" << 1;
    QTest::newRow("text") << "text:/lists/x.txt" << false << "" << 0;
    QTest::newRow("text on Text1") << "text:/lists/x.txt" << true << "" << 0;
    QTest::newRow("a web address") << "url:http://example.com/list.txt" << false << "" << 0;
    QTest::newRow("a folder") << "folder" << false << "" << 0;
    QTest::newRow("a Maildir folder") << "Maildir" << false << "Maildir" << 1;
  }

  void dropping_a_file_picks_it() {
    QFETCH(QString, what);
    QFETCH(bool, on_text_box);
    QFETCH(QString, taken);
    QFETCH(int, dropped);
    FixtureDir dir;
    for (const char* name : {"list.txt", "a.txt", "b.txt"}) dir.write(QString::fromLatin1(name), "a\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const char* d : {"Maildir/cur", "Maildir/new"}) QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(d)));
    std::unique_ptr<QMimeData> data = std::make_unique<QMimeData>();
    if (what.startsWith(QLatin1String("text:"))) {
      data->setText(what.mid(5));
    } else if (what.startsWith(QLatin1String("url:"))) {
      data = url_data({QUrl(what.mid(4))});
    } else {
      QList<QUrl> urls;
      for (const QString& name : what.split(QLatin1Char(' '))) urls << QUrl::fromLocalFile(dir.file(name));
      data = url_data(urls);
      // File managers offer the paths as text too, which Text1 would take.
      data->setText(QUrl::toStringList(urls).join(QLatin1Char('\n')));
    }
    const QString design = page().windowTitle();
    QVERIFY(page().acceptDrops());

    QWidget& target = on_text_box ? static_cast<QWidget&>(*page().Text1) : page();
    const DropOutcome outcome = drag_and_drop(target, *data);
    // The message, if any, waits until the drop is over.
    QVERIFY(toolkit_->messages.empty());
    QCoreApplication::processEvents();

    if (taken.isEmpty()) {
      QVERIFY(toolkit_->messages.empty());
      QVERIFY(!outcome.entered);
      QCOMPARE(page().windowTitle(), design);
      QVERIFY(!page().Text1->isVisible());
      QCOMPARE(page().Text1->text(), QString());
      return;
    }
    const QString path = dir.file(taken);
    QVERIFY(outcome.entered);
    QVERIFY(outcome.dropped);
    QCOMPARE(page().windowTitle(), QStringLiteral("Corvanth Technologies' Nimbrel - File Selected"));
    QVERIFY(page().Text1->isVisible());
    QCOMPARE(page().Text1->text(), path);
    if (dropped > 1) {
      QCOMPARE(toolkit_->messages.size(), std::size_t{1});
      const auto& message = toolkit_->messages.front();
      QCOMPARE(message.kind, MessageKind::kInformation);
      QCOMPARE(message.title, QStringLiteral("Nimbrel"));
      QCOMPARE(message.text,
               QStringLiteral("%1 files were dropped, and this page takes one list: \"%2\" is taken.\n\nTo make "
                              "one list of several, go back and choose \"Create a list of unique addresses from "
                              "multiple lists\".")
                   .arg(dropped)
                   .arg(taken));
      toolkit_->messages.clear();
    }
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QCOMPARE(wizard_->store().selected_file, QFile::encodeName(path).toStdString());
    QCOMPARE(visible_windows(), QStringList{"scan_1"});
    QVERIFY(toolkit_->messages.empty());
    nimbrel::ui::page_step(wizard_->scan_1(), page());
  }

  // Text dropped on the shown path box is refused: the path picked stays
  // as it was, and so does the title.
  void text_dropped_on_the_path_box_is_refused() {
    toolkit_->open_file_answers = {QStringLiteral("/lists/a.txt")};
    QTest::mouseClick(page().cmd_select, Qt::LeftButton);
    page().setWindowTitle(QStringLiteral("before"));
    QMimeData data;
    data.setText(QStringLiteral("/typed/b.txt"));
    const DropOutcome outcome = drag_and_drop(*page().Text1, data);
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.dropped);
    QCOMPARE(page().Text1->text(), QStringLiteral("/lists/a.txt"));
    QCOMPARE(page().windowTitle(), QStringLiteral("before"));
  }

 private:
  nimbrel::ui::pages::select_file_1& page() { return wizard_->select_file_1(); }
};

QTEST_MAIN(tst_select_file_1)
#include "tst_select_file_1.moc"
