#include "scripted_toolkit.h"

namespace nimbrel::ui::testing {

void ScriptedToolkit::inform(QWidget* owner, const QString& text, const QString& title) {
  messages.push_back({MessageKind::kInformation, text, title, owner});
  if (on_message) on_message(messages.back());
}

bool ScriptedToolkit::ask_yes_no(QWidget* owner, const QString& text, const QString& title) {
  messages.push_back({MessageKind::kYesNo, text, title, owner});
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
  if (open_files_answers.empty()) return Toolkit::open_files(owner, start_path, title);
  open_file_starts << start_path;
  open_file_titles << title;
  if (on_file_dialog) on_file_dialog();
  QStringList answer = open_files_answers.front();
  open_files_answers.pop_front();
  return answer;
}

QString ScriptedToolkit::save_file(QWidget*, const QString& title, const QString& start_path) {
  save_dialogs.push_back({title, start_path});
  if (on_file_dialog) on_file_dialog();
  if (save_file_answers.empty()) {
    ++unscripted;
    return {};
  }
  QString answer = save_file_answers.front();
  save_file_answers.pop_front();
  return answer;
}

void ScriptedToolkit::end_program() { ++endings; }

}  // namespace nimbrel::ui::testing
