// The toolkit layer: the event pump, the message boxes, the page window's
// Load, focus, closing, centring and mouse pointer, and the page fonts.
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <thread>

#include "event_pump.h"
#include "fonts.h"
#include "page_events.h"
#include "page_window.h"
#include "scripted_toolkit.h"
#include "toolkit.h"

using namespace std::chrono_literals;
using nimbrel::ui::MessageKind;
using nimbrel::ui::PageWindow;
using nimbrel::ui::QtEventPump;
using nimbrel::ui::testing::ScriptedToolkit;

namespace {

QtEventPump::Clock::time_point fake_now;
QtEventPump::Clock::time_point fake_clock() { return fake_now; }

// Queues a call that counts into `ran` when the waiting events are run.
void post_counter(int& ran) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&ran] { ++ran; }, Qt::QueuedConnection);
}

// A page that records its Load and centres itself there, as pages do.
class ProbePage : public PageWindow {
 public:
  ProbePage() : PageWindow(QStringLiteral("probe"), QStringLiteral("Probe")) {}
  int loads = 0;
  bool visible_during_load = false;

 protected:
  void load() override {
    ++loads;
    visible_during_load = isVisible();
    nimbrel::ui::center_form(*this);
  }
};

// Closes whatever modal window is open after `delay`, unless destroyed
// first: a box that waits where it should not fails the test, not hangs it.
std::unique_ptr<QTimer> close_modal_after(std::chrono::milliseconds delay) {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &QTimer::timeout, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  timer->start(delay);
  return timer;
}

}  // namespace

class tst_toolkit : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QCOMPARE(nimbrel::ui::testing::visible_windows(), QStringList()); }

  void pump_runs_waiting_events_once_a_frame() {
    QtEventPump pump(&fake_clock);
    int ran = 0;
    post_counter(ran);
    fake_now += 14ms;
    pump.pump();
    QCOMPARE(ran, 0);
    fake_now += 1ms;
    pump.pump();
    QCOMPARE(ran, 1);
    // The frame counts from the last run, not from the first call.
    post_counter(ran);
    fake_now += 14ms;
    pump.pump();
    QCOMPARE(ran, 1);
    fake_now += 1ms;
    pump.pump();
    QCOMPARE(ran, 2);
  }

  void pump_with_zero_interval_runs_every_call() {
    QtEventPump pump(&fake_clock);
    pump.set_interval(QtEventPump::Clock::duration::zero());
    int ran = 0;
    for (int expected = 1; expected <= 3; ++expected) {
      post_counter(ran);
      pump.pump();
      QCOMPARE(ran, expected);
    }
  }

  // The default clock is the monotonic clock at a coarser resolution: it
  // never runs ahead of it and lags by less than a frame, so a pump left to
  // its default clock still runs the waiting events once a frame has passed.
  void pump_default_clock_follows_the_monotonic_clock() {
    QtEventPump pump;
    const auto before = QtEventPump::Clock::now();
    const auto coarse = QtEventPump::coarse_now();
    const auto after = QtEventPump::Clock::now();
    QVERIFY(coarse <= after);
    QVERIFY(coarse >= before - QtEventPump::kFrame);

    std::this_thread::sleep_for(2 * QtEventPump::kFrame);
    int ran = 0;
    post_counter(ran);
    pump.pump();
    QCOMPARE(ran, 1);
  }

  // A long loop that calls the pump after every item acts on a close of the
  // window within one frame.
  void close_during_a_loop_is_acted_on_within_a_frame() {
    ScriptedToolkit toolkit;
    QtEventPump pump(&fake_clock);
    ProbePage page;
    page.show();
    QCoreApplication::postEvent(&page, new QCloseEvent);
    int items = 0;
    while (toolkit.endings == 0 && items < 1000) {
      fake_now += 100us;  // one item
      pump.pump();
      ++items;
    }
    QCOMPARE(toolkit.endings, 1);
    QVERIFY2(items <= 150, qPrintable(QStringLiteral("acted on after %1 items").arg(items)));
    page.hide();
  }

  void message_box_kinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("default_button");
    QTest::newRow("information: icon and OK") << int(MessageKind::kInformation) << int(QMessageBox::Information)
                                              << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    QTest::newRow("question: no icon, Yes default") << int(MessageKind::kYesNo) << int(QMessageBox::NoIcon)
                                                    << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes);
  }

  // The real boxes are built and looked at, never shown.
  void message_box_kinds() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, default_button);
    const auto box = nimbrel::ui::make_message_box(MessageKind(kind), nullptr, QStringLiteral("Are You Sure ?"),
                                                   QStringLiteral("Nimbrel Important Notice"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Nimbrel Important Notice"));
    QCOMPARE(box->text(), QStringLiteral("Are You Sure ?"));
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(int(box->standardButtons()), buttons);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::StandardButton(default_button)));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QVERIFY(!box->isVisible());
    if (MessageKind(kind) == MessageKind::kYesNo) QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
  }

  // A short text under a long title: shown, the box is as wide as a title
  // bar needs to show the whole title, the icon and buttons beside it.
  void message_box_is_wide_enough_for_its_title_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("Quit") << int(MessageKind::kYesNo) << "Are You Sure ?" << "Nimbrel Important Notice";
    QTest::newRow("a short message") << int(MessageKind::kInformation) << "Please select an option" << "Nimbrel";
  }

  void message_box_is_wide_enough_for_its_title() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    const auto box = nimbrel::ui::make_message_box(MessageKind(kind), nullptr, text, title);
    box->setWindowModality(Qt::NonModal);  // nothing to block in a test
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QFont bold = box->font();
    bold.setBold(true);
    const int title_width = QFontMetrics(bold).horizontalAdvance(title);
    QCOMPARE(nimbrel::ui::title_bar_width(*box, title), title_width + 6 * QFontMetrics(bold).height());
    QVERIFY2(box->width() >= nimbrel::ui::title_bar_width(*box, title),
             qPrintable(QStringLiteral("%1 px wide").arg(box->width())));
    box->hide();
  }

  // In the middle of a run (a handler called from the event pump) a real
  // box does not wait: the handler returns at once, the run goes on, and
  // the box stays open, modal, until it is answered; a Yes answered then
  // still acts. Outside a run the box waits as before.
  void real_box_inside_a_run_does_not_wait_data() {
    QTest::addColumn<bool>("yes_no");
    QTest::newRow("information") << false;
    QTest::newRow("Yes and No, answered Yes") << true;
  }

  void real_box_inside_a_run_does_not_wait() {
    QFETCH(bool, yes_no);
    QtEventPump pump;
    pump.set_interval(0ms);
    ProbePage page;
    page.show();
    bool returned = false;
    int yes = 0;
    QMetaObject::invokeMethod(
        &page,
        [&] {
          QVERIFY(QtEventPump::running_events());
          if (yes_no) {
            nimbrel::ui::toolkit().ask_yes_no_then(&page, QStringLiteral("Are You Sure ?"),
                                                   QStringLiteral("Nimbrel Important Notice"), [&yes] { ++yes; });
          } else {
            nimbrel::ui::toolkit().inform(&page, QStringLiteral("Please wait"), QStringLiteral("Nimbrel"));
          }
          returned = true;
        },
        Qt::QueuedConnection);
    // Should the box wait after all, it is closed after a while, so that
    // the test fails rather than hangs.
    const auto watchdog = close_modal_after(5s);
    pump.pump();
    QVERIFY(!QtEventPump::running_events());
    QVERIFY(returned);
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    box->button(yes_no ? QMessageBox::Yes : QMessageBox::Ok)->click();
    QCOMPARE(yes, yes_no ? 1 : 0);
    QTRY_VERIFY(box.isNull());  // it deletes itself once answered
    page.hide();
  }

  // The save dialog refuses what its check refuses while it stays open,
  // before any question about replacing the file; another name is taken.
  void save_dialog_stays_open_on_a_refused_file() {
    ScriptedToolkit toolkit;
    QTemporaryDir dir;
    QFile read(dir.filePath(QStringLiteral("read.txt")));
    QVERIFY(read.open(QIODevice::WriteOnly));
    read.close();
    const QString refused = dir.filePath(QStringLiteral("read.txt"));
    QStringList checked;
    const auto dialog = nimbrel::ui::make_save_dialog(
        nullptr, QStringLiteral("Save the unique addresses"), dir.path(), [&](const QString& path) {
          checked << path;
          return path == refused ? QStringLiteral("is a list that this run read") : QString();
        });
    dialog->setWindowModality(Qt::NonModal);
    const auto watchdog = close_modal_after(5s);  // a replace question would wait
    dialog->show();
    dialog->selectFile(refused);
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));  // as Save or Return does
    QVERIFY(dialog->isVisible());
    QCOMPARE(checked, QStringList{refused});
    QCOMPARE(toolkit.messages.size(), std::size_t{1});
    QCOMPARE(toolkit.messages[0].kind, MessageKind::kInformation);
    QCOMPARE(toolkit.messages[0].title, QStringLiteral("Nimbrel"));
    QCOMPARE(toolkit.messages[0].text, QStringLiteral("is a list that this run read"));

    const QString other = dir.filePath(QStringLiteral("unique addresses.txt"));
    dialog->selectFile(other);
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));  // as Save or Return does
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->selectedFiles(), QStringList{other});
    QCOMPARE(toolkit.messages.size(), std::size_t{1});
  }

  void scripted_toolkit_replaces_the_real_one_while_it_lives() {
    nimbrel::ui::Toolkit* real = &nimbrel::ui::toolkit();
    {
      ScriptedToolkit toolkit;
      QCOMPARE(&nimbrel::ui::toolkit(), static_cast<nimbrel::ui::Toolkit*>(&toolkit));
      nimbrel::ui::toolkit().end_program();
      QCOMPARE(toolkit.endings, 1);
    }
    QCOMPARE(&nimbrel::ui::toolkit(), real);
  }

  // "Verdana" resolves to itself or to the chosen substitute, never to an
  // unrelated default.
  void page_font_resolves_to_verdana_or_a_close_sans() {
    nimbrel::ui::install_font_substitutions();
    const QString family = QFontInfo(nimbrel::ui::page_font(nimbrel::ui::FontStyle::kBody)).family();
    QVERIFY2(family == QLatin1String("Verdana") || family == QLatin1String("DejaVu Sans"), qPrintable(family));
  }

  void load_runs_once_before_the_window_is_visible() {
    ProbePage page;
    QVERIFY(!page.loaded());
    page.show();
    page.hide();
    page.show();
    QCOMPARE(page.loads, 1);
    QVERIFY(!page.visible_during_load);
    QVERIFY(page.isVisible());
    page.hide();
  }

  void first_show_focuses_first_visible_enabled_control() {
    ProbePage page;
    auto* hidden = new QPushButton(&page);
    auto* disabled = new QPushButton(&page);
    auto* wanted = new QPushButton(&page);
    auto* later = new QPushButton(&page);
    hidden->hide();
    disabled->setEnabled(false);
    page.set_focus_order({hidden, disabled, wanted, later});
    page.show();
    QCOMPARE(page.focusWidget(), wanted);
    page.hide();
  }

  void closing_a_page_ends_the_program_and_changes_nothing_else() {
    ScriptedToolkit toolkit;
    ProbePage page;
    page.show();
    QVERIFY(!page.close());
    QCOMPARE(toolkit.endings, 1);
    QVERIFY(page.isVisible());
    QVERIFY(toolkit.messages.empty());
    page.hide();
  }

  // The position is computed in twips from the outer size and the whole
  // screen, and handed on with its half twip.
  void center_form_uses_outer_size_and_whole_screen() {
    ProbePage page;
    page.show();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size() * 15;
    const QSize outer = page.frameGeometry().size() * 15;
    const auto position = page.requested_position_twips();
    QVERIFY(position.has_value());
    QCOMPARE(position->x(), (screen.width() - outer.width()) / 2.0);
    QCOMPARE(position->y(), (screen.height() - outer.height()) / 2.0);
    if ((screen.width() - outer.width()) % 2 != 0) QCOMPARE(std::fmod(position->x(), 1.0), 0.5);
    QVERIFY(std::abs(page.x() - position->x() / 15) <= 0.5);
    QVERIFY(std::abs(page.y() - position->y() / 15) <= 0.5);
    page.hide();
  }

  void mouse_pointer_hourglass_and_back() {
    ProbePage page;
    page.set_mouse_pointer(nimbrel::ui::MousePointer::kHourglass);
    QCOMPARE(page.cursor().shape(), Qt::WaitCursor);
    page.set_mouse_pointer(nimbrel::ui::MousePointer::kDefault);
    QCOMPARE(page.cursor().shape(), Qt::ArrowCursor);
  }
};

QTEST_MAIN(tst_toolkit)
#include "tst_toolkit.moc"
