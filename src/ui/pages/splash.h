// The introduction page, shown once at start-up; its Next leads to options.
#ifndef NIMBREL_UI_PAGES_SPLASH_H_
#define NIMBREL_UI_PAGES_SPLASH_H_

#include <array>

#include "page_frame.h"

namespace nimbrel::ui::pages {

class splash final : public HeadedPage {
  Q_OBJECT

 public:
  explicit splash(Wizard& wizard);

  std::array<QLabel*, 2> Label5{};
  QPushButton* cmd_back;  // disabled for good: there is no page before this one
  QPushButton* cmd_next;

  void cmd_next_Click();
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_SPLASH_H_
