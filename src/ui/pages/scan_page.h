// What the two run pages share: the instruction, the progress display (the
// track Picture2 with its fill Picture3, and the line of percentage,
// "Completed" and count under it) and the Back button.
#ifndef NIMBREL_UI_PAGES_SCAN_PAGE_H_
#define NIMBREL_UI_PAGES_SCAN_PAGE_H_

#include <array>

#include "page_frame.h"

namespace nimbrel::ui::pages {

class ScanPage : public HeadedPage {
  Q_OBJECT

 public:
  std::array<QLabel*, 1> Label5{};
  PictureBox* Picture2;   // progress track; its inner width is the bar's length in pixels
  PictureBox* Picture3;   // progress fill, inside Picture2; one pixel wide at first
  QLabel* lbl_completed;  // the percentage; hidden until a run starts
  QLabel* Label6;         // "Completed"; hidden until a run starts
  QLabel* Label7;         // the number of addresses loaded
  QPushButton* cmd_back;

 protected:
  ScanPage(Wizard& wizard, const char* name, const char* instruction);
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_PAGE_H_
