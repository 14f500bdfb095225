#include "scan_1.h"

#include <QLabel>
#include <QPushButton>
#include <new>

#include "../wizard.h"
#include "nimbrel/error.h"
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
  set_focus_order({Picture1, cmd_next, cmd_back, Picture2, Picture3});
}

void scan_1::cmd_back_Click() { page_step(*this, wizard_.select_file_1()); }

void scan_1::cmd_next_Click() { run_scan(); }

void scan_1::run_scan() {
  if (refuse_while_another_run_goes()) return;
  const Wizard::RunMark mark(wizard_);
  Store& store = wizard_.store();
  // Accepting another file on select_file_1 during the run changes
  // selected_file; this run keeps the path it started with.
  const std::string path = store.selected_file;

  cmd_next->setEnabled(false);
  set_mouse_pointer(MousePointer::kHourglass);
  try {
    reset_run(store, seen);
    Label6->show();
    lbl_completed->show();
    set_status(Status::kLoading);
    const std::int32_t n = load_entries(store, path, wizard_.event_pump());
    show_count(n);
    set_status(Status::kWorking);
    classify_entries(store, seen, *this, wizard_.event_pump());
  } catch (const Error& e) {
    stop_run({e.path().empty() ? path : e.path()}, e.reason());
    return;
  } catch (const std::bad_alloc&) {
    stop_run({path}, "not enough memory for this list");
    return;
  }
  finish_run({path});
}

}  // namespace nimbrel::ui::pages
