#include "scan_2.h"

#include <QPushButton>

#include "../wizard.h"
#include "select_file_2.h"

namespace nimbrel::ui::pages {
namespace {

constexpr const char* kInstruction = "Press 'Merge' to begin merging files.";
constexpr const char* kMerge = "Merge";

}  // namespace

scan_2::scan_2(Wizard& wizard) : ScanPage(wizard, "scan_2", kInstruction) {
  cmd_merge = add_next_button("cmd_merge", kMerge);

  connect(cmd_back, &QPushButton::clicked, this, &scan_2::cmd_back_Click);
  connect(cmd_merge, &QPushButton::clicked, this, &scan_2::cmd_merge_Click);
  set_focus_order({cmd_back, cmd_merge, Picture1, Picture2, Picture3});
}

void scan_2::cmd_back_Click() { page_step(*this, wizard_.select_file_2()); }

void scan_2::cmd_merge_Click() {
  // Not yet implemented: the merge run comes with the run pages. Until then
  // "Merge" does nothing.
}

void scan_2::show_progress(std::int32_t, std::int32_t) {
  // Not yet implemented: the bar and the percentage come with the run pages.
}

}  // namespace nimbrel::ui::pages
