// The scan of one list: "Scan" runs the engine over the chosen file and,
// when it has finished, opens the results.
#ifndef NIMBREL_UI_PAGES_SCAN_1_H_
#define NIMBREL_UI_PAGES_SCAN_1_H_

#include <cstdint>

#include "scan_page.h"

namespace nimbrel::ui::pages {

class scan_1 final : public ScanPage {
  Q_OBJECT

 public:
  explicit scan_1(Wizard& wizard);

  QPushButton* cmd_next;  // "Scan"

  void cmd_back_Click();
  void cmd_next_Click();
  void run_scan();
  void show_progress(std::int32_t position, std::int32_t total);
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_1_H_
