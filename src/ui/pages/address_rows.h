// The rows of a results list box: a model over a run's list of addresses
// that keeps no copy of them and makes a row's text only when it is asked
// for, and the one way an address is turned into text on screen.
#ifndef NIMBREL_UI_PAGES_ADDRESS_ROWS_H_
#define NIMBREL_UI_PAGES_ADDRESS_ROWS_H_

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

#include "nimbrel/run.h"

namespace nimbrel::ui::pages {

// A results list box shows at most this many addresses, then the
// truncation row; the totals always give the full counts.
inline constexpr std::int32_t kListDisplayLimit = 32726;
// The most characters a list row shows of one address, an ellipsis marking
// the cut. Qt lays out a row's whole text when it draws it, and text of
// hundreds of megabytes makes it crash; no real address comes near this, and
// saving and copying always take the whole address from the store.
inline constexpr int kRowDisplayChars = 4096;
inline constexpr const char* kTruncationRow = " ... list truncated";

// An entry as shown on screen and copied: its bytes as UTF-8 where they are
// valid UTF-8, as Windows-1252 otherwise.
QString shown_text(std::string_view bytes);

// An entry as a list box row: shown_text(), cut after kRowDisplayChars
// characters with an ellipsis after it.
QString row_text(std::string_view bytes);

// The first kListDisplayLimit addresses of a list, then the truncation row
// if any were left out. Rows are selectable one at a time.
class AddressRows final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Shows the addresses of `list`; nullptr shows no rows.
  // REQUIRES: *list stays alive and unchanged until the next call.
  void set_list(const EntryRefList* list);

  // What an address row adds to its tooltip (Qt::ToolTipRole), made from
  // the row's index in the list when asked; empty: nothing.
  using RowTip = std::function<QString(std::int32_t row)>;
  void set_row_tip(RowTip tip) { tip_ = std::move(tip); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const EntryRefList* list_ = nullptr;
  RowTip tip_;
};

}  // namespace nimbrel::ui::pages

#endif  // NIMBREL_UI_PAGES_ADDRESS_ROWS_H_
