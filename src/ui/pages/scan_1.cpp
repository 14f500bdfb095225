#include "scan_1.h"

#include <QLabel>
#include <QPushButton>

#include "../wizard.h"
#include "select_file_1.h"

namespace nimbrel::ui::pages {
namespace {

constexpr const char* kInstruction = "Press 'Scan' to begin scanning for duplicates.";
constexpr const char* kScan = "Scan";

}  // namespace

scan_1::scan_1(Wizard& wizard) : ScanPage(wizard, "scan_1", kInstruction, PercentStyle::kWhole, "scan") {
  cmd_next = add_next_button("cmd_next", kScan);

  connect(cmd_back, &QPushButton::clicked, this, &scan_1::cmd_back_Click);
  connect(cmd_next, &QPushButton::clicked, this, &scan_1::cmd_next_Click);
  set_focus_order({Picture1, cmd_next, cmd_back, Picture2});
}

void scan_1::cmd_back_Click() { page_step(*this, wizard_.select_file_1()); }

void scan_1::cmd_next_Click() { run_scan(); }

// Accepting another file on select_file_1 during the run changes
// selected_file; the run keeps the path it started with.
void scan_1::run_scan() { run({wizard_.store().selected_file}); }

}  // namespace nimbrel::ui::pages
