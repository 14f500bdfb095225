// The modal interactions of the wizard and the end of the program. Every
// message box, every open-file dialog and the ending pass through the one
// Toolkit in use, so that tests can put scripted answers and a recorder in
// place of the real dialogs and of the real process exit.
#ifndef NIMBREL_UI_TOOLKIT_H_
#define NIMBREL_UI_TOOLKIT_H_

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;
class QWidget;

namespace nimbrel::ui {

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Shows `text` in a modal box titled `title`, with the information icon
  // and one OK button, over `owner`; returns once the user has closed it.
  virtual void inform(QWidget* owner, const QString& text, const QString& title) = 0;

  // Asks `text` in a modal box titled `title` with the buttons Yes and No,
  // Yes the default, and no icon. Returns true iff the answer is Yes.
  virtual bool ask_yes_no(QWidget* owner, const QString& text, const QString& title) = 0;

  // Shows the system's open-file dialog, modally, starting at `start_path`
  // (may be empty). Returns the full path of the file picked, or an empty
  // string when the user cancelled.
  virtual QString open_file(QWidget* owner, const QString& start_path) = 0;

  // As open_file(), but the user may pick several files at once. Returns
  // their full paths in the order the dialog gives them, or an empty list
  // when the user cancelled. A toolkit that does not override it offers
  // open_file()'s dialog: one pick at most.
  virtual QStringList open_files(QWidget* owner, const QString& start_path);

  // Shows the system's save-file dialog, modally, titled `title` and
  // starting at `start_path` (a folder, or a folder and a proposed name).
  // The dialog asks before it lets the user choose an existing file.
  // Returns the full path chosen, or an empty string when the user
  // cancelled. A toolkit that does not override it offers no save dialog:
  // every call answers as cancelled, so nothing is saved.
  virtual QString save_file(QWidget* owner, const QString& title, const QString& start_path);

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

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program through
// toolkit().end_by_signal(), at the next pass of the event loop (the event
// pump of a run included). The handler itself removes the merge work files
// at once, so that none is left even when no event pass comes; a second
// signal ends the program at once, and so does a watchdog thread when no
// event pass has ended it within a second, so that one signal always ends
// the program. Signals ignored when the program started (nohup) stay
// ignored.
// REQUIRES: a QApplication; called once.
void end_program_on_signals();

// Returns the toolkit in use: the real one unless a test installed another.
Toolkit& toolkit();

// Puts `replacement` in use and returns the one it replaces; nullptr puts
// the real toolkit back. The caller keeps ownership of `replacement`.
Toolkit* install_toolkit(Toolkit* replacement);

// The two kinds of message box, as the real toolkit builds them.
enum class MessageKind {
  kInformation,  // information icon, OK
  kYesNo,        // no icon, Yes and No, Yes the default
};

// Returns the message box that the real toolkit shows for `kind`, built but
// not shown, so its look can be checked without waiting on it.
std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, QWidget* owner, const QString& text,
                                              const QString& title);

// Returns the width and height of the whole primary screen, in twips (task
// bars included).
QSize screen_size_twips();

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_TOOLKIT_H_
