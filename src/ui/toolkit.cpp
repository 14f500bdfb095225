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
#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

extern "C" void on_ending_signal(int signo) {
  const int saved_errno = errno;
  remove_live_files();
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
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
  // A second signal takes the default action at once, should no event pass
  // come (the work files are gone with the first).
  catch_ending_signals(on_ending_signal, SA_RESTART | SA_RESETHAND);
}

Toolkit& toolkit() { return installed != nullptr ? *installed : real_toolkit(); }

Toolkit* install_toolkit(Toolkit* replacement) {
  Toolkit* previous = &toolkit();
  installed = replacement;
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
