#include "select_file_2.h"

#include <QListWidget>
#include <QPushButton>

#include "../wizard.h"
#include "options.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect cmd_add{2400, 2040, 1335, 375};
constexpr TwipRect Command1{2400, 2400, 1335, 375};
constexpr TwipRect lstFiles{3840, 1980, 3855, 840};
}  // namespace layout

constexpr const char* kTitle = "Please Select File";
constexpr const char* kInstruction = "Select the files to be merged. Minimum of 2 Allowed.";
constexpr const char* kAdd = "Add File";
constexpr const char* kRemove = "Remove File";

}  // namespace

select_file_2::select_file_2(Wizard& wizard) : HeadedPage(wizard, "select_file_2", kTitle) {
  Label5[0] = add_label(this, array_name("Label5", 0), frame_layout::Label5_0, QString::fromUtf8(kInstruction),
                        FontStyle::kBody);
  cmd_add = add_button(this, QStringLiteral("cmd_add"), layout::cmd_add, QString::fromUtf8(kAdd), FontStyle::kDefault);
  Command1 =
      add_button(this, QStringLiteral("Command1"), layout::Command1, QString::fromUtf8(kRemove), FontStyle::kDefault);
  lstFiles = add_list_box(this, QStringLiteral("lstFiles"), layout::lstFiles);
  cmd_back = add_back_button();
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_back, &QPushButton::clicked, this, &select_file_2::cmd_back_Click);
  connect(cmd_add, &QPushButton::clicked, this, &select_file_2::cmd_add_Click);
  connect(Command1, &QPushButton::clicked, this, &select_file_2::Command1_Click);
  connect(cmd_next, &QPushButton::clicked, this, &select_file_2::cmd_next_Click);
  set_focus_order({cmd_back, cmd_next, cmd_add, Picture1, lstFiles, Command1});
}

void select_file_2::cmd_back_Click() { page_step(*this, wizard_.options()); }

void select_file_2::cmd_add_Click() {
  // Not yet implemented: adding a path through frmNull's dialog comes with
  // the file selection handlers. Until then the button does nothing.
}

void select_file_2::Command1_Click() {
  // Not yet implemented: removing the selected path comes with the file
  // selection handlers. Until then the button does nothing.
}

void select_file_2::cmd_next_Click() {
  // Not yet implemented: the check of the list and the step to scan_2 come
  // with the file selection handlers. Until then the button does nothing.
}

}  // namespace nimbrel::ui::pages
