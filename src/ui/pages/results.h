// The outcome of a run: the three totals and the unique and duplicated
// addresses side by side. The only way on is the end of the program.
#ifndef NIMBREL_UI_PAGES_RESULTS_H_
#define NIMBREL_UI_PAGES_RESULTS_H_

#include <array>

#include "page_frame.h"

class QListWidget;

namespace nimbrel::ui::pages {

class results final : public FramedPage {
  Q_OBJECT

 public:
  explicit results(Wizard& wizard);

  // [0] the number, [1] its caption.
  std::array<QLabel*, 2> lbl_total{};
  std::array<QLabel*, 2> lbl_unique{};
  std::array<QLabel*, 2> lbl_duplicates{};
  QListWidget* List1;     // unique addresses
  QListWidget* List2;     // duplicated addresses
  QPushButton* Command1;  // "Quit"

  void Command1_Click();

 protected:
  // Form_Load: centres the page, then fills it from the store.
  void load() override;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_RESULTS_H_
