// The hidden page that holds the one open-file dialog both selection pages
// use. It is created the first time the dialog is needed and never shown.
#ifndef NIMBREL_UI_PAGES_FRM_NULL_H_
#define NIMBREL_UI_PAGES_FRM_NULL_H_

#include <QString>
#include <QStringList>
#include <QWidget>

namespace nimbrel::ui {
class Toolkit;
class Wizard;
}

namespace nimbrel::ui::pages {

// The shared open-file dialog. It remembers the last path picked during the
// run.
class CommonDialog {
 public:
  // The dialog is the toolkit's.
  explicit CommonDialog(Toolkit& toolkit) : toolkit_(toolkit) {}

  // Shows the open-file dialog modally over `owner` and waits until it is
  // closed. FileName() is then the full path picked, or empty on cancel.
  void ShowOpen(QWidget* owner);
  const QString& FileName() const noexcept { return file_name_; }

  // As ShowOpen, but the user may pick several files. FileNames() is then
  // every path picked, in the dialog's order (empty on cancel), and
  // FileName() the first of them.
  void ShowOpenMultiple(QWidget* owner);
  const QStringList& FileNames() const noexcept { return file_names_; }

 private:
  Toolkit& toolkit_;
  QString file_name_;
  QStringList file_names_;
  QString last_path_;
};

class frmNull final : public QWidget {
  Q_OBJECT

 public:
  explicit frmNull(Wizard& wizard);

  // Showing is refused: the page stays invisible whatever asks for it.
  void setVisible(bool visible) override;

  CommonDialog CommonDialog1;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_FRM_NULL_H_
