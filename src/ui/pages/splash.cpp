/*
 * Builds the introduction page: two fixed texts, a disabled Back button and a Next button, the
 * only one connected, which leads to the options page.
 */
#include "splash.h"

#include <QLabel>
#include <QPushButton>

#include "../wizard.h"
#include "options.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect Label5_1{2400, 2040, 5175, 615};
}  // namespace layout

constexpr const char* kTitle = "Introduction";
constexpr const char* kWelcome = "Welcome to Corvanth Technologies' Nimbrel.";
constexpr const char* kAbout =
    "Nimbrel removes duplicated e-mail address from an e-mail list, quickly and effictively.";

}  // namespace

splash::splash(Wizard& wizard) : HeadedPage(wizard, "splash", kTitle) {
  Label5[0] =
      add_label(this, array_name("Label5", 0), frame_layout::Label5_0, QString::fromUtf8(kWelcome), FontStyle::kBody);
  Label5[1] = add_label(this, array_name("Label5", 1), layout::Label5_1, QString::fromUtf8(kAbout), FontStyle::kBody);
  cmd_back = add_back_button();
  // Being disabled, it is also passed over by the Tab key, although the focus order below names
  // it.
  cmd_back->setEnabled(false);
  cmd_next = add_next_button("cmd_next", frame_text::kNext);

  connect(cmd_next, &QPushButton::clicked, this, &splash::cmd_next_Click);
  set_focus_order({Picture1, cmd_next, cmd_back});
}

// The wizard creates the options page on first use and keeps it, so a choice already set by
// Wizard::start() is still there.
void splash::cmd_next_Click() { page_step(*this, wizard_.options()); }

}  // namespace nimbrel::ui::pages
