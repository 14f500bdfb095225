#include "toolkit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "nimbrel/records.h"
#include "nimbrel/signals.h"
#include "twips.h"

namespace nimbrel::ui {
namespace {

QStringList open_lists(QWidget* owner, const QString& start_path, const QString& title,
                       QFileDialog::FileMode mode);

// The toolkit of the running program: real dialogs and a real exit.

class QtToolkit final : public Toolkit {
 public:
  void inform(QWidget* owner, const QString& text, const QString& title) override {
    make_message_box(MessageKind::kInformation, owner, text, title)->exec();
  }

  bool ask_yes_no(QWidget* owner, const QString& text, const QString& title) override {
    return make_message_box(MessageKind::kYesNo, owner, text, title)->exec() == QMessageBox::Yes;
  }

  QString open_file(QWidget* owner, const QString& start_path, const QString& title) override {
    const QStringList chosen = open_lists(owner, start_path, title, QFileDialog::ExistingFile);
    return chosen.isEmpty() ? QString() : chosen.front();
  }

  QStringList open_files(QWidget* owner, const QString& start_path, const QString& title) override {
    return open_lists(owner, start_path, title, QFileDialog::ExistingFiles);
  }

  QString save_file_checked(QWidget* owner, const QString& title, const QString& start_path,
                            const SaveSteps& steps) override {
    const std::unique_ptr<QFileDialog> dialog = make_save_dialog(*this, owner, title, start_path, steps);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().front();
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

// The open dialog of lists, filtering by the endings of text lists,
// spreadsheets and mail (all files shown at first: a list may have any name,
// and a mail program's mbox has none). A Maildir is a folder: chosen with
// Open, it is taken instead of being entered.
class OpenListDialog final : public QFileDialog {
 public:
  OpenListDialog(QWidget* owner, const QString& start_path, const QString& title, FileMode mode)
      : QFileDialog(owner, title, start_path) {
    setFileMode(mode);
    setOption(QFileDialog::DontUseNativeDialog);
    const QString all = QStringLiteral("All files (*)");
    setNameFilters({all, QStringLiteral("Text lists (*.txt *.csv *.tsv *.vcf *.ldif)"),
                    QStringLiteral("Spreadsheets (*.xlsx *.ods)"), QStringLiteral("Mail (*.eml *.mbox *.mbx)")});
    selectNameFilter(all);
  }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1 && QFileInfo(chosen.front()).isDir() &&
        is_maildir(QFile::encodeName(chosen.front()).toStdString())) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

QStringList open_lists(QWidget* owner, const QString& start_path, const QString& title,
                       QFileDialog::FileMode mode) {
  OpenListDialog dialog(owner, start_path, title, mode);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// A save dialog that closes only once the file chosen has been saved: a
// file that is refused, or whose save fails, is told to the user over the
// dialog, which stays open to choose again. The refusal comes before Qt's
// question about replacing an existing file, the save after it. While the
// save goes on, beside the window, the dialog is disabled under a busy
// cursor, and neither accepting nor closing it does anything.
class CheckedSaveDialog final : public QFileDialog {
 public:
  CheckedSaveDialog(Toolkit& teller, QWidget* owner, const QString& title, const QString& start_path,
                    Toolkit::SaveSteps steps)
      : QFileDialog(owner, title, start_path), teller_(teller), steps_(std::move(steps)) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Only Qt's own dialog lets the choice be checked before it closes.
    setOption(QFileDialog::DontUseNativeDialog);
  }

  void accept() override {
    if (saving_) return;
    const QStringList chosen = selectedFiles();
    // A folder is entered (and ".." typed goes up) as in Qt's own dialog.
    if (chosen.size() != 1 || QFileInfo(chosen.front()).isDir()) {
      QFileDialog::accept();
      return;
    }
    if (steps_.refuse) {
      if (const QString why = steps_.refuse(chosen.front()); !why.isEmpty()) {
        teller_.inform(this, why, QStringLiteral("Nimbrel"));
        return;
      }
    }
    // Nothing to ask about a new file; its name, too long or not, is the
    // save's to judge (Qt's dialog would refuse a long one without a word).
    if (!QFileInfo::exists(chosen.front())) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();  // asks before replacing; Yes comes to done()
  }

  void done(int result) override {
    if (saving_) return;  // Escape, the close box: the save goes on
    if (result != QDialog::Accepted || !steps_.save || selectedFiles().isEmpty()) {
      QFileDialog::done(result);
      return;
    }
    saving_ = true;
    focused_ = focusWidget();
    setEnabled(false);
    setCursor(Qt::BusyCursor);
    steps_.save(selectedFiles().front(), [dialog = QPointer<CheckedSaveDialog>(this)](const QString& why) {
      if (dialog) dialog->saved(why);
    });
  }

 private:
  // The end of the save that done() started.
  void saved(const QString& why) {
    saving_ = false;
    unsetCursor();
    setEnabled(true);
    if (why.isEmpty()) {
      QFileDialog::done(QDialog::Accepted);
      return;
    }
    if (focused_) focused_->setFocus(Qt::OtherFocusReason);
    teller_.inform(this, why, QStringLiteral("Nimbrel"));
  }

  Toolkit& teller_;
  Toolkit::SaveSteps steps_;
  bool saving_ = false;
  QPointer<QWidget> focused_;  // where the focus was when the save began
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

}  // namespace

Toolkit& qt_toolkit() {
  static QtToolkit instance;
  return instance;
}

QStringList Toolkit::open_files(QWidget* owner, const QString& start_path, const QString& title) {
  const QString picked = open_file(owner, start_path, title);
  return picked.isEmpty() ? QStringList() : QStringList{picked};
}

void Toolkit::end_by_signal(int) { end_program(); }

QString Toolkit::save_file_checked(QWidget*, const QString&, const QString&, const SaveSteps&) { return {}; }

std::unique_ptr<QFileDialog> make_save_dialog(Toolkit& teller, QWidget* owner, const QString& title,
                                              const QString& start_path, const Toolkit::SaveSteps& steps) {
  return std::make_unique<CheckedSaveDialog>(teller, owner, title, start_path, steps);
}

void end_program_on_signals(std::function<void(int signo)> end) {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [end = std::move(end)] {
    unsigned char byte = 0;
    if (::read(g_signal_pipe[0], &byte, 1) == 1) end(byte);
  });
  // A second signal takes the default action at once (the work files are
  // gone with the first).
  catch_ending_signals(on_ending_signal, SA_RESTART | SA_RESETHAND);
}

int title_bar_width(const QWidget& box, const QString& title) {
  // Window managers draw titles in a bold face of about the user-interface
  // font's size, beside an icon and three buttons about as wide as a line
  // is high each, and a margin.
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  return metrics.horizontalAdvance(title) + 6 * metrics.height();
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
  // A box sizes itself by its text; a short text under a long title would
  // leave the window manager too narrow a title bar, and cut the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(title_bar_width(*box, title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

QSize screen_size_twips() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize(0, 0);
  return {to_twips(pixels.width()), to_twips(pixels.height())};
}

}  // namespace nimbrel::ui
