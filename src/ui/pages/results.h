// The outcome of a run: the three totals and the unique and duplicated
// addresses side by side. The only way on is the end of the program.
#ifndef NIMBREL_UI_PAGES_RESULTS_H_
#define NIMBREL_UI_PAGES_RESULTS_H_

#include <array>
#include <cstdint>

#include "page_frame.h"

class QListWidget;

namespace nimbrel {
struct Store;
}

namespace nimbrel::ui::pages {

// A results list box shows at most this many addresses, then the
// truncation row; the totals always give the full counts.
inline constexpr std::int32_t kListDisplayLimit = 32726;
inline constexpr const char* kTruncationRow = " ... list truncated";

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

  // Asks "Are You Sure ?" and ends the program on Yes.
  void Command1_Click();

  // Shows the outcome of the run that has just finished: the first time
  // through Load, afterwards by filling the page again from the store, so
  // that it never goes on showing an earlier run.
  void show_outcome();

  // Sets the three totals, makes the page visible and fills both list boxes
  // from store, each with its drawing frozen and cut after
  // kListDisplayLimit addresses. Rows show each entry's bytes as UTF-8 where
  // they are valid UTF-8, as Windows-1252 otherwise.
  void fill_from(const Store& store);

 protected:
  // Form_Load: centres the page, then fills it from the store.
  void load() override;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_RESULTS_H_
