#include "results.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <string_view>

#include "../toolkit.h"
#include "../wizard.h"
#include "nimbrel/misc.h"
#include "nimbrel/text.h"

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
constexpr const char* kAreYouSure = "Are You Sure ?";
constexpr const char* kNoticeTitle = "Nimbrel Important Notice";

QString number_text(std::int32_t n) { return QString::fromStdString(integer_text(n)); }

// Keeps a list box from repainting while it is alive.
class DrawingFreeze {
 public:
  explicit DrawingFreeze(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~DrawingFreeze() { widget_->setUpdatesEnabled(true); }
  DrawingFreeze(const DrawingFreeze&) = delete;
  DrawingFreeze& operator=(const DrawingFreeze&) = delete;

 private:
  QWidget* widget_;
};

// Replaces the rows of list by the first kListDisplayLimit addresses, then
// the truncation row if any were left out.
void fill_list(QListWidget* list, const EntryRefList& addresses) {
  const DrawingFreeze freeze(list);
  list->clear();
  const std::int32_t count = addresses.upper_bound();
  const std::int32_t shown = std::min(count, kListDisplayLimit);
  QStringList rows;
  rows.reserve(shown + 1);
  for (std::int32_t i = 0; i < shown; ++i) {
    const std::string_view bytes = addresses.read(i);
    rows << (is_valid_utf8(bytes) ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                  : QString::fromStdString(display_text(bytes)));
  }
  if (count > shown) rows << QString::fromLatin1(kTruncationRow);
  list->addItems(rows);
}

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
  // Every row is one line in one font. Telling the view so spares it from
  // measuring each of up to 32727 rows after a fill, which takes longer
  // than the fill itself.
  List1->setUniformItemSizes(true);
  List2->setUniformItemSizes(true);
  Command1 =
      add_button(this, QStringLiteral("Command1"), layout::Command1, QString::fromUtf8(kQuit), FontStyle::kDefault);

  connect(Command1, &QPushButton::clicked, this, &results::Command1_Click);
  set_focus_order({Picture1, Command1, List1, List2});
}

void results::load() {
  center_form(*this);
  fill_from(wizard_.store());
}

void results::fill_from(const Store& store) {
  lbl_unique[0]->setText(number_text(store.unique_count));
  lbl_duplicates[0]->setText(number_text(store.duplicate_count));
  lbl_total[0]->setText(number_text(store.entries.upper_bound()));
  show();
  set_mouse_pointer(MousePointer::kHourglass);
  fill_list(List1, store.unique_addresses);
  fill_list(List2, store.duplicate_addresses);
  set_mouse_pointer(MousePointer::kDefault);
}

void results::show_outcome() {
  if (!loaded()) {
    show();
    return;
  }
  fill_from(wizard_.store());
  raise();
}

void results::Command1_Click() {
  if (!toolkit().ask_yes_no(this, QString::fromUtf8(kAreYouSure), QString::fromUtf8(kNoticeTitle))) return;
  toolkit().end_program();
}

}  // namespace nimbrel::ui::pages
