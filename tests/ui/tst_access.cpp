// What keyboard and screen-reader users get: Return and Enter press the
// focused button on every page while Escape presses nothing; every page is a
// window named by its title, every control that takes the focus or lists
// something has a name, the options are a named group, the progress display
// is one read-only progress bar that tells the percentage shown, only the
// focused list reports a focused row, long rows can be read whole, the side
// picture shows its focus, and each total is told with its caption.
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <memory>

#include "fixtures.h"
#include "page_events.h"
#include "page_window.h"
#include "page_fixture.h"
#include "pages.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "pages/scan_page.h"
#include "run_checks.h"
#include "scripted_toolkit.h"
#include "tooltips.h"
#include "wizard.h"

using nimbrel::ui::PageWindow;
using nimbrel::ui::Wizard;
using nimbrel::ui::pages::ScanPage;
namespace testing = nimbrel::ui::testing;
using nimbrel::ui::testing::tooltip_of_row;

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

QAccessibleInterface* interface_of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// The rows of `list` that tell assistive technology they are focused.
QList<int> focused_rows(QAbstractItemView* list) {
  QList<int> rows;
  QAccessibleTableInterface* table = interface_of(list)->tableInterface();
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->cellAt(row, 0)->state().focused) rows << row;
  }
  return rows;
}

}  // namespace

class tst_access : public testing::PageTestFixture {
  Q_OBJECT

 private slots:
  void init() { make_wizard(); }
  void cleanup() { destroy_wizard(); }

  // A button of each page, with the focus, pressed by each key.
  void keys_on_the_focused_button_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("presses");
    const char* const buttons[][2] = {
        {"splash", "cmd_next"},        {"options", "cmd_next"},        {"select_file_1", "cmd_select"},
        {"select_file_1", "cmd_back"}, {"select_file_2", "cmd_add"},   {"select_file_2", "Command1"},
        {"scan_1", "cmd_back"},        {"scan_2", "cmd_back"},         {"results", "Command1"},
        {"results", "cmd_save"},
    };
    for (const auto& [page, button] : buttons) {
      const QString row = QStringLiteral("%1 %2 ").arg(QLatin1String(page), QLatin1String(button));
      QTest::newRow(qPrintable(row + "Return")) << page << button << int(Qt::Key_Return) << true;
      QTest::newRow(qPrintable(row + "Enter")) << page << button << int(Qt::Key_Enter) << true;
      QTest::newRow(qPrintable(row + "Escape")) << page << button << int(Qt::Key_Escape) << false;
    }
  }

  void keys_on_the_focused_button() {
    QFETCH(QString, page);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, presses);
    PageWindow& window = testing::page_named(*wizard_, page);
    window.show();
    auto* control = window.findChild<QPushButton*>(button);
    QVERIFY(control != nullptr);
    control->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(control, &QPushButton::clicked);
    // Any dialog the press opens is cancelled.
    toolkit_->yes_no_answers = {false};
    toolkit_->open_file_answers = {QString()};
    QTest::keyClick(control, Qt::Key(key));
    QCOMPARE(clicked.count(), presses ? 1 : 0);
    for (const char* other : testing::kWizardPages) testing::page_named(*wizard_, QString::fromLatin1(other)).hide();
  }

  void pages_are_windows_named_by_their_titles_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : testing::kWizardPages) QTest::newRow(page) << QString::fromLatin1(page);
  }

  void pages_are_windows_named_by_their_titles() {
    QFETCH(QString, page);
    PageWindow& window = testing::page_named(*wizard_, page);
    QAccessibleInterface* iface = interface_of(&window);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), window.windowTitle());
    // Every control that takes the focus, and every list, has a name.
    QList<QWidget*> named(window.focus_order().begin(), window.focus_order().end());
    for (QAbstractItemView* list : window.findChildren<QAbstractItemView*>()) named << list;
    for (QWidget* control : named) {
      QAccessibleInterface* child = interface_of(control);
      QVERIFY(child != nullptr);
      QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName() + " has no name"));
    }
  }

  // The controls whose name and role a listener cannot guess from a caption.
  void controls_have_roles_and_names_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    for (const char* page : testing::kWizardPages) {
      QTest::newRow(qPrintable(QStringLiteral("%1 side picture").arg(QLatin1String(page))))
          << page << "Picture1" << QAccessible::Graphic << "Nimbrel";
    }
    QTest::newRow("Text1") << "select_file_1" << "Text1" << QAccessible::EditableText << "File name";
    QTest::newRow("lstFiles") << "select_file_2" << "lstFiles" << QAccessible::List << "Lists to merge";
    QTest::newRow("List1") << "results" << "List1" << QAccessible::List << "Unique addresses";
    QTest::newRow("List2") << "results" << "List2" << QAccessible::List << "Duplicate addresses";
    for (const char* page : {"scan_1", "scan_2"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 track").arg(QLatin1String(page))))
          << page << "Picture2" << QAccessible::ProgressBar << "Progress";
    }
    QTest::newRow("the options' group") << "options" << "Frame1" << QAccessible::Grouping << "Task";
    QTest::newRow("a button keeps its caption") << "splash" << "cmd_next" << QAccessible::Button << "Next >";
  }

  void controls_have_roles_and_names() {
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    PageWindow& window = testing::page_named(*wizard_, page);
    auto* widget = window.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* iface = interface_of(widget);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The layout name stays the object name.
    QCOMPARE(widget->objectName(), control);
  }

  // The progress bar tells the percentage shown, on both pages, from none
  // before a run through a value between to 100: as its value (0 to 100)
  // and as its value and description texts.
  // It is read only: setting its value changes nothing, and it has no
  // actions of its own.
  void progress_value_is_the_percentage_shown_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::newRow("scan_1 one third") << "scan_1" << 1 << 3 << "33 %" << 33.0;
    QTest::newRow("scan_2 one third") << "scan_2" << 1 << 3 << "33.33 %" << 33.33;
    QTest::newRow("scan_2 one eighth") << "scan_2" << 1 << 8 << "12.5 %" << 12.5;
    QTest::newRow("scan_1 full") << "scan_1" << 4 << 4 << "100 %" << 100.0;
    QTest::newRow("scan_2 nothing yet") << "scan_2" << 0 << 4 << "" << 0.0;
  }

  void progress_value_is_the_percentage_shown() {
    QFETCH(QString, page);
    QFETCH(int, position);
    QFETCH(int, total);
    QFETCH(QString, shown);
    QFETCH(double, value);
    auto& window = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    QAccessibleInterface* iface = interface_of(window.Picture2);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Value), QString());
    QAccessibleValueInterface* bar = iface->valueInterface();
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->minimumValue().toDouble(), 0.0);
    QCOMPARE(bar->maximumValue().toDouble(), 100.0);
    QCOMPARE(bar->currentValue().toDouble(), 0.0);
    window.show_progress(position, total);
    QCOMPARE(window.lbl_completed->text(), shown);
    QCOMPARE(iface->text(QAccessible::Value), shown);
    QCOMPARE(iface->text(QAccessible::Description), shown);
    QCOMPARE(bar->currentValue().toDouble(), value);
    bar->setCurrentValue(50.0);  // as the bridge's Increase would
    QCOMPARE(bar->currentValue().toDouble(), value);
    QVERIFY(iface->state().readOnly);
    QCOMPARE(iface->actionInterface(), nullptr);
  }

  // The fill is drawing inside the progress bar: neither a focus stop nor
  // an object of its own to assistive technology.
  void progress_fill_is_no_object_of_its_own_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("scan_1") << "scan_1";
    QTest::newRow("scan_2") << "scan_2";
  }

  void progress_fill_is_no_object_of_its_own() {
    QFETCH(QString, page);
    auto& window = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    QCOMPARE(window.Picture3->focusPolicy(), Qt::NoFocus);
    QVERIFY(std::find(window.focus_order().begin(), window.focus_order().end(), window.Picture3) ==
            window.focus_order().end());
    QAccessibleInterface* bar = interface_of(window.Picture2);
    QCOMPARE(bar->childCount(), 0);
    QCOMPARE(bar->child(0), nullptr);
    window.show();
    const QPoint inside = window.Picture3->mapToGlobal(window.Picture3->rect().center());
    QCOMPARE(bar->childAt(inside.x(), inside.y()), nullptr);
    // The page lists the bar among its children, never the fill.
    QAccessibleInterface* page_iface = interface_of(&window);
    for (int i = 0; i < page_iface->childCount(); ++i) {
      QVERIFY(page_iface->child(i)->object() != window.Picture3);
    }
    window.hide();
  }

  // Of the lists of a page, only the one with the keyboard focus reports
  // its current row as focused; a list that gets the focus back has its
  // row again.
  void only_the_focused_list_reports_a_focused_row() {
    auto& page = wizard_->select_file_2();
    page.lstFiles->addItems({QStringLiteral("/lists/a.txt"), QStringLiteral("/lists/b.txt")});
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.lstFiles->setFocus(Qt::TabFocusReason);
    page.lstFiles->setCurrentRow(1);
    QCOMPARE(focused_rows(page.lstFiles), QList<int>{1});
    page.cmd_add->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused_rows(page.lstFiles), QList<int>());
    page.lstFiles->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused_rows(page.lstFiles), QList<int>{1});
    QCOMPARE(page.lstFiles->currentRow(), 1);
    page.hide();
  }

  // The results' two lists: the one with the focus has its focused row,
  // the other none, whichever it is.
  void only_the_focused_result_list_reports_a_focused_row() {
    testing::FixtureDir dir;
    wizard_->store().selected_file =
        QFile::encodeName(dir.write(QStringLiteral("l.txt"), "a@x\nb@x\na@x\nb@x\n")).toStdString();
    wizard_->scan_1().show();
    QTest::mouseClick(wizard_->scan_1().cmd_next, Qt::LeftButton);
    QVERIFY(nimbrel::ui::testing::run_to_end(*wizard_));
    auto& results = wizard_->results();
    QVERIFY(QTest::qWaitForWindowActive(&results));
    results.List1->setFocus(Qt::TabFocusReason);
    results.List1->setCurrentIndex(results.List1->model()->index(1, 0));
    results.List2->setFocus(Qt::TabFocusReason);
    results.List2->setCurrentIndex(results.List2->model()->index(0, 0));
    QCOMPARE(focused_rows(results.List1), QList<int>());
    QCOMPARE(focused_rows(results.List2), QList<int>{0});
    results.List1->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused_rows(results.List1), QList<int>{1});
    QCOMPARE(focused_rows(results.List2), QList<int>());
    results.hide();
  }

  // A row too long for its list shows its whole text as a tooltip, and
  // gives it whole to assistive technology; a path keeps its file name in
  // view. A row that fits has no tooltip.
  void long_rows_can_be_read_whole() {
    auto& page = wizard_->select_file_2();
    const QString long_path = QStringLiteral("/home/someone/Documents/exports/2024/customers/newsletter/"
                                             "subscribers of the spring campaign.txt");
    page.lstFiles->addItems({QStringLiteral("/a.txt"), long_path});
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.lstFiles->textElideMode(), Qt::ElideMiddle);
    // Cut to the list's width, not scrolled: the file name shows at the end.
    QVERIFY(page.lstFiles->visualRect(page.lstFiles->model()->index(1, 0)).width() <=
            page.lstFiles->viewport()->width());
    QVERIFY(!page.lstFiles->horizontalScrollBar()->isVisible());
    QCOMPARE(tooltip_of_row(page.lstFiles, 1), long_path);
    QCOMPARE(tooltip_of_row(page.lstFiles, 0), QString());
    QAccessibleTableInterface* table = interface_of(page.lstFiles)->tableInterface();
    QVERIFY(table != nullptr);
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), long_path);
    page.hide();
  }

  // Where a repeat came from is its row's description, and the context
  // menu key or Shift+F10 on the row opens a menu whose first item says it.
  void a_repeats_origin_is_told_and_in_its_menu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("context menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  }

  void a_repeats_origin_is_told_and_in_its_menu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    testing::FixtureDir dir;
    const QString list = dir.write(QStringLiteral("l.txt"), "a@x\nb@x\nA@X\n");
    wizard_->store().selected_file = QFile::encodeName(list).toStdString();
    wizard_->scan_1().show();
    QTest::mouseClick(wizard_->scan_1().cmd_next, Qt::LeftButton);
    QVERIFY(nimbrel::ui::testing::run_to_end(*wizard_));
    auto& results = wizard_->results();
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    const QString origin = QStringLiteral("This repeat: line 3 of %1\nFirst occurrence: line 1 of %1").arg(list);
    QCOMPARE(interface_of(results.List2)->tableInterface()->cellAt(0, 0)->text(QAccessible::Description), origin);
    QCOMPARE(interface_of(results.List1)->tableInterface()->cellAt(0, 0)->text(QAccessible::Description), QString());
    results.List2->setFocus(Qt::TabFocusReason);
    results.List2->setCurrentIndex(results.List2->model()->index(0, 0));
    QTest::keyClick(results.List2, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(results.List2_menu.menu->isVisible());
    QVERIFY(results.List2_menu.origin->isVisible());
    QCOMPARE(results.List2_menu.origin->text(), QString(origin).replace(QLatin1Char('\n'), QStringLiteral("; ")));
    results.List2_menu.menu->hide();
    results.hide();
  }

  void long_addresses_can_be_read_whole() {
    testing::FixtureDir dir;
    const QByteArray address = "the.longest.local.part.anyone.ever.typed.into.a.form.on.the.web" + QByteArray(40, 'x') +
                               "@example.com";
    wizard_->store().selected_file =
        QFile::encodeName(dir.write(QStringLiteral("l.txt"), "a@x\n" + address + "\n")).toStdString();
    wizard_->scan_1().show();
    QTest::mouseClick(wizard_->scan_1().cmd_next, Qt::LeftButton);
    QVERIFY(nimbrel::ui::testing::run_to_end(*wizard_));
    auto& results = wizard_->results();
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    QCOMPARE(tooltip_of_row(results.List1, 1), QString::fromLatin1(address));
    QCOMPARE(tooltip_of_row(results.List1, 0), QString());
    QCOMPARE(interface_of(results.List1)->tableInterface()->cellAt(1, 0)->text(QAccessible::Name),
             QString::fromLatin1(address));
    results.hide();
  }

  // The side picture, a focus stop of every page, shows a focus mark while
  // it has the focus, and none without it.
  void side_picture_shows_its_focus() {
    auto& page = wizard_->splash();
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.cmd_next->setFocus(Qt::TabFocusReason);
    const QImage without = page.Picture1->grab().toImage();
    page.Picture1->setFocus(Qt::TabFocusReason);
    QVERIFY(page.Picture1->hasFocus());
    const QImage with = page.Picture1->grab().toImage();
    QVERIFY(with != without);
    page.cmd_next->setFocus(Qt::TabFocusReason);
    QCOMPARE(page.Picture1->grab().toImage(), without);
    page.hide();
  }

  void totals_are_told_with_their_captions_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("caption");
    QTest::newRow("read") << "lbl_total[0]" << "Total Original Addresses";
    QTest::newRow("unique") << "lbl_unique[0]" << "Total Unique Addresses";
    QTest::newRow("duplicated") << "lbl_duplicates[0]" << "Total Duplicated Addresses";
  }

  void totals_are_told_with_their_captions() {
    QFETCH(QString, number);
    QFETCH(QString, caption);
    auto* label = wizard_->results().findChild<QLabel*>(number);
    QVERIFY(label != nullptr);
    label->setText(QStringLiteral("1204"));
    QAccessibleInterface* iface = interface_of(label);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("1204"));
    QCOMPARE(iface->text(QAccessible::Description), caption);
  }
};

QTEST_MAIN(tst_access)
#include "tst_access.moc"
