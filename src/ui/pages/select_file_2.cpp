/*
 * Builds the page that gathers the lists to merge. Paths come from the open-file dialog or from a
 * drop, and both ways append them to lstFiles, which alone holds the choice while the page is in
 * use. Next turns the lines into file names in the wizard's store and moves on to scan_2, provided
 * there are at least two.
 */
#include "select_file_2.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include "../file_drops.h"
#include "../toolkit.h"
#include "../wizard.h"
#include "frm_null.h"
#include "options.h"
#include "scan_2.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
// In twips, 15 to the pixel: cmd_add starts at 2040 / 15 = 136 and is 25 pixels high, so its last
// row is 160, the row where Command1 starts (2400 / 15).
constexpr TwipRect cmd_add{2400, 2040, 1335, 375};
constexpr TwipRect Command1{2400, 2400, 1335, 375};
constexpr TwipRect lstFiles{3840, 1980, 3855, 840};
}  // namespace layout

constexpr const char* kTitle = "Please Select File";
constexpr const char* kInstruction = "Select the files to be merged. Minimum of 2 Allowed.";
constexpr const char* kAdd = "Add File";
constexpr const char* kRemove = "Remove File";
constexpr const char* kTooFew = "Please select at least 2 files to merge";

}  // namespace

select_file_2::select_file_2(Wizard& wizard) : HeadedPage(wizard, "select_file_2", kTitle) {
  Label5[0] = add_label(this, array_name("Label5", 0), frame_layout::Label5_0, QString::fromUtf8(kInstruction),
                        FontStyle::kBody);
  cmd_add = add_button(this, QStringLiteral("cmd_add"), layout::cmd_add, QString::fromUtf8(kAdd), FontStyle::kDefault);
  Command1 =
      add_button(this, QStringLiteral("Command1"), layout::Command1, QString::fromUtf8(kRemove), FontStyle::kDefault);
  lstFiles = add_list_box(this, QStringLiteral("lstFiles"), layout::lstFiles);
  lstFiles->setAccessibleName(QStringLiteral("Lists to merge"));
  cmd_back = add_back_button();
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_back, &QPushButton::clicked, this, &select_file_2::cmd_back_Click);
  connect(cmd_add, &QPushButton::clicked, this, &select_file_2::cmd_add_Click);
  connect(Command1, &QPushButton::clicked, this, &select_file_2::Command1_Click);
  connect(cmd_next, &QPushButton::clicked, this, &select_file_2::cmd_next_Click);
  set_focus_order({cmd_back, cmd_next, cmd_add, Picture1, lstFiles, Command1});
  // Without this Qt delivers no drag or drop events to the page.
  setAcceptDrops(true);
}

void select_file_2::cmd_back_Click() { page_step(*this, wizard_.options()); }

void select_file_2::cmd_add_Click() {
  CommonDialog& dialog = wizard_.frmNull().CommonDialog1;
  dialog.ShowOpenMultiple(this);
  take_files(dialog.FileNames());
}

// An empty list adds nothing; a path already listed gets a second line.
void select_file_2::take_files(const QStringList& paths) { lstFiles->addItems(paths); }

void select_file_2::dragEnterEvent(QDragEnterEvent* event) {
  if (dropped_files(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  // Qt sends the drop only if the drag was accepted here.
  event->acceptProposedAction();
}

void select_file_2::dropEvent(QDropEvent* event) {
  const QStringList files = dropped_files(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  lstFiles->addItems(files);
}

void select_file_2::Command1_Click() {
  const QList<QListWidgetItem*> selected = lstFiles->selectedItems();
  if (selected.isEmpty()) return;
  // takeItem() hands the item over to the caller, so it must be deleted here.
  delete lstFiles->takeItem(lstFiles->row(selected.front()));
  // As before any choice: no line selected, so a second press removes
  // nothing more.
  lstFiles->clearSelection();
}

void select_file_2::cmd_next_Click() {
  const int n = lstFiles->count();
  if (n < 2) {
    toolkit().inform(this, QString::fromUtf8(kTooFew), QString::fromUtf8(kMessageTitle));
    return;
  }
  std::vector<std::string>& files = wizard_.store().merge_files;
  // The user may come back and press Next again; without this, three files confirmed twice would
  // be stored as six.
  files.clear();
  // The store holds names as bytes in the file system's encoding, not as QString.
  for (int i = 0; i < n; ++i) files.push_back(QFile::encodeName(lstFiles->item(i)->text()).toStdString());
  page_step(*this, wizard_.scan_2());
}

}  // namespace nimbrel::ui::pages
