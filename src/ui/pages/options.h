// The choice between the two tasks: one list, or several lists to merge.
// The choice made survives every visit; nothing resets it.
#ifndef NIMBREL_UI_PAGES_OPTIONS_H_
#define NIMBREL_UI_PAGES_OPTIONS_H_

#include <array>

#include "page_frame.h"

class QFrame;
class QRadioButton;

namespace nimbrel::ui::pages {

class options final : public HeadedPage {
  Q_OBJECT

 public:
  explicit options(Wizard& wizard);

  QFrame* Frame1;
  std::array<QRadioButton*, 2> optiona{};  // [0] one list, [1] several lists
  QPushButton* cmd_next;

  // With no task chosen: a message, and the page stays as it was.
  void cmd_next_Click();
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_OPTIONS_H_
