// The results page: as first shown after a run over an empty list (the
// three totals in right-aligned bold with their captions, the two empty
// lists, Quit, and only the side picture and footer of the frame), its
// filling from the store with the display limit, and Quit.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "control_table.h"
#include "fixtures.h"
#include "nimbrel/engine.h"
#include "page_events.h"
#include "pages/results.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::MousePointer;
using nimbrel::ui::Wizard;
using namespace nimbrel::ui::testing;

namespace {

std::vector<ControlRow> layout() {
  std::vector<ControlRow> rows = footer_rows();
  const std::vector<ControlRow> own = {
      {"lbl_total[0]", Kind::kLabel, 2715, 360, 975, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_total[1]", Kind::kLabel, 3990, 360, 2415, 255, "Total Original Addresses", Font::kBody, Align::kLeft},
      {"lbl_unique[0]", Kind::kLabel, 2715, 720, 975, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_unique[1]", Kind::kLabel, 3990, 720, 2295, 255, "Total Unique Addresses", Font::kBody, Align::kLeft},
      {"lbl_duplicates[0]", Kind::kLabel, 2715, 1080, 975, 255, "0", Font::kNumber, Align::kRight},
      {"lbl_duplicates[1]", Kind::kLabel, 3990, 1080, 2415, 255, "Total Duplicated Addresses", Font::kBody,
       Align::kLeft},
      {"List1", Kind::kListBox, 2280, 1560, 2775, 2205, "", Font::kDefault},
      {"List2", Kind::kListBox, 5160, 1560, 2775, 2205, "", Font::kDefault},
      {"Command1", Kind::kButton, 6600, 3840, 975, 375, "Quit", Font::kDefault},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace

class tst_results : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    wizard_ = std::make_unique<Wizard>();
  }

  void cleanup() {
    wizard_.reset();
    toolkit_.reset();
    QCOMPARE(visible_windows(), QStringList());
  }

  void controls_data() { add_control_rows(layout()); }

  void controls() {
    QFETCH(ControlRow, row);
    show_after_run(QByteArray());
    check_control(page(), row);
  }

  void no_control_beyond_the_table() {
    page().show();
    QStringList names;
    for (const ControlRow& row : layout()) names << QString::fromLatin1(row.name);
    names.sort();
    QCOMPARE(control_names(page()), names);
  }

  void tab_order_and_first_focus() {
    page().show();
    const QStringList order = {"Picture1", "Command1", "List1", "List2"};
    QCOMPARE(tab_order(page(), order.front()), order);
    QVERIFY(page().focusWidget() != nullptr);
    QCOMPARE(page().focusWidget()->objectName(), QStringLiteral("Picture1"));
  }

  // Load fills the totals and both lists from the store, in the order met;
  // the pointer is back to default and drawing is on again afterwards.
  void load_fills_totals_and_lists_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("totals");  // read, unique, duplicates
    QTest::addColumn<QStringList>("unique");
    QTest::addColumn<QStringList>("duplicates");
    QTest::newRow("empty list") << QByteArray() << QStringList{"0", "0", "0"} << QStringList{} << QStringList{};
    QTest::newRow("Alpha, alpha, BETA,alpha")
        << QByteArray("Alpha\r\nalpha\r\nBETA,alpha\r\n") << QStringList{"4", "2", "2"} << QStringList{"alpha", "beta"}
        << QStringList{"alpha", "alpha"};
    // Entries are bytes: valid UTF-8 is shown as such, anything else as
    // Windows-1252, so no address is dropped or mangled; only A-Z fold.
    QTest::newRow("UTF-8 and Windows-1252 bytes")
        << QByteArray("Caf\xc3\xa9@X.com\ncaf\xe9@y.com\n\x80@euro.com\nCAF\xC3\x89@x.com\n")
        << QStringList{"4", "4", "0"}
        << QStringList{"caf\u00e9@x.com", "caf\u00e9@y.com", "\u20ac@euro.com", "caf\u00c9@x.com"} << QStringList{};
  }

  void load_fills_totals_and_lists() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, unique);
    QFETCH(QStringList, duplicates);
    show_after_run(list);
    QCOMPARE(shown_totals(), totals);
    QCOMPARE(rows(page().List1), unique);
    QCOMPARE(rows(page().List2), duplicates);
    QCOMPARE(page().mouse_pointer(), MousePointer::kDefault);
    QVERIFY(page().List1->updatesEnabled());
    QVERIFY(page().List2->updatesEnabled());
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  // Each list box shows at most 32726 addresses, then " ... list
  // truncated"; the totals give the full counts; each list is cut by itself.
  void display_limit_data() {
    QTest::addColumn<int>("unique");
    QTest::addColumn<int>("repeats");  // further occurrences of the first address
    QTest::addColumn<int>("list1_rows");
    QTest::addColumn<bool>("list1_cut");
    QTest::addColumn<int>("list2_rows");
    QTest::addColumn<bool>("list2_cut");
    QTest::newRow("32726 unique: all shown") << 32726 << 0 << 32726 << false << 0 << false;
    QTest::newRow("32727 unique: the last one cut") << 32727 << 0 << 32727 << true << 0 << false;
    QTest::newRow("32727 repeats: only List2 cut") << 2 << 32727 << 2 << false << 32727 << true;
  }

  void display_limit() {
    QFETCH(int, unique);
    QFETCH(int, repeats);
    QFETCH(int, list1_rows);
    QFETCH(bool, list1_cut);
    QFETCH(int, list2_rows);
    QFETCH(bool, list2_cut);
    QByteArray list;
    for (int i = 0; i < unique; ++i) list += "a" + QByteArray::number(i) + "@x.com\n";
    for (int i = 0; i < repeats; ++i) list += "A0@X.COM\n";
    show_after_run(list);

    QCOMPARE(shown_totals(),
             (QStringList{QString::number(unique + repeats), QString::number(unique), QString::number(repeats)}));
    const QString cut = QStringLiteral(" ... list truncated");
    QCOMPARE(page().List1->count(), list1_rows);
    QCOMPARE(page().List1->item(list1_rows - 1)->text(),
             list1_cut ? cut : QStringLiteral("a%1@x.com").arg(list1_rows - 1));
    if (list1_cut) QCOMPARE(page().List1->item(list1_rows - 2)->text(), QStringLiteral("a32725@x.com"));
    QCOMPARE(page().List2->count(), list2_rows);
    if (list2_rows > 0) {
      QCOMPARE(page().List2->item(list2_rows - 1)->text(), list2_cut ? cut : QStringLiteral("a0@x.com"));
      QCOMPARE(page().List2->item(list2_rows - 2)->text(), QStringLiteral("a0@x.com"));
    }
  }

  // A further run that finishes while the page is open fills it again:
  // the page shows that run's figures and rows, never the earlier ones.
  void a_later_outcome_replaces_the_earlier() {
    show_after_run("a\nb\na\nc\n");
    QCOMPARE(shown_totals(), (QStringList{"4", "3", "1"}));
    load_store("x\ny\n");
    page().show_outcome();
    QCOMPARE(shown_totals(), (QStringList{"2", "2", "0"}));
    QCOMPARE(rows(page().List1), (QStringList{"x", "y"}));
    QCOMPARE(rows(page().List2), QStringList());
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

  void quit_asks_first_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes ends the program") << true;
    QTest::newRow("No changes nothing") << false;
  }

  void quit_asks_first() {
    QFETCH(bool, yes);
    show_after_run("a\nb\n");
    toolkit_->yes_no_answers = {yes};
    QTest::mouseClick(page().Command1, Qt::LeftButton);
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kYesNo);
    QCOMPARE(message.text, QStringLiteral("Are You Sure ?"));
    QCOMPARE(message.title, QStringLiteral("Nimbrel Important Notice"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&page()));
    QCOMPARE(toolkit_->endings, yes ? 1 : 0);
    QCOMPARE(shown_totals(), (QStringList{"2", "2", "0"}));
    QCOMPARE(visible_windows(), QStringList{"results"});
  }

 private:
  nimbrel::ui::pages::results& page() { return wizard_->results(); }

  // Runs the engine over a list of these bytes into the wizard's store.
  void load_store(const QByteArray& bytes) {
    FixtureDir dir;
    const std::string path = QFile::encodeName(dir.write(QStringLiteral("list.txt"), bytes)).toStdString();
    nimbrel::Store& store = wizard_->store();
    nimbrel::reset_run(store, seen_);
    nimbrel::load_entries(store, path, nimbrel::null_event_pump());
    nimbrel::classify_entries(store, seen_, nimbrel::null_progress_sink(), nimbrel::null_event_pump());
  }

  // As at the end of a run over a list of these bytes: the page is shown,
  // and so loaded, for the first time.
  void show_after_run(const QByteArray& bytes) {
    load_store(bytes);
    page().show();
  }

  QStringList shown_totals() {
    return {page().lbl_total[0]->text(), page().lbl_unique[0]->text(), page().lbl_duplicates[0]->text()};
  }

  static QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }

  nimbrel::SeenSet seen_;

  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_results)
#include "tst_results.moc"
