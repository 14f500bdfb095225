// The choice of the one list file to clean.
#ifndef NIMBREL_UI_PAGES_SELECT_FILE_1_H_
#define NIMBREL_UI_PAGES_SELECT_FILE_1_H_

#include <array>

#include "page_frame.h"

class QLineEdit;

namespace nimbrel::ui::pages {

class select_file_1 final : public HeadedPage {
  Q_OBJECT

 public:
  explicit select_file_1(Wizard& wizard);

  std::array<QLabel*, 1> Label5{};
  QPushButton* cmd_select;
  QLineEdit* Text1;  // the candidate path; hidden until a file is picked
  QPushButton* cmd_back;
  QPushButton* cmd_next;

  void cmd_back_Click();
  void cmd_select_Click();
  void cmd_next_Click();
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SELECT_FILE_1_H_
