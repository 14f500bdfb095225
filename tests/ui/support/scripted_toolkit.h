// A toolkit for tests, handed to the Wizard: it answers dialogs from a
// script, records every message, dialog and ending, and never blocks
// unless its script does (on_message, on_file_dialog).
#ifndef NIMBREL_TESTS_UI_SCRIPTED_TOOLKIT_H_
#define NIMBREL_TESTS_UI_SCRIPTED_TOOLKIT_H_

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "toolkit.h"

namespace nimbrel::ui::testing {

class ScriptedToolkit final : public Toolkit {
 public:
  struct Message {
    MessageKind kind;
    QString text;
    QString title;
    QPointer<QWidget> owner;
  };

  ScriptedToolkit() = default;
  ~ScriptedToolkit() override = default;
  ScriptedToolkit(const ScriptedToolkit&) = delete;
  ScriptedToolkit& operator=(const ScriptedToolkit&) = delete;

  void inform(QWidget* owner, const QString& text, const QString& title) override;
  // Takes the next of yes_no_answers; with none left, counts an unscripted
  // call and answers No.
  bool ask_yes_no(QWidget* owner, const QString& text, const QString& title) override;
  // Takes the next of open_file_answers (empty: cancelled); with none left,
  // counts an unscripted call and cancels.
  QString open_file(QWidget* owner, const QString& start_path, const QString& title = {}) override;
  // Takes the next of open_files_answers (empty: cancelled) when one is
  // queued; otherwise answers as a dialog of one pick, from
  // open_file_answers as open_file() does.
  QStringList open_files(QWidget* owner, const QString& start_path, const QString& title = {}) override;
  // As the real dialog: takes the next of save_file_answers (empty:
  // cancelled; with none left, counts an unscripted call and cancels),
  // refuses or saves it as `steps` say, and after a refusal or a failure
  // tells why and takes the next answer, the dialog then starting at the
  // path told. While a save goes on it waits in an event loop of its own,
  // as the real dialog's, which end_program() ends (the dialog then
  // answers as cancelled).
  QString save_file_checked(QWidget* owner, const QString& title, const QString& start_path,
                            const SaveSteps& steps) override;
  // Counts the call, ends any save dialog waiting for its save, and
  // returns.
  void end_program() override;

  // Script.
  // Called as each information or Yes/No box opens, once it is recorded:
  // what the user sees behind the box can be looked at there.
  std::function<void(const Message&)> on_message;
  // Called as each file dialog opens, once it is recorded: while it runs,
  // the dialog is open.
  std::function<void()> on_file_dialog;
  std::deque<bool> yes_no_answers;
  std::deque<QString> open_file_answers;
  std::deque<QStringList> open_files_answers;
  std::deque<QString> save_file_answers;

  // Record.
  std::vector<Message> messages;  // information and Yes/No boxes, in order
  QStringList open_file_starts;   // start_path of every open-file dialog
  QStringList open_file_titles;   // and its title (empty: the dialog's own)
  int multiple_pick_dialogs = 0;  // how many of them allowed several picks
  struct SaveDialog {
    QString title;
    QString start_path;
  };
  std::vector<SaveDialog> save_dialogs;  // every save-file dialog, in order
  int endings = 0;
  int unscripted = 0;

 private:
  QEventLoop* save_wait_ = nullptr;  // the save dialog waiting for its save
};

}  // namespace nimbrel::ui::testing

#endif  // NIMBREL_TESTS_UI_SCRIPTED_TOOLKIT_H_
