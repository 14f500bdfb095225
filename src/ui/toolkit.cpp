#include "toolkit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "nimbrel/signals.h"
#include "twips.h"

namespace nimbrel::ui {
namespace {

// The toolkit of the running program: real dialogs and a real exit.
class QtToolkit final : public Toolkit {
 public:
  void inform(QWidget* owner, const QString& text, const QString& title) override {
    make_message_box(MessageKind::kInformation, owner, text, title)->exec();
  }

  bool ask_yes_no(QWidget* owner, const QString& text, const QString& title) override {
    return make_message_box(MessageKind::kYesNo, owner, text, title)->exec() == QMessageBox::Yes;
  }

  QString open_file(QWidget* owner, const QString& start_path) override {
    return QFileDialog::getOpenFileName(owner, QString(), start_path);
  }

  QStringList open_files(QWidget* owner, const QString& start_path) override {
    return QFileDialog::getOpenFileNames(owner, QString(), start_path);
  }

  QString save_file(QWidget* owner, const QString& title, const QString& start_path) override {
    // Qt's dialog asks before replacing unless told not to.
    return QFileDialog::getSaveFileName(owner, title, start_path);
  }

  [[noreturn]] void end_program() override {
    remove_live_files();
    // _Exit runs no destructor and no handler; the system closes every
    // file still open. Buffered standard output is written first.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }

  [[noreturn]] void end_by_signal(int signo) override {
    std::fflush(nullptr);
    nimbrel::end_by_signal(signo);
  }
};

// The self-pipe through which a signal handler hands the signal to the
// event loop: [0] read by the notifier, [1] written by the handler.
int g_signal_pipe[2] = {-1, -1};
// The same for the watchdog thread, which ends the program by the signal
// itself when the event loop has not done so in time.
int g_watchdog_pipe[2] = {-1, -1};

// How long the event loop has to end the program after an ending signal
// before the watchdog does: a handler busy for longer (a blocked system
// call, a long fill) must not keep the program from ending.
constexpr int kWatchdogMs = 1000;

// False while a test has its own toolkit in place: the watchdog then leaves
// the ending to that toolkit.
std::atomic<bool> g_real_toolkit_in_use{true};

extern "C" void on_ending_signal(int signo) {
  const int saved_errno = errno;
  remove_live_files();
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
  [[maybe_unused]] const ssize_t woken = ::write(g_watchdog_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Waits for a signal's byte, gives the event loop kWatchdogMs to end the
// program, and then ends it by that signal from here.
void watch_for_ending() {
  unsigned char byte = 0;
  while (::read(g_watchdog_pipe[0], &byte, 1) != 1) {
    if (errno != EINTR) return;
  }
  ::usleep(kWatchdogMs * 1000);
  if (!g_real_toolkit_in_use.load()) return;
  nimbrel::end_by_signal(byte);
}

QtToolkit& real_toolkit() {
  static QtToolkit instance;
  return instance;
}

Toolkit* installed = nullptr;

}  // namespace

QStringList Toolkit::open_files(QWidget* owner, const QString& start_path) {
  const QString picked = open_file(owner, start_path);
  return picked.isEmpty() ? QStringList() : QStringList{picked};
}

QString Toolkit::save_file(QWidget*, const QString&, const QString&) { return {}; }

void Toolkit::end_by_signal(int) { end_program(); }

void end_program_on_signals() {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    unsigned char byte = 0;
    if (::read(g_signal_pipe[0], &byte, 1) == 1) toolkit().end_by_signal(byte);
  });
  if (::pipe2(g_watchdog_pipe, O_CLOEXEC) == 0) {
    // The thread takes none of the signals: they go to the event loop.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(watch_for_ending).detach();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  // A second signal takes the default action at once, should no event pass
  // come (the work files are gone with the first).
  catch_ending_signals(on_ending_signal, SA_RESTART | SA_RESETHAND);
}

Toolkit& toolkit() { return installed != nullptr ? *installed : real_toolkit(); }

Toolkit* install_toolkit(Toolkit* replacement) {
  Toolkit* previous = &toolkit();
  installed = replacement;
  g_real_toolkit_in_use.store(replacement == nullptr);
  return previous == &real_toolkit() ? nullptr : previous;
}

std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, QWidget* owner, const QString& text,
                                              const QString& title) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(title);
  box->setText(text);
  box->setTextFormat(Qt::PlainText);
  // Application-modal: while the box is open no page takes input.
  box->setWindowModality(Qt::ApplicationModal);
  if (kind == MessageKind::kInformation) {
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
  } else {
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
  }
  return box;
}

QSize screen_size_twips() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize(0, 0);
  return {to_twips(pixels.width()), to_twips(pixels.height())};
}

}  // namespace nimbrel::ui
