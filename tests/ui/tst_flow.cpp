// The page flow: start-up, every page step in the order show-then-hide, the
// task choice, Back keeping each page's contents, Load (version text and
// centring) once per page, and closing any page ending the program.
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "page_events.h"
#include "page_window.h"
#include "pages.h"
#include "pages/options.h"
#include "pages/results.h"
#include "pages/scan_1.h"
#include "pages/select_file_1.h"
#include "pages/select_file_2.h"
#include "pages/splash.h"
#include "scripted_toolkit.h"
#include "wizard.h"

using nimbrel::ui::MessageKind;
using nimbrel::ui::PageWindow;
using nimbrel::ui::Wizard;
namespace testing = nimbrel::ui::testing;

namespace {

// The names of the pages created so far.
QStringList created_pages() {
  // Pages are found among the application's top-level widgets and not through the wizard, because
  // a wizard accessor such as options() creates its page when first called and would change the
  // answer.
  QStringList names;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<const PageWindow*>(window) || window->objectName() == QLatin1String("frmNull")) {
      names << window->objectName();
    }
  }
  // topLevelWidgets() promises no order, so the names are sorted. Expected lists must therefore be
  // alphabetical, as in {"options", "splash"}.
  names.sort();
  return names;
}

// Finds the control by object name and clicks its centre. A failed QVERIFY2 marks the test as
// failed but returns only from this helper, so the caller still runs its next lines.
void click(QWidget& page, const QString& control) {
  auto* widget = page.findChild<QWidget*>(control);
  QVERIFY2(widget != nullptr, qPrintable(control));
  QTest::mouseClick(widget, Qt::LeftButton);
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function, and around each data row of one,
// so each row starts with a new wizard that has created no page. Tests drive the pages by real
// clicks or by page_step(), then read the effects from the scripted toolkit, the event recorder
// and the list of visible windows.
class tst_flow : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    toolkit_ = std::make_unique<testing::ScriptedToolkit>();
    wizard_ = std::make_unique<Wizard>(*toolkit_);
  }

  void cleanup() {
    // The wizard goes first, while the toolkit it was built on still exists. The ending count is
    // read after that, so an ending caused by tearing down the pages would be caught too.
    wizard_.reset();
    QCOMPARE(toolkit_->endings, 0);
    toolkit_.reset();
    QCOMPARE(testing::visible_windows(), QStringList());
  }

  void start_up_shows_splash_only() {
    // The recorder has to exist before start(), or the splash page's show would be missed.
    testing::PageEventRecorder recorder;
    wizard_->start();
    QCOMPARE(recorder.events, QStringList{"show splash"});
    QCOMPARE(testing::visible_windows(), QStringList{"splash"});
    QCOMPARE(created_pages(), QStringList{"splash"});
  }

  void page_steps_data() {
    QTest::addColumn<QStringList>("path");    // pages stepped to from splash first
    QTest::addColumn<QString>("option");      // option chosen on the current page, if any
    QTest::addColumn<QString>("button");      // clicked on the current page
    QTest::addColumn<QStringList>("events");  // pages shown and hidden, in order
    QTest::addColumn<QString>("visible");     // the one page visible afterwards

    QTest::newRow("splash Next") << QStringList{} << ""
                                 << "cmd_next" << QStringList{"show options", "hide splash"} << "options";
    QTest::newRow("splash Back is disabled") << QStringList{} << ""
                                             << "cmd_back" << QStringList{} << "splash";
    // The option is clicked before recording starts, so the expected events hold only what Next
    // causes.
    QTest::newRow("options Next with optiona[0]")
        << QStringList{"options"} << "optiona[0]"
        << "cmd_next" << QStringList{"show select_file_1", "hide options"} << "select_file_1";
    QTest::newRow("options Next with optiona[1]")
        << QStringList{"options"} << "optiona[1]"
        << "cmd_next" << QStringList{"show select_file_2", "hide options"} << "select_file_2";
    // Next leaves the page as it is, hence the empty event list. The message it raises is checked
    // in options_without_a_choice_shows_message_and_stays().
    QTest::newRow("options Next with neither chosen") << QStringList{"options"} << ""
                                                      << "cmd_next" << QStringList{} << "options";
    QTest::newRow("select_file_1 Back") << QStringList{"options", "select_file_1"} << ""
                                        << "cmd_back" << QStringList{"show options", "hide select_file_1"} << "options";
    QTest::newRow("select_file_2 Back") << QStringList{"options", "select_file_2"} << ""
                                        << "cmd_back" << QStringList{"show options", "hide select_file_2"} << "options";
    QTest::newRow("scan_1 Back") << QStringList{"options", "select_file_1", "scan_1"} << ""
                                 << "cmd_back" << QStringList{"show select_file_1", "hide scan_1"} << "select_file_1";
    QTest::newRow("scan_2 Back") << QStringList{"options", "select_file_2", "scan_2"} << ""
                                 << "cmd_back" << QStringList{"show select_file_2", "hide scan_2"} << "select_file_2";
  }

  void page_steps() {
    QFETCH(QStringList, path);
    QFETCH(QString, option);
    QFETCH(QString, button);
    QFETCH(QStringList, events);
    QFETCH(QString, visible);

    wizard_->start();
    PageWindow* current = &wizard_->splash();
    // Walks the path with page_step(), without pressing any Next button. For {"options",
    // "select_file_1", "scan_1"} it steps splash to options, options to select_file_1, then
    // select_file_1 to scan_1, and current ends at scan_1.
    for (const QString& name : path) {
      PageWindow& next = testing::page_named(*wizard_, name);
      nimbrel::ui::page_step(*current, next);
      current = &next;
    }
    if (!option.isEmpty()) click(*current, option);

    // Created only now, so the shows and hides of the walk above stay out of the compared events.
    testing::PageEventRecorder recorder;
    click(*current, button);
    QCOMPARE(recorder.events, events);
    QCOMPARE(testing::visible_windows(), QStringList{visible});
  }

  void options_without_a_choice_shows_message_and_stays() {
    wizard_->start();
    auto& options = wizard_->options();
    nimbrel::ui::page_step(wizard_->splash(), options);

    QTest::mouseClick(options.cmd_next, Qt::LeftButton);
    // This check also guards front() below: a failed QCOMPARE leaves the function, so front() is
    // not called on an empty list.
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
    const auto& message = toolkit_->messages.front();
    QCOMPARE(message.kind, MessageKind::kInformation);
    QCOMPARE(message.text, QStringLiteral("Please select an option"));
    QCOMPARE(message.title, QStringLiteral("Nimbrel"));
    QCOMPARE(message.owner.data(), static_cast<QWidget*>(&options));
    QCOMPARE(testing::visible_windows(), QStringList{"options"});
    // The refused Next has not even created a file page. The extra parentheses keep the
    // preprocessor from splitting the braced list at its comma.
    QCOMPARE(created_pages(), (QStringList{"options", "splash"}));

    // Choosing afterwards moves on.
    QTest::mouseClick(options.optiona[1], Qt::LeftButton);
    QTest::mouseClick(options.cmd_next, Qt::LeftButton);
    QCOMPARE(testing::visible_windows(), QStringList{"select_file_2"});
    QCOMPARE(toolkit_->messages.size(), std::size_t{1});
  }

  // Going back and forth keeps every page's instance and contents.
  void back_keeps_each_page_contents() {
    wizard_->start();
    auto& options = wizard_->options();
    QTest::mouseClick(wizard_->splash().cmd_next, Qt::LeftButton);

    QTest::mouseClick(options.optiona[0], Qt::LeftButton);
    QTest::mouseClick(options.cmd_next, Qt::LeftButton);
    auto& single = wizard_->select_file_1();
    single.Text1->setText(QStringLiteral("/lists/a.txt"));
    // Visibility set at run time is part of what must survive, like the text and the window title;
    // it is checked again after the detour through the other branch.
    single.Text1->show();
    single.setWindowTitle(QStringLiteral("chosen"));
    nimbrel::ui::page_step(single, wizard_->scan_1());
    auto& scan = wizard_->scan_1();
    scan.Label7->setText(QStringLiteral("of 3 addresses"));
    QTest::mouseClick(scan.cmd_back, Qt::LeftButton);
    QTest::mouseClick(single.cmd_back, Qt::LeftButton);

    QVERIFY(options.optiona[0]->isChecked());
    QVERIFY(!options.optiona[1]->isChecked());
    QTest::mouseClick(options.optiona[1], Qt::LeftButton);
    QVERIFY(!options.optiona[0]->isChecked());
    QTest::mouseClick(options.cmd_next, Qt::LeftButton);
    auto& merge = wizard_->select_file_2();
    merge.lstFiles->addItems({QStringLiteral("/lists/b.txt"), QStringLiteral("/lists/c.txt")});
    QTest::mouseClick(merge.cmd_back, Qt::LeftButton);
    QVERIFY(options.optiona[1]->isChecked());

    QTest::mouseClick(options.optiona[0], Qt::LeftButton);
    QTest::mouseClick(options.cmd_next, Qt::LeftButton);
    // Comparing addresses shows that the page was kept, not rebuilt and refilled.
    QCOMPARE(&wizard_->select_file_1(), &single);
    QCOMPARE(testing::visible_windows(), QStringList{"select_file_1"});
    QCOMPARE(single.Text1->text(), QStringLiteral("/lists/a.txt"));
    QVERIFY(single.Text1->isVisible());
    QCOMPARE(single.windowTitle(), QStringLiteral("chosen"));
    nimbrel::ui::page_step(single, scan);
    QCOMPARE(scan.Label7->text(), QStringLiteral("of 3 addresses"));
    QCOMPARE(merge.lstFiles->count(), 2);
    // Hidden pages still count as created. scan_2 and results were not visited, so they must be
    // absent, and so must frmNull.
    QCOMPARE(created_pages(), (QStringList{"options", "scan_1", "select_file_1", "select_file_2", "splash"}));
  }

  void version_label_set_on_load_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : testing::kWizardPages) {
      if (QLatin1String(page) != QLatin1String("results")) QTest::newRow(page) << QString::fromLatin1(page);
    }
  }

  void version_label_set_on_load() {
    QFETCH(QString, page);
    PageWindow& window = testing::page_named(*wizard_, page);
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label3"));
    QVERIFY(label != nullptr);
    // Before the first show the label still holds its design text. The new text is expected
    // straight after show(), with no event loop in between, so Load has to run inside show().
    QCOMPARE(label->text(), QStringLiteral("Version : 2.2"));
    window.show();
    QCOMPARE(label->text(), QStringLiteral("v3.2"));
    window.hide();
  }

  void centred_once_and_not_again_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : testing::kWizardPages) QTest::newRow(page) << QString::fromLatin1(page);
  }

  // Centred on its first show; moved by the user, it comes back where it was
  // left.
  void centred_once_and_not_again() {
    QFETCH(QString, page);
    PageWindow& window = testing::page_named(*wizard_, page);
    QVERIFY(!window.requested_position_twips().has_value());
    window.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Twips at 15 to the pixel, measured with the window frame once the page is shown. A frame 537
    // pixels wide on a screen 800 wide gives (800 - 537) * 15 / 2.0 = 1972.5; dividing by an
    // integer 2 would lose the half.
    const QPointF centre((screen.width() - window.frameGeometry().width()) * 15 / 2.0,
                         (screen.height() - window.frameGeometry().height()) * 15 / 2.0);
    QCOMPARE(window.requested_position_twips().value(), centre);

    window.move(10, 20);
    window.hide();
    window.show();
    QCOMPARE(window.pos(), QPoint(10, 20));
    // The requested position is still the one from the first show: neither the move nor the second
    // show replaces it.
    QCOMPARE(window.requested_position_twips().value(), centre);
    window.hide();
  }

  void closing_any_page_ends_the_program_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : testing::kWizardPages) QTest::newRow(page) << QString::fromLatin1(page);
  }

  // Here the ending is recorded; tst_ending checks the real process end.
  void closing_any_page_ends_the_program() {
    QFETCH(QString, page);
    PageWindow& window = testing::page_named(*wizard_, page);
    window.show();
    window.close();
    QCOMPARE(toolkit_->endings, 1);
    // No question first, not even on results.
    QVERIFY(toolkit_->messages.empty());
    window.hide();
    // cleanup() demands a count of zero, so the expected ending is cleared here; otherwise every
    // row would fail there.
    toolkit_->endings = 0;
  }

 private:
  // Members are destroyed in reverse order, so declaring the toolkit first lets it outlive the
  // wizard even without cleanup().
  std::unique_ptr<testing::ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_flow)
#include "tst_flow.moc"
