// The toolkit layer: the message boxes (a real one open while a job goes on
// beside the window), the page window's Load, focus, closing, centring and
// mouse pointer, and the page fonts.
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
#include <atomic>
#include <thread>

#include "background_job.h"
#include "fonts.h"
#include "page_events.h"
#include "page_window.h"
#include "scripted_toolkit.h"
#include "toolkit.h"
#include "wizard.h"

using namespace std::chrono_literals;
using nimbrel::ui::MessageKind;
using nimbrel::ui::PageWindow;
using nimbrel::ui::testing::ScriptedToolkit;
using nimbrel::ui::Wizard;

namespace {

// A page that records its Load and centres itself there, as pages do.
class ProbePage : public PageWindow {
 public:
  explicit ProbePage(Wizard& wizard) : PageWindow(wizard, QStringLiteral("probe"), QStringLiteral("Probe")) {}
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
  void init() {
    toolkit_ = std::make_unique<ScriptedToolkit>();
    wizard_ = std::make_unique<Wizard>(*toolkit_);
  }

  void cleanup() {
    wizard_.reset();
    toolkit_.reset();
    QCOMPARE(nimbrel::ui::testing::visible_windows(), QStringList());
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

  // A real box waits for its answer in a loop of its own, and a job going
  // on beside the window goes on meanwhile: what it reports, and its end,
  // are shown while the box is open.
  void a_job_goes_on_while_a_real_box_is_open_data() {
    QTest::addColumn<bool>("yes_no");
    QTest::newRow("information") << false;
    QTest::newRow("Yes and No") << true;
  }

  void a_job_goes_on_while_a_real_box_is_open() {
    QFETCH(bool, yes_no);
    ProbePage page(*wizard_);
    page.show();
    std::atomic<bool> box_open{false};
    int reports_while_open = 0;
    bool ended_while_open = false;
    QTimer::singleShot(0, &page, [&] {
      wizard_->start_job(
          [&box_open](nimbrel::RunChannel& channel) {
            while (!box_open) std::this_thread::sleep_for(1ms);
            for (int i = 0; i <= 50; ++i) {
              channel.sink().show_progress(i, 50);
              std::this_thread::sleep_for(2ms);
            }
          },
          [&](const nimbrel::RunChannel::Taken& taken) {
            if (QApplication::activeModalWidget() == nullptr) return;
            ++reports_while_open;
            if (!taken.finished) return;
            ended_while_open = !taken.error;
            QApplication::activeModalWidget()->close();  // the user answers
          });
      QTimer::singleShot(0, &page, [&] { box_open = QApplication::activeModalWidget() != nullptr; });
    });
    const auto watchdog = close_modal_after(10s);  // a job held up fails, not hangs
    if (yes_no) {
      QVERIFY(!nimbrel::ui::qt_toolkit().ask_yes_no(&page, QStringLiteral("Are You Sure ?"),
                                                     QStringLiteral("Nimbrel Important Notice")));
    } else {
      nimbrel::ui::qt_toolkit().inform(&page, QStringLiteral("Please wait"), QStringLiteral("Nimbrel"));
    }
    QVERIFY(ended_while_open);
    QVERIFY2(reports_while_open >= 2, qPrintable(QString::number(reports_while_open)));
    page.hide();
  }

  // The save dialog refuses what its check refuses while it stays open,
  // before any question about replacing the file; another name is taken.
  void save_dialog_stays_open_on_a_refused_file() {
    ScriptedToolkit& toolkit = *toolkit_;
    QTemporaryDir dir;
    QFile read(dir.filePath(QStringLiteral("read.txt")));
    QVERIFY(read.open(QIODevice::WriteOnly));
    read.close();
    const QString refused = dir.filePath(QStringLiteral("read.txt"));
    QStringList checked;
    const auto dialog = nimbrel::ui::make_save_dialog(
        toolkit, nullptr, QStringLiteral("Save the unique addresses"), dir.path(), [&](const QString& path) {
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

  // "Verdana" resolves to itself or to the chosen substitute, never to an
  // unrelated default.
  void page_font_resolves_to_verdana_or_a_close_sans() {
    nimbrel::ui::install_font_substitutions();
    const QString family = QFontInfo(nimbrel::ui::page_font(nimbrel::ui::FontStyle::kBody)).family();
    QVERIFY2(family == QLatin1String("Verdana") || family == QLatin1String("DejaVu Sans"), qPrintable(family));
  }

  void load_runs_once_before_the_window_is_visible() {
    ProbePage page(*wizard_);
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
    ProbePage page(*wizard_);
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
    ScriptedToolkit& toolkit = *toolkit_;
    ProbePage page(*wizard_);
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
    ProbePage page(*wizard_);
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
    ProbePage page(*wizard_);
    page.set_mouse_pointer(nimbrel::ui::MousePointer::kHourglass);
    QCOMPARE(page.cursor().shape(), Qt::WaitCursor);
    page.set_mouse_pointer(nimbrel::ui::MousePointer::kDefault);
    QCOMPARE(page.cursor().shape(), Qt::ArrowCursor);
  }

 private:
  std::unique_ptr<ScriptedToolkit> toolkit_;
  std::unique_ptr<Wizard> wizard_;
};

QTEST_MAIN(tst_toolkit)
#include "tst_toolkit.moc"
