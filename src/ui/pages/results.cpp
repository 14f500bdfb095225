#include "results.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "../wizard.h"

namespace nimbrel::ui::pages {
namespace {

namespace layout {
constexpr TwipRect lbl_total_0{2715, 360, 975, 255};
constexpr TwipRect lbl_total_1{3990, 360, 2415, 255};
constexpr TwipRect lbl_unique_0{2715, 720, 975, 255};
constexpr TwipRect lbl_unique_1{3990, 720, 2295, 255};
constexpr TwipRect lbl_duplicates_0{2715, 1080, 975, 255};
constexpr TwipRect lbl_duplicates_1{3990, 1080, 2415, 255};
constexpr TwipRect List1{2280, 1560, 2775, 2205};
constexpr TwipRect List2{5160, 1560, 2775, 2205};
constexpr TwipRect Command1{6600, 3840, 975, 375};
}  // namespace layout

constexpr const char* kTitle = "Results of Scanning";
constexpr const char* kTotalCaption = "Total Original Addresses";
constexpr const char* kUniqueCaption = "Total Unique Addresses";
constexpr const char* kDuplicatesCaption = "Total Duplicated Addresses";
constexpr const char* kQuit = "Quit";

// A total: its number, right-aligned, and its caption to the right of it.
void add_total(results& page, std::array<QLabel*, 2>& total, const char* name, const TwipRect& number,
               const TwipRect& caption, const char* caption_text) {
  total[0] = add_label(&page, array_name(name, 0), number, QString(), FontStyle::kNumber, Qt::AlignRight);
  total[1] = add_label(&page, array_name(name, 1), caption, QString::fromUtf8(caption_text), FontStyle::kBody);
}

}  // namespace

results::results(Wizard& wizard) : FramedPage(wizard, "results", kTitle) {
  add_total(*this, lbl_total, "lbl_total", layout::lbl_total_0, layout::lbl_total_1, kTotalCaption);
  add_total(*this, lbl_unique, "lbl_unique", layout::lbl_unique_0, layout::lbl_unique_1, kUniqueCaption);
  add_total(*this, lbl_duplicates, "lbl_duplicates", layout::lbl_duplicates_0, layout::lbl_duplicates_1,
            kDuplicatesCaption);
  List1 = add_list_box(this, QStringLiteral("List1"), layout::List1);
  List2 = add_list_box(this, QStringLiteral("List2"), layout::List2);
  Command1 =
      add_button(this, QStringLiteral("Command1"), layout::Command1, QString::fromUtf8(kQuit), FontStyle::kDefault);

  connect(Command1, &QPushButton::clicked, this, &results::Command1_Click);
  set_focus_order({Picture1, Command1, List1, List2});
}

void results::load() {
  center_form(*this);
  // Not yet implemented: the totals and the two lists are filled from the
  // store with the results handlers.
}

void results::Command1_Click() {
  // Not yet implemented: the confirmation and the end of the program come
  // with the results handlers. Until then "Quit" does nothing.
}

}  // namespace nimbrel::ui::pages
