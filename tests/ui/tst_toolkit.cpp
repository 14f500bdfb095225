// The toolkit layer: the message boxes (a real one open while a job goes on
// beside the window), the save dialog that closes only once it has saved,
// the page window's Load, focus, closing, centring and mouse pointer, and
// the page fonts.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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

  // The save dialog takes a file only once it has been saved: a refused
  // file is told while the dialog stays open, before any question about
  // replacing it; a save is made after that question (Yes), never after
  // No; a save that fails is told and the dialog stays open, whatever the
  // file (a new one, one replaced, a name too long for the folder); another
  // file is then saved and closes it.
  void save_dialog_closes_only_once_saved_data() {
    QTest::addColumn<QString>("first");      // the first file chosen, in the folder
    QTest::addColumn<bool>("exists");        // it is there beforehand
    QTest::addColumn<QString>("answer");     // to the question about replacing it: "yes", "no", "" (none)
    QTest::addColumn<QString>("told");       // the message over the dialog; "" none
    QTest::addColumn<QStringList>("saves");  // the files saved, in order (their names)
    const QString long_name = QString(300, QLatin1Char('n'));
    QTest::newRow("refused: no question, no save")
        << "read.txt" << true << "" << "refused read.txt" << QStringList{"new.txt"};
    QTest::newRow("new file that fails") << "fails.txt" << false << "" << "failed fails.txt"
                                         << QStringList{"fails.txt", "new.txt"};
    QTest::newRow("name too long for the folder")
        << long_name << false << "" << "failed " + long_name << QStringList{long_name, "new.txt"};
    QTest::newRow("replacing a file that fails") << "fails.txt" << true << "yes" << "failed fails.txt"
                                                 << QStringList{"fails.txt", "new.txt"};
    QTest::newRow("not replacing: no save") << "old.txt" << true << "no" << "" << QStringList{"new.txt"};
    QTest::newRow("replacing a file") << "old.txt" << true << "yes" << "" << QStringList{"old.txt"};
  }

  void save_dialog_closes_only_once_saved() {
    QFETCH(QString, first);
    QFETCH(bool, exists);
    QFETCH(QString, answer);
    QFETCH(QString, told);
    QFETCH(QStringList, saves);
    ScriptedToolkit& toolkit = *toolkit_;
    QTemporaryDir dir;
    if (exists) {
      QFile file(dir.filePath(first));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList events;  // "refuse NAME", "question NAME", "save NAME", in order
    QStringList saved;
    nimbrel::ui::Toolkit::SaveSteps steps;
    steps.refuse = [&](const QString& path) {
      const QString name = QFileInfo(path).fileName();
      events << QStringLiteral("refuse ") + name;
      return name == QLatin1String("read.txt") ? QStringLiteral("refused read.txt") : QString();
    };
    steps.save = [&](const QString& path, const nimbrel::ui::Toolkit::SaveDone& done) {
      const QString name = QFileInfo(path).fileName();
      events << QStringLiteral("save ") + name;
      saved << name;
      done(name == QLatin1String("new.txt") || name == QLatin1String("old.txt") ? QString()
                                                                                 : QStringLiteral("failed ") + name);
    };
    const auto dialog = nimbrel::ui::make_save_dialog(toolkit, nullptr, QStringLiteral("Save the unique addresses"),
                                                      dir.path(), steps);
    dialog->setWindowModality(Qt::NonModal);
    // Qt's question about replacing: answered as scripted, recorded in turn.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      events << QStringLiteral("question ") + first;
      box->button(answer == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    answerer.start(10);
    const auto watchdog = close_modal_after(10s);  // an unanswered question fails, not hangs
    dialog->show();
    dialog->selectFile(dir.filePath(first));
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));  // as Save or Return does

    QStringList expected = {QStringLiteral("refuse ") + first};
    if (!answer.isEmpty()) expected << QStringLiteral("question ") + first;
    if (told.startsWith(QLatin1String("failed")) || answer == QLatin1String("yes")) {
      expected << QStringLiteral("save ") + first;
    }
    QCOMPARE(events, expected);
    const bool stays_open = !told.isEmpty() || answer == QLatin1String("no");
    QCOMPARE(dialog->isVisible(), stays_open);
    QCOMPARE(toolkit.messages.size(), std::size_t{told.isEmpty() ? 0u : 1u});
    if (!told.isEmpty()) {
      QCOMPARE(toolkit.messages[0].kind, MessageKind::kInformation);
      QCOMPARE(toolkit.messages[0].title, QStringLiteral("Nimbrel"));
      QCOMPARE(toolkit.messages[0].text, told);
      QCOMPARE(toolkit.messages[0].owner.data(), dialog.get());
    }
    if (dialog->isVisible()) {
      // The user chooses another file there.
      const QString other = dir.filePath(QStringLiteral("new.txt"));
      dialog->selectFile(other);
      QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));
      QVERIFY(!dialog->isVisible());
      QCOMPARE(dialog->selectedFiles(), QStringList{other});
    }
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(saved, saves);
  }

  // While its save goes on, the dialog takes no input: it is disabled
  // under a busy cursor, and neither accepting it again nor Escape nor its
  // close box starts a second save or closes it. The save's end closes it,
  // or, when the save failed, gives it back enabled with the message over
  // it and the focus where it was.
  void save_dialog_is_busy_while_it_saves_data() {
    QTest::addColumn<QString>("why");  // how the save ends; "" saved
    QTest::newRow("saved") << QString();
    QTest::newRow("failed") << QStringLiteral("The list could not be saved as ...");
  }

  void save_dialog_is_busy_while_it_saves() {
    QFETCH(QString, why);
    ScriptedToolkit& toolkit = *toolkit_;
    QTemporaryDir dir;
    int saves = 0;
    nimbrel::ui::Toolkit::SaveDone finish;
    nimbrel::ui::Toolkit::SaveSteps steps;
    steps.save = [&](const QString&, const nimbrel::ui::Toolkit::SaveDone& done) {
      ++saves;
      finish = done;
    };
    const auto dialog = nimbrel::ui::make_save_dialog(toolkit, nullptr, QStringLiteral("Save the unique addresses"),
                                                      dir.path(), steps);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    dialog->selectFile(dir.filePath(QStringLiteral("new.txt")));
    QWidget* focused = dialog->focusWidget();
    QVERIFY(focused != nullptr);
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));
    QCOMPARE(saves, 1);
    QVERIFY(!dialog->isEnabled());
    QCOMPARE(dialog->cursor().shape(), Qt::BusyCursor);

    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "reject"));
    QVERIFY(!dialog->close());
    QCOMPARE(saves, 1);
    QVERIFY(dialog->isVisible());

    finish(why);
    QVERIFY(toolkit.messages.size() == (why.isEmpty() ? 0u : 1u));
    QCOMPARE(dialog->isVisible(), !why.isEmpty());
    if (why.isEmpty()) {
      QCOMPARE(dialog->result(), int(QDialog::Accepted));
      return;
    }
    QCOMPARE(toolkit.messages[0].text, why);
    QCOMPARE(toolkit.messages[0].owner.data(), dialog.get());
    QVERIFY(dialog->isEnabled());
    QCOMPARE(dialog->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(dialog->focusWidget(), focused);
    dialog->hide();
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
