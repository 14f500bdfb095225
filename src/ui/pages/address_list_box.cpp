#include "address_list_box.h"

#include <QItemSelectionModel>

#include "../controls.h"

namespace nimbrel::ui::pages {

AddressListBox::AddressListBox(QWidget* parent) : QListView(parent), rows_(new AddressRows(this)) {
  setModel(rows_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row is one line in one font. Telling the view so spares it from
  // measuring each of up to 32727 rows, which would take far longer than
  // showing the list.
  setUniformItemSizes(true);
  make_rows_readable(this);
}

void AddressListBox::show_list(const EntryRefList* list) { rows_->set_list(list); }

int AddressListBox::count() const { return rows_->rowCount(); }

QString AddressListBox::row_text(int row) const { return rows_->data(rows_->index(row), Qt::DisplayRole).toString(); }

int AddressListBox::selected_row() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

}  // namespace nimbrel::ui::pages
