#include "address_rows.h"

#include <cstddef>

#include "nimbrel/text.h"

namespace nimbrel::ui::pages {

QString shown_text(std::string_view bytes) {
  // Valid UTF-8 is taken as it is, without the copy display_text() would make.
  return is_valid_utf8(bytes) ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                              : QString::fromStdString(display_text(bytes));
}

QString row_text(std::string_view bytes) {
  // A character takes at most four bytes, so this many bytes always hold
  // the characters that can be shown.
  constexpr std::size_t kHeadBytes = std::size_t{4} * kRowDisplayChars;
  QString text;
  if (bytes.size() <= kHeadBytes) {
    text = shown_text(bytes);
  } else if (is_valid_utf8(bytes)) {
    std::size_t cut = kHeadBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    text = QString::fromUtf8(bytes.data(), qsizetype(cut));
  } else {
    text = QString::fromStdString(display_text(bytes.substr(0, kHeadBytes)));
  }
  if (bytes.size() > kHeadBytes || text.size() > kRowDisplayChars) {
    text.truncate(kRowDisplayChars);
    text += QChar(0x2026);
  }
  return text;
}

void AddressRows::set_list(const EntryRefList* list) {
  beginResetModel();
  list_ = list;
  endResetModel();
}

int AddressRows::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || list_ == nullptr) return 0;
  const std::int32_t count = list_->upper_bound();
  return count > kListDisplayLimit ? kListDisplayLimit + 1 : count;
}

QVariant AddressRows::data(const QModelIndex& index, int role) const {
  if (list_ == nullptr || !index.isValid() || index.row() >= rowCount()) return {};
  // A screen reader hears where a row came from as its description, which
  // a mouse user reads in its tooltip.
  if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
    if (!tip_ || index.row() == kListDisplayLimit) return {};
    return tip_(index.row());
  }
  if (index.row() == kListDisplayLimit) {
    return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(QString::fromLatin1(kTruncationRow))
                                                                     : QVariant();
  }
  // A screen reader hears the whole address, even where the row shows
  // only its beginning.
  if (role == Qt::AccessibleTextRole) return shown_text(list_->read(index.row()));
  if (role != Qt::DisplayRole) return {};
  return row_text(list_->read(index.row()));
}

Qt::ItemFlags AddressRows::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace nimbrel::ui::pages
