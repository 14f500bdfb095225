// The scan of one list: "Scan" runs the engine over the chosen file and,
// when it has finished, opens the results.
#ifndef NIMBREL_UI_PAGES_SCAN_1_H_
#define NIMBREL_UI_PAGES_SCAN_1_H_

#include "scan_page.h"

namespace nimbrel::ui::pages {

class scan_1 final : public ScanPage {
  Q_OBJECT

 public:
  explicit scan_1(Wizard& wizard);

  QPushButton* cmd_next;  // "Scan"

  void cmd_back_Click();
  void cmd_next_Click();

  // Loads and classifies the list in selected_file, then shows the results.
  // A list that cannot be read stops the run with a message before
  // classification; the page is then idle again and the results are not
  // shown. While another run is going it starts nothing.
  void run_scan();

 protected:
  QPushButton* run_button() const override { return cmd_next; }
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_1_H_
