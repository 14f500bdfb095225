// The modal interactions of the wizard and the end of the program. Every
// message box, every file dialog and the ending pass through the Toolkit
// handed to the Wizard: the real one in the program, scripted answers and a
// recorder in tests.
#ifndef NIMBREL_UI_TOOLKIT_H_
#define NIMBREL_UI_TOOLKIT_H_

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace nimbrel::ui {

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Shows `text` in a modal box titled `title`, with the information icon
  // and one OK button, over `owner`; returns once the user has closed it.
  // Runs going on beside the window go on meanwhile.
  virtual void inform(QWidget* owner, const QString& text, const QString& title) = 0;

  // Asks `text` in a modal box titled `title` with the buttons Yes and No,
  // Yes the default, and no icon. Returns true iff the answer is Yes.
  virtual bool ask_yes_no(QWidget* owner, const QString& text, const QString& title) = 0;

  // Shows the system's open-file dialog, modally, titled `title` (empty:
  // the dialog's own) and starting at `start_path` (may be empty). Returns
  // the full path of the file picked, or an empty string when the user
  // cancelled.
  virtual QString open_file(QWidget* owner, const QString& start_path, const QString& title = {}) = 0;

  // As open_file(), but the user may pick several files at once. Returns
  // their full paths in the order the dialog gives them, or an empty list
  // when the user cancelled. A toolkit that does not override it offers
  // open_file()'s dialog: one pick at most.
  virtual QStringList open_files(QWidget* owner, const QString& start_path, const QString& title = {});

  // Says why a file at `path` may not be chosen, or returns an empty string.
  using SaveCheck = std::function<QString(const QString& path)>;
  // Told, once and on the window thread, how a save has ended: why it
  // failed, or an empty string once the file is saved.
  using SaveDone = std::function<void(const QString& why)>;
  // Starts writing the file at `path` and returns at once; `done` is called
  // when the writing has ended, possibly before the call returns. The
  // window thread stays served meanwhile. When the program ends first,
  // `done` is never called.
  using SaveStart = std::function<void(const QString& path, SaveDone done)>;

  // What a save dialog does with the file the user chose: `refuse` says why
  // it may not be chosen at all, before any question about replacing it;
  // `save`, once the user has agreed to replace an existing file, writes it.
  // Either may be empty (nothing refused; nothing written by the dialog).
  struct SaveSteps {
    SaveCheck refuse;
    SaveStart save;
  };

  // Shows the system's save-file dialog, modally, titled `title` and
  // starting at `start_path` (a folder, or a folder and a proposed name).
  // The dialog asks before it lets the user choose an existing file, and
  // takes a file only once steps.refuse has let it through and steps.save
  // has written it. While the file is written the dialog stays open, busy,
  // and takes no input: nothing closes it or starts a second write. A
  // refusal or a failed save is told, in an information box titled
  // "Nimbrel", over the dialog, which stays open for the user to choose
  // again. Returns the path saved, or an empty string when the user
  // cancelled. A toolkit that does not override it offers no save dialog:
  // every call answers as cancelled, so nothing is saved.
  virtual QString save_file_checked(QWidget* owner, const QString& title, const QString& start_path,
                                    const SaveSteps& steps);

  // Ends the program at once with exit status 0: any merge work file that
  // still exists is removed, no further handler runs and nothing is saved.
  // The real toolkit never returns from here. A test double records the call
  // and returns, so every caller returns straight after calling it.
  virtual void end_program() = 0;

  // Ends the program at once as the signal `signo` would (SIGINT, SIGTERM,
  // SIGHUP or SIGQUIT): any merge work file that still exists is removed
  // first, and the process then ends with the status that signal gives.
  // The real toolkit never returns from here; one that does not override it
  // ends the program by end_program().
  virtual void end_by_signal(int signo);
};

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT call `end` with the
// signal on the window thread, at the next pass of its event loop, which
// no run holds up; `end` ends the program. The handler itself removes the
// merge work files at once, so that none is left whatever happens next;
// a second signal ends the program at once. Signals ignored when the
// program started (nohup) stay ignored.
// REQUIRES: a QApplication; called once.
void end_program_on_signals(std::function<void(int signo)> end);

// The toolkit of the running program: real dialogs and a real exit.
Toolkit& qt_toolkit();

// The two kinds of message box, as the real toolkit builds them.
enum class MessageKind {
  kInformation,  // information icon, OK
  kYesNo,        // no icon, Yes and No, Yes the default
};

// Returns the message box that the real toolkit shows for `kind`, built but
// not shown, so its look can be checked without waiting on it. It is at
// least title_bar_width() wide, so that its whole title shows.
std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, QWidget* owner, const QString& text,
                                              const QString& title);

// Returns the save-file dialog that the real toolkit shows: titled `title`,
// starting at `start_path`, asking before it lets the user replace an
// existing file, and taking a file as save_file_checked() says, telling
// refusals and failures through `teller`. Built but not shown.
std::unique_ptr<QFileDialog> make_save_dialog(Toolkit& teller, QWidget* owner, const QString& title,
                                              const QString& start_path, const Toolkit::SaveSteps& steps);

// Returns how wide, in pixels, a window manager's title bar needs `box` to
// be to show `title` whole, with the usual icon and buttons beside it.
int title_bar_width(const QWidget& box, const QString& title);

// Returns the width and height of the whole primary screen, in twips (task
// bars included).
QSize screen_size_twips();

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_TOOLKIT_H_
