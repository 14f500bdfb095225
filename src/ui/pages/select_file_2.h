// The choice of the two or more list files to merge.
#ifndef NIMBREL_UI_PAGES_SELECT_FILE_2_H_
#define NIMBREL_UI_PAGES_SELECT_FILE_2_H_

#include <QStringList>
#include <array>

#include "page_frame.h"

class QListWidget;

namespace nimbrel::ui::pages {

class select_file_2 final : public HeadedPage {
  Q_OBJECT

 public:
  explicit select_file_2(Wizard& wizard);

  std::array<QLabel*, 1> Label5{};
  QPushButton* cmd_add;
  QPushButton* Command1;  // "Remove File"
  QListWidget* lstFiles;  // the chosen paths, in the order added
  QPushButton* cmd_back;
  QPushButton* cmd_next;

  void cmd_back_Click();
  void cmd_add_Click();
  void Command1_Click();
  void cmd_next_Click();

  // Appends `paths` to lstFiles in their order, as picks in the open-file
  // dialog are appended.
  void take_files(const QStringList& paths);

 protected:
  // Local files dropped on the page are added as lines of lstFiles, in the
  // order dropped, as Add File adds them. Other drops are refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SELECT_FILE_2_H_
