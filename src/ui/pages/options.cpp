/*
 * Lays out two radio buttons in a frame and, on Next, moves to the page that fits the checked one.
 * The click handler reads the buttons directly, so no second copy of the choice has to be kept in
 * step.
 */
#include "options.h"

#include <QFrame>
#include <QPushButton>
#include <QRadioButton>

#include "../toolkit.h"
#include "../wizard.h"
#include "select_file_1.h"
#include "select_file_2.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect Frame1{2400, 1800, 5415, 1335};
// Inside Frame1.
constexpr TwipRect optiona_0{120, 120, 4575, 375};
// The right edge is 120 + 5295 = 5415, the full width of Frame1, so there is no room to widen it
// without widening the frame.
constexpr TwipRect optiona_1{120, 720, 5295, 375};
}  // namespace layout

constexpr const char* kTitle = "What would you like to do ?";
constexpr const char* kOneList = "Remove duplicated email addresses from a list";
constexpr const char* kSeveralLists = "Create a list of unique addresses from multiple lists";
constexpr const char* kNoChoice = "Please select an option";

}  // namespace

options::options(Wizard& wizard) : HeadedPage(wizard, "options", kTitle) {
  Frame1 = add_frame(this, QStringLiteral("Frame1"), layout::Frame1);
  Frame1->setAccessibleName(QStringLiteral("Task"));
  optiona[0] =
      add_option(Frame1, array_name("optiona", 0), layout::optiona_0, QString::fromUtf8(kOneList), FontStyle::kBody);
  optiona[1] = add_option(Frame1, array_name("optiona", 1), layout::optiona_1, QString::fromUtf8(kSeveralLists),
                          FontStyle::kBody);
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_next, &QPushButton::clicked, this, &options::cmd_next_Click);
  // cmd_next comes first so that it has the focus on the first show; optiona[1] precedes
  // optiona[0] in Tab order.
  set_focus_order({cmd_next, Picture1, optiona[1], optiona[0]});
}

void options::cmd_next_Click() {
  if (optiona[0]->isChecked()) {
    // The target is shown before this page hides, so a window stays on screen throughout.
    page_step(*this, wizard_.select_file_1());
  } else if (optiona[1]->isChecked()) {
    page_step(*this, wizard_.select_file_2());
  } else {
    toolkit().inform(this, QString::fromUtf8(kNoChoice), QString::fromUtf8(kMessageTitle));
  }
}

}  // namespace nimbrel::ui::pages
