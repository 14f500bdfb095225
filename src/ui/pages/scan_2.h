// The merge of several lists: "Merge" copies the chosen lists into one work
// file, scans it and, when it has finished, opens the results.
#ifndef NIMBREL_UI_PAGES_SCAN_2_H_
#define NIMBREL_UI_PAGES_SCAN_2_H_

#include "scan_page.h"

namespace nimbrel::ui::pages {

class scan_2 final : public ScanPage {
  Q_OBJECT

 public:
  explicit scan_2(Wizard& wizard);

  QPushButton* cmd_merge;  // "Merge", in the place of Next

  void cmd_back_Click();

  // Copies the lists of merge_files into a work file, loads and classifies
  // it, removes it and shows the results. A list, temporary folder or work
  // file that cannot be used stops the run with a message before
  // classification; the work file is then removed, the page is idle again
  // and the results are not shown. While another run is going it starts
  // nothing.
  void cmd_merge_Click();

 protected:
  QPushButton* run_button() const override { return cmd_merge; }
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SCAN_2_H_
