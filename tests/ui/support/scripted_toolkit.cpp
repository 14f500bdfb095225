/*
 * Answers the program's dialogs from queues that a test fills, recording each request and calling
 * the test's callback on the way. A yes/no question or single file dialog without an answer left
 * is counted in unscripted and gets no or an empty path. Saving may also wait in a nested event
 * loop, which the save's answer or end_program() ends.
 */
#include "scripted_toolkit.h"

#include <memory>
#include <utility>

namespace nimbrel::ui::testing {

void ScriptedToolkit::inform(QWidget* owner, const QString& text, const QString& title) {
  messages.push_back({MessageKind::kInformation, text, title, owner});
  if (on_message) on_message(messages.back());
}

bool ScriptedToolkit::ask_yes_no(QWidget* owner, const QString& text, const QString& title) {
  messages.push_back({MessageKind::kYesNo, text, title, owner});
  // Runs before the queue is read, so the callback can still add the answer to this question.
  if (on_message) on_message(messages.back());
  if (yes_no_answers.empty()) {
    ++unscripted;
    return false;
  }
  const bool answer = yes_no_answers.front();
  yes_no_answers.pop_front();
  return answer;
}

QString ScriptedToolkit::open_file(QWidget*, const QString& start_path, const QString& title) {
  open_file_starts << start_path;
  open_file_titles << title;
  if (on_file_dialog) on_file_dialog();
  if (open_file_answers.empty()) {
    ++unscripted;
    return {};
  }
  QString answer = open_file_answers.front();
  open_file_answers.pop_front();
  return answer;
}

QStringList ScriptedToolkit::open_files(QWidget* owner, const QString& start_path, const QString& title) {
  ++multiple_pick_dialogs;
  // Decided before the callback runs, so here a callback comes too late to script this dialog.
  if (open_files_answers.empty()) return Toolkit::open_files(owner, start_path, title);
  open_file_starts << start_path;
  open_file_titles << title;
  if (on_file_dialog) on_file_dialog();
  QStringList answer = open_files_answers.front();
  open_files_answers.pop_front();
  return answer;
}

QString ScriptedToolkit::save_file_checked(QWidget* owner, const QString& title, const QString& start_path,
                                           const SaveSteps& steps) {
  QString start = start_path;
  // Each round is one dialog. If the answers are "a" and "b" and only "a" is refused, two dialogs
  // are recorded, the second starting at "a", with one message between them, and "b" is returned.
  for (;;) {
    save_dialogs.push_back({title, start});
    if (on_file_dialog) on_file_dialog();
    if (save_file_answers.empty()) {
      ++unscripted;
      return {};
    }
    const QString path = save_file_answers.front();
    save_file_answers.pop_front();
    if (path.isEmpty()) return path;
    // A step that is not set raises no objection; an empty reason means agreement.
    QString why = steps.refuse ? steps.refuse(path) : QString();
    if (why.isEmpty() && steps.save) {
      // Shared with the save, which may outlive this dialog when the
      // program ends first (it then never answers).
      struct Answer {
        bool given = false;
        QString why;
        QEventLoop* waiting = nullptr;
      };
      const auto answer = std::make_shared<Answer>();
      steps.save(path, [answer](const QString& told) {
        answer->given = true;
        answer->why = told;
        if (answer->waiting != nullptr) answer->waiting->quit();
      });
      // The save may answer before steps.save returns. No loop is started then, since nothing
      // would be left to quit it.
      if (!answer->given) {
        const int endings_before = endings;
        QEventLoop loop;
        answer->waiting = &loop;
        // Saves can nest: one begun from inside this loop puts this loop back when its own wait
        // ends.
        QEventLoop* outer = std::exchange(save_wait_, &loop);
        loop.exec();
        save_wait_ = outer;
        // The loop is about to go out of scope, and a late answer must not reach it.
        answer->waiting = nullptr;
        // A changed count means the program ended during the wait, so the result is an empty path
        // even if an answer came too.
        if (endings != endings_before) return {};
      }
      why = answer->why;
    }
    if (why.isEmpty()) return path;
    inform(owner, why, QStringLiteral("Nimbrel"));
    start = path;
  }
}

void ScriptedToolkit::end_program() {
  // Counted before the loop is told to quit, so the waiting save can tell an ending from an
  // answer.
  ++endings;
  if (save_wait_ != nullptr) save_wait_->quit();
}

}  // namespace nimbrel::ui::testing
