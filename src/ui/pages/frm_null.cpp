/*
 * Wraps the toolkit's open-file dialogs so that each pick is handed to the next one as its
 * starting path, and builds a white, disabled, frameless window that holds the wrapper and ignores
 * requests to show it.
 */
#include "frm_null.h"

#include <QPalette>

#include "../toolkit.h"
#include "../twips.h"
#include "../wizard.h"

namespace nimbrel::ui::pages {
namespace {

constexpr TwipRect kClientArea{0, 0, 1050, 915};
constexpr const char* kTitle = "Form1";

}  // namespace

void CommonDialog::ShowOpen(QWidget* owner) {
  file_name_ = toolkit_.open_file(owner, last_path_);
  // A cancel empties file_name_ but leaves last_path_, so the next dialog still gets the earlier
  // pick.
  if (!file_name_.isEmpty()) last_path_ = file_name_;
}

void CommonDialog::ShowOpenMultiple(QWidget* owner) {
  file_names_ = toolkit_.open_files(owner, last_path_);
  file_name_ = file_names_.isEmpty() ? QString() : file_names_.front();
  // Picking a, b and c makes a the file_name_ but hands c to the next dialog.
  if (!file_names_.isEmpty()) last_path_ = file_names_.back();
}

// No border, no taskbar entry, no icon; white, disabled and invisible.
frmNull::frmNull(Wizard& wizard)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), CommonDialog1(wizard.toolkit()) {
  setObjectName(QStringLiteral("frmNull"));
  setWindowTitle(QString::fromLatin1(kTitle));
  setGeometry(kClientArea.to_pixels());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setAutoFillBackground(true);
  setEnabled(false);
}

void frmNull::setVisible(bool visible) {
  // show() arrives here with true, so returning early stops it too.
  if (visible) return;
  QWidget::setVisible(false);
}

}  // namespace nimbrel::ui::pages
