/*
 * Lets the user choose the one list to scan and hands its path to the scan page. A path comes from
 * the file dialog, from files dropped on the page or on Text1, or from typing in Text1 once it is
 * shown. Dialog and drops both end in take_file(), which only fills the box. The path is checked
 * when Next is pressed, and only then stored as selected_file, which scan_1 reads when its run
 * starts.
 */
#include "select_file_1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../file_drops.h"
#include "../toolkit.h"
#include "../wizard.h"
#include "frm_null.h"
#include "nimbrel/file_services.h"
#include "nimbrel/records.h"
#include "options.h"
#include "scan_1.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect cmd_select{2400, 2040, 1335, 375};
constexpr TwipRect Text1{2400, 2520, 4935, 315};
}  // namespace layout

constexpr const char* kTitle = "Please Select File";
constexpr const char* kInstruction = "Select the file you would like to check for duplicates.";
constexpr const char* kSelect = "Select File";
constexpr const char* kChosenTitle = "File Selected";
constexpr const char* kNoName = "Please select a filename first";
constexpr const char* kNoSuchFile = "Please select a filename that exists first";

}  // namespace

select_file_1::select_file_1(Wizard& wizard) : HeadedPage(wizard, "select_file_1", kTitle) {
  Label5[0] = add_label(this, array_name("Label5", 0), frame_layout::Label5_0, QString::fromUtf8(kInstruction),
                        FontStyle::kBody);
  cmd_select = add_button(this, QStringLiteral("cmd_select"), layout::cmd_select, QString::fromUtf8(kSelect),
                          FontStyle::kDefault);
  Text1 = add_text_box(this, QStringLiteral("Text1"), layout::Text1);
  Text1->setAccessibleName(QStringLiteral("File name"));
  // Hidden until take_file() first fills it, so pressing Next before that finds an empty text and
  // asks for a filename.
  Text1->hide();
  cmd_back = add_back_button();
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_back, &QPushButton::clicked, this, &select_file_1::cmd_back_Click);
  connect(cmd_select, &QPushButton::clicked, this, &select_file_1::cmd_select_Click);
  connect(cmd_next, &QPushButton::clicked, this, &select_file_1::cmd_next_Click);
  set_focus_order({Picture1, cmd_select, Text1, cmd_next, cmd_back});

  setAcceptDrops(true);
  // Files dropped on Text1 are the page's; Text1 takes no dropped text.
  Text1->installEventFilter(this);
}

void select_file_1::cmd_back_Click() { page_step(*this, wizard_.options()); }

void select_file_1::cmd_select_Click() {
  CommonDialog& dialog = wizard_.frmNull().CommonDialog1;
  dialog.ShowOpen(this);
  // With no name from the dialog the page stays as it was, including a path taken earlier.
  if (dialog.FileName().isEmpty()) return;
  take_file(dialog.FileName());
}

void select_file_1::take_file(const QString& path) {
  setWindowTitle(QString::fromUtf8(frame_text::kTitlePrefix) + QString::fromUtf8(kChosenTitle));
  Text1->setText(path);
  Text1->show();
}

void select_file_1::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends no move or drop events for a drag whose enter event is ignored, so a drag without
  // files ends here.
  if (dropped_files(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void select_file_1::dropEvent(QDropEvent* event) {
  const QStringList files = dropped_files(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  take_dropped(files);
}

// Needs at least one file, since it takes the front one; both callers refuse an empty list first.
void select_file_1::take_dropped(const QStringList& files) {
  take_file(files.front());
  if (files.size() < 2) return;
  // The count is filled in first, then both names in a single arg() call, so a file called
  // "a%3.txt" keeps its "%3" instead of having the button's text put there.
  const QString text =
      QStringLiteral("%1 files were dropped, and this page takes one list: \"%2\" is taken.\n\nTo make one list "
                     "of several, go back and choose \"%3\".")
          .arg(files.size())
          .arg(QFileInfo(files.front()).fileName(), wizard_.options().optiona[1]->text());
  // Told once the drop is over, so that the program that dragged the files
  // is not kept waiting on the box.
  QMetaObject::invokeMethod(
      this, [this, text] { toolkit().inform(this, text, QString::fromUtf8(kMessageTitle)); }, Qt::QueuedConnection);
}

bool select_file_1::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Text1) return HeadedPage::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Qt derives the drag enter and drag move events from QDropEvent, so one cast serves all
      // three cases.
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = dropped_files(drop->mimeData());
      if (files.isEmpty()) {
        // Text is refused: the path box takes a path only from a pick, a
        // dropped file or the keyboard.
        drop->ignore();
        // Returning true keeps the event from Text1, which would otherwise handle the drag itself
        // and insert the dropped text.
        return true;
      }
      drop->acceptProposedAction();
      // Enter and move events only signal acceptance; the files are taken once, at the drop.
      if (event->type() == QEvent::Drop) take_dropped(files);
      return true;
    }
    default:
      return false;
  }
}

void select_file_1::cmd_next_Click() {
  const QString text = Text1->text();
  if (text.isEmpty()) {
    toolkit().inform(this, QString::fromUtf8(kNoName), QString::fromUtf8(kMessageTitle));
    return;
  }
  const std::string path = QFile::encodeName(text).toStdString();
  if (!file_exists(path) && !is_maildir(path)) {
    toolkit().inform(this, QString::fromUtf8(kNoSuchFile), QString::fromUtf8(kMessageTitle));
    return;
  }
  // Reached only after both checks, so a refused name leaves the earlier selected_file in place.
  wizard_.store().selected_file = path;
  page_step(*this, wizard_.scan_1());
}

}  // namespace nimbrel::ui::pages
