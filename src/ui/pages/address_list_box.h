// The list box of the results page: a view over AddressRows.
#ifndef NIMBREL_UI_PAGES_ADDRESS_LIST_BOX_H_
#define NIMBREL_UI_PAGES_ADDRESS_LIST_BOX_H_

#include <QListView>
#include <QString>

#include "address_rows.h"
#include "nimbrel/run.h"

namespace nimbrel::ui::pages {

// A list box of a run's addresses, read straight from the run's list: it
// keeps no copy of the rows and makes a row's text only when the row is
// drawn or asked for, so showing a list costs the same for 10 addresses as
// for 32727 rows. It shows at most kListDisplayLimit addresses, then the
// truncation row; one row is selectable at a time.
class AddressListBox final : public QListView {
  Q_OBJECT

 public:
  explicit AddressListBox(QWidget* parent);

  // Shows the addresses of `list`; nullptr shows no rows.
  // REQUIRES: *list stays alive and unchanged until the next call.
  void show_list(const EntryRefList* list);

  // Returns the number of rows, the truncation row included.
  int count() const;

  // Returns the text row `row` shows: the address as shown_text() gives it,
  // cut after kRowDisplayChars characters with an ellipsis, or the
  // truncation row. REQUIRES: 0 <= row < count().
  QString row_text(int row) const;

  // Returns the selected row, or -1 when none is.
  int selected_row() const;

  // What hovering over an address row shows besides a cut row's whole text
  // (see AddressRows::set_row_tip()).
  void set_row_tip(AddressRows::RowTip tip) { rows_->set_row_tip(std::move(tip)); }

 private:
  AddressRows* rows_;  // the model, owned by this view
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_ADDRESS_LIST_BOX_H_
