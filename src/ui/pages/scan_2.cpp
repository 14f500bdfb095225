#include "scan_2.h"

#include <QLabel>
#include <QPushButton>
#include <new>
#include <utility>

#include "../wizard.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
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
  set_focus_order({cmd_back, cmd_merge, Picture1, Picture2, Picture3});
}

void scan_2::cmd_back_Click() { page_step(*this, wizard_.select_file_2()); }

void scan_2::cmd_merge_Click() {
  if (refuse_while_another_run_goes()) return;
  const Wizard::RunMark mark(wizard_);
  Store& store = wizard_.store();

  set_status(Status::kLoading);
  set_mouse_pointer(MousePointer::kHourglass);
  cmd_merge->setEnabled(false);
  Label6->show();
  lbl_completed->show();

  // Accepting another list of files on select_file_2 during the run
  // rebuilds merge_files; this run keeps the lists it started with.
  std::vector<std::string> paths;
  try {
    EntryList lists;
    lists.reset();
    for (std::int32_t i = 0; i < store.merge_files.upper_bound(); ++i) {
      paths.emplace_back(store.merge_files.read(i));
      lists.append(store.merge_files.read(i));
    }
    // Removed on every way out of this block.
    WorkFile work = build_work_file(lists, *this, wizard_.event_pump());
    reset_run(store, seen);
    const std::int32_t n = load_entries(store, work.path(), wizard_.event_pump());
    show_count(n);
    set_status(Status::kWorking);
    classify_entries(store, seen, *this, wizard_.event_pump());
    work.remove();
  } catch (const Error& e) {
    if (e.path().empty()) {
      stop_run(paths, e.reason());
    } else {
      stop_run({e.path()}, e.reason());
    }
    return;
  } catch (const std::bad_alloc&) {
    stop_run(paths, "not enough memory for these lists");
    return;
  }
  finish_run(std::move(paths));
}

}  // namespace nimbrel::ui::pages
