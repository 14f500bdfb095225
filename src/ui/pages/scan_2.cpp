#include "scan_2.h"

#include <QLabel>
#include <QPushButton>

#include "../wizard.h"
#include "select_file_2.h"

namespace nimbrel::ui::pages {
namespace {

constexpr const char* kInstruction = "Press 'Merge' to begin merging files.";
constexpr const char* kMerge = "Merge";

}  // namespace

scan_2::scan_2(Wizard& wizard) : ScanPage(wizard, "scan_2", kInstruction, PercentStyle::kTwoDecimals, "merge") {
  cmd_merge = add_next_button("cmd_merge", kMerge);

  connect(cmd_back, &QPushButton::clicked, this, &scan_2::cmd_back_Click);
  connect(cmd_merge, &QPushButton::clicked, this, &scan_2::cmd_merge_Click);
  set_focus_order({cmd_back, cmd_merge, Picture1, Picture2});
}

void scan_2::cmd_back_Click() { page_step(*this, wizard_.select_file_2()); }

// Accepting another list of files on select_file_2 during the run changes
// merge_files; the run keeps the lists it started with.
void scan_2::cmd_merge_Click() { run(wizard_.store().merge_files); }

}  // namespace nimbrel::ui::pages
