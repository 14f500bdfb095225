#include "select_file_1.h"

#include <QLineEdit>
#include <QPushButton>

#include "../wizard.h"
#include "options.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect cmd_select{2400, 2040, 1335, 375};
constexpr TwipRect Text1{2400, 2520, 4935, 315};
}  // namespace layout

constexpr const char* kTitle = "Please Select File";
constexpr const char* kInstruction = "Select the file you would like to check for duplicates.";
constexpr const char* kSelect = "Select File";

}  // namespace

select_file_1::select_file_1(Wizard& wizard) : HeadedPage(wizard, "select_file_1", kTitle) {
  Label5[0] = add_label(this, array_name("Label5", 0), frame_layout::Label5_0, QString::fromUtf8(kInstruction),
                        FontStyle::kBody);
  cmd_select = add_button(this, QStringLiteral("cmd_select"), layout::cmd_select, QString::fromUtf8(kSelect),
                          FontStyle::kDefault);
  Text1 = add_text_box(this, QStringLiteral("Text1"), layout::Text1);
  Text1->hide();
  cmd_back = add_back_button();
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_back, &QPushButton::clicked, this, &select_file_1::cmd_back_Click);
  connect(cmd_select, &QPushButton::clicked, this, &select_file_1::cmd_select_Click);
  connect(cmd_next, &QPushButton::clicked, this, &select_file_1::cmd_next_Click);
  set_focus_order({Picture1, cmd_select, Text1, cmd_next, cmd_back});
}

void select_file_1::cmd_back_Click() { page_step(*this, wizard_.options()); }

void select_file_1::cmd_select_Click() {
  // Not yet implemented: picking the file through frmNull's dialog comes
  // with the file selection handlers. Until then the button does nothing.
}

void select_file_1::cmd_next_Click() {
  // Not yet implemented: the checks of the chosen name and the step to
  // scan_1 come with the file selection handlers. Until then the button
  // does nothing.
}

}  // namespace nimbrel::ui::pages
