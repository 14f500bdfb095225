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

  // Takes `path` as the file chosen, as a pick in the open-file dialog
  // does: the title "... - File Selected", then `path` in Text1, shown.
  void take_file(const QString& path);

 protected:
  // A local file dropped anywhere on the page, Text1 included, is taken as
  // if picked in the dialog. Of several files dropped the first is taken,
  // and a message says so once the drop is over. Other drops are refused;
  // text dropped on Text1 is refused too.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void take_dropped(const QStringList& files);
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SELECT_FILE_1_H_
