// The select_file_2 page: as first shown (instruction, Add File, Remove
// File, the empty list of paths, Back and Next), adding paths through the
// dialog or by dropping files, removing paths, and the check of Next that
// fills merge_files.
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "drops.h"
#include "page_events.h"
#include "page_fixture.h"
#include "pages/scan_2.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

class tst_select_file_2 : public PageTestFixture {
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

  // Rows stay in the order added, and one row at most is selected.
  void list_keeps_order_and_single_selection() {
    QListWidget* list = page().lstFiles;
    list->addItems({QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/b")});
    QCOMPARE(list->item(0)->text(), QStringLiteral("/b"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("/a"));
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    QCOMPARE(list->selectedItems().size(), 1);
  }

  // Add File appends each pick, the same path again too; a cancel adds
  // nothing; the title never changes.
  void add_file_appends_each_pick() {
    const QString title = page().windowTitle();
    toolkit_->open_file_answers = {QStringLiteral("/l/a.txt"), QString(), QStringLiteral("/l/\u00df.txt"),
                                   QStringLiteral("/l/a.txt")};
    for (int i = 0; i < 4; ++i) QTest::mouseClick(page().cmd_add, Qt::LeftButton);
    QCOMPARE(rows(), (QStringList{"/l/a.txt", "/l/\u00df.txt", "/l/a.txt"}));
    QCOMPARE(page().windowTitle(), title);
    QCOMPARE(toolkit_->open_file_starts, (QStringList{QString(), QStringLiteral("/l/a.txt"), QStringLiteral("/l/a.txt"),
                                                      QStringLiteral("/l/\u00df.txt")}));
    QVERIFY(toolkit_->messages.empty());
  }

  // Add File's dialog takes several files at once; they are appended in the
  // dialog's order behind the rows already there, and the next dialog opens
  // at the last of them. One page of one list only: select_file_1 keeps the
  // dialog of one pick.
  void add_file_takes_several_picks_at_once() {
    page().lstFiles->addItem(QStringLiteral("/l/first.txt"));
    toolkit_->open_files_answers = {{QStringLiteral("/l/c.txt"), QStringLiteral("/l/a.txt"), QStringLiteral("/l/b.txt")},
                                    {},
                                    {QStringLiteral("/m/d.txt")}};
    for (int i = 0; i < 3; ++i) QTest::mouseClick(page().cmd_add, Qt::LeftButton);
    QCOMPARE(rows(), (QStringList{"/l/first.txt", "/l/c.txt", "/l/a.txt", "/l/b.txt", "/m/d.txt"}));
    QCOMPARE(toolkit_->open_file_starts,
             (QStringList{QString(), QStringLiteral("/l/b.txt"), QStringLiteral("/l/b.txt")}));
    QCOMPARE(toolkit_->multiple_pick_dialogs, 3);

    toolkit_->open_file_answers = {QStringLiteral("/one.txt")};
    QTest::mouseClick(wizard_->select_file_1().cmd_select, Qt::LeftButton);
    QCOMPARE(toolkit_->multiple_pick_dialogs, 3);
    QCOMPARE(toolkit_->open_file_starts.back(), QStringLiteral("/m/d.txt"));
  }

  // Both selection pages share one dialog: it opens where the last pick was
  // made on either page.
  void the_dialog_remembers_the_pick_of_the_other_page() {
    toolkit_->open_file_answers = {QStringLiteral("/from/one.txt"), QStringLiteral("/from/two.txt")};
    QTest::mouseClick(wizard_->select_file_1().cmd_select, Qt::LeftButton);
    QTest::mouseClick(page().cmd_add, Qt::LeftButton);
    QCOMPARE(toolkit_->open_file_starts, (QStringList{QString(), QStringLiteral("/from/one.txt")}));
  }

  void remove_file_data() {
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<QStringList>("left");
    QTest::newRow("none selected: nothing happens") << -1 << QStringList{"/a", "/b", "/c"};
    QTest::newRow("first") << 0 << QStringList{"/b", "/c"};
    QTest::newRow("middle: the rows behind move up") << 1 << QStringList{"/a", "/c"};
    QTest::newRow("last") << 2 << QStringList{"/a", "/b"};
  }

  void remove_file() {
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    page().lstFiles->addItems({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    if (selected >= 0) page().lstFiles->item(selected)->setSelected(true);
    QTest::mouseClick(page().Command1, Qt::LeftButton);
    QCOMPARE(rows(), left);
    QVERIFY(toolkit_->messages.empty());
    // Nothing is selected afterwards, so a second press removes nothing.
    QTest::mouseClick(page().Command1, Qt::LeftButton);
    QCOMPARE(rows(), left);
  }

  void next_needs_two_files_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("one file") << QStringList{"/l/a.txt"};
  }

  void next_needs_two_files() {
    QFETCH(QStringList, paths);
    page().lstFiles->addItems(paths);
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    QCOMPARE(toolkit_->messages.front().kind, MessageKind::kInformation);
    QCOMPARE(toolkit_->messages.front().text, QStringLiteral("Please select at least 2 files to merge"));
    QCOMPARE(toolkit_->messages.front().title, QStringLiteral("Nimbrel"));
    QVERIFY(wizard_->store().merge_files.empty());
    QCOMPARE(visible_windows(), QStringList{"select_file_2"});
  }

  // An accepted Next rebuilds merge_files whole from the rows: the paths in
  // order (the same path twice if listed twice), then the spare empty slot.
  void next_rebuilds_merge_files() {
    page().lstFiles->addItems(
        {QStringLiteral("/l/a.txt"), QStringLiteral("/l/\u00e4.txt"), QStringLiteral("/l/a.txt")});
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QCOMPARE(merge_files(), (QStringList{"/l/a.txt", "/l/\u00e4.txt", "/l/a.txt"}));
    QCOMPARE(visible_windows(), QStringList{"scan_2"});

    // Back, remove a row, Next again: the removed path leaves no trace.
    QTest::mouseClick(wizard_->scan_2().cmd_back, Qt::LeftButton);
    page().lstFiles->item(0)->setSelected(true);
    QTest::mouseClick(page().Command1, Qt::LeftButton);
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QCOMPARE(merge_files(), (QStringList{"/l/\u00e4.txt", "/l/a.txt"}));

    // A refused Next keeps the earlier content.
    QTest::mouseClick(wizard_->scan_2().cmd_back, Qt::LeftButton);
    page().lstFiles->clear();
    QTest::mouseClick(page().cmd_next, Qt::LeftButton);
    QCOMPARE(merge_files(), (QStringList{"/l/\u00e4.txt", "/l/a.txt"}));
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
  }

  // Local files dropped on the page are added after the lines already
  // there, in the order dropped; anything else is refused and changes
  // nothing. The title stays.
  void dropping_files_adds_them_data() {
    QTest::addColumn<QList<QUrl>>("urls");  // empty: a text drop
    QTest::addColumn<QStringList>("added");
    const auto file = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    QTest::newRow("one file") << QList<QUrl>{file("/lists/\u00e4.txt")} << QStringList{"/lists/\u00e4.txt"};
    QTest::newRow("three files, in the order dropped")
        << QList<QUrl>{file("/lists/c.txt"), file("/lists/a.txt"), file("/lists/c.txt")}
        << QStringList{"/lists/c.txt", "/lists/a.txt", "/lists/c.txt"};
    QTest::newRow("files and a web address: the files")
        << QList<QUrl>{file("/lists/a.txt"), QUrl(QStringLiteral("https://example.com/b.txt")), file("/lists/b.txt")}
        << QStringList{"/lists/a.txt", "/lists/b.txt"};
    QTest::newRow("a web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/b.txt"))} << QStringList{};
    QTest::newRow("text") << QList<QUrl>{} << QStringList{};
  }

  void dropping_files_adds_them() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, added);
    toolkit_->open_file_answers = {QStringLiteral("/lists/first.txt")};
    QTest::mouseClick(wizard_->select_file_2().cmd_add, Qt::LeftButton);
    const QString title = wizard_->select_file_2().windowTitle();
    std::unique_ptr<QMimeData> data = url_data(urls);
    if (urls.isEmpty()) data->setText(QStringLiteral("/lists/typed.txt"));
    QVERIFY(wizard_->select_file_2().acceptDrops());

    const DropOutcome outcome = drag_and_drop(wizard_->select_file_2(), *data);

    QCOMPARE(outcome.entered, !added.isEmpty());
    QCOMPARE(outcome.dropped, !added.isEmpty());
    QCOMPARE(rows(), QStringList{"/lists/first.txt"} + added);
    QCOMPARE(wizard_->select_file_2().windowTitle(), title);
    QVERIFY(toolkit_->messages.empty());
  }

 private:
  QStringList rows() const {
    QStringList texts;
    for (int i = 0; i < wizard_->select_file_2().lstFiles->count(); ++i) {
      texts << wizard_->select_file_2().lstFiles->item(i)->text();
    }
    return texts;
  }

  // The paths of merge_files, in order.
  QStringList merge_files() const {
    QStringList paths;
    for (const std::string& path : wizard_->store().merge_files) paths << QString::fromStdString(path);
    return paths;
  }

  nimbrel::ui::pages::select_file_2& page() { return wizard_->select_file_2(); }
};

QTEST_MAIN(tst_select_file_2)
#include "tst_select_file_2.moc"
