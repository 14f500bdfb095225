// What keyboard and screen-reader users get: Return and Enter press the
// focused button on every page while Escape presses nothing; every page is a
// window named by its title, every control that takes the focus or lists
// something has a name, the progress display is a progress bar whose value is
// the percentage shown, and each total is told with its caption.
#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "page_events.h"
#include "page_window.h"
#include "page_fixture.h"
#include "pages.h"
#include "pages/results.h"
#include "pages/scan_page.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::PageWindow;
using nimbrel::ui::Wizard;
using nimbrel::ui::pages::ScanPage;
namespace testing = nimbrel::ui::testing;

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

QAccessibleInterface* interface_of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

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
      QTest::newRow(qPrintable(QStringLiteral("%1 fill").arg(QLatin1String(page))))
          << page << "Picture3" << QAccessible::Indicator << "Progress fill";
    }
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

  // The progress bar's value is the percentage shown, on both pages, from
  // 0 before a run through a value between to 100.
  void progress_value_is_the_percentage_shown_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("scan_1 one third") << "scan_1" << 1 << 3 << 33.0 << "33 %";
    QTest::newRow("scan_2 one third") << "scan_2" << 1 << 3 << 33.33 << "33.33 %";
    QTest::newRow("scan_2 one eighth") << "scan_2" << 1 << 8 << 12.5 << "12.5 %";
    QTest::newRow("scan_1 full") << "scan_1" << 4 << 4 << 100.0 << "100 %";
    QTest::newRow("scan_2 nothing yet") << "scan_2" << 0 << 4 << 0.0 << "";
  }

  void progress_value_is_the_percentage_shown() {
    QFETCH(QString, page);
    QFETCH(int, position);
    QFETCH(int, total);
    QFETCH(double, value);
    QFETCH(QString, shown);
    auto& window = static_cast<ScanPage&>(testing::page_named(*wizard_, page));
    QAccessibleInterface* iface = interface_of(window.Picture2);
    QVERIFY(iface != nullptr && iface->valueInterface() != nullptr);
    QCOMPARE(iface->valueInterface()->currentValue().toDouble(), 0.0);
    QCOMPARE(iface->valueInterface()->minimumValue().toDouble(), 0.0);
    QCOMPARE(iface->valueInterface()->maximumValue().toDouble(), 100.0);
    window.show_progress(position, total);
    QCOMPARE(window.lbl_completed->text(), shown);
    QCOMPARE(iface->valueInterface()->currentValue().toDouble(), value);
    // The fill tells no value of its own.
    QCOMPARE(interface_of(window.Picture3)->valueInterface(), nullptr);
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
