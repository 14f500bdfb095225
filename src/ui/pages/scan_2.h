// The merge of several lists: "Merge" copies the chosen lists into one work
// file, scans it and, when it has finished, opens the results.
#ifndef NIMBREL_UI_PAGES_SCAN_2_H_
#define NIMBREL_UI_PAGES_SCAN_2_H_

#include <cstdint>

#include "scan_page.h"

namespace nimbrel::ui::pages {

class scan_2 final : public ScanPage {
  Q_OBJECT

 public:
  explicit scan_2(Wizard& wizard);

  QPushButton* cmd_merge;  // "Merge", in the place of Next

  void cmd_back_Click();
  void cmd_merge_Click();
  void show_progress(std::int32_t position, std::int32_t total);
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_2_H_
