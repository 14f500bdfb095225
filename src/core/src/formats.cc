// The one place where a list's format is chosen, and where each format's
// name for a user stands.
#include <algorithm>
#include <string>

#include "format_reader.h"
#include "mail.h"
#include "nimbrel/list_format.h"

namespace nimbrel {
namespace {

struct RecordFormat {
  ShapeKind kind;
  std::string_view holds;  // what a list of this shape holds, for a user
  Opener open;
};

// Tried in this order: formats that a list's name or content marks, then
// tables (found by their header, or asked for), then items, which take any
// list.
constexpr RecordFormat kFormats[] = {
    {ShapeKind::kMail, "mail messages", open_mail},
    {ShapeKind::kVCard, "vCard contacts", open_vcard},
    {ShapeKind::kLdif, "LDIF entries", open_ldif},
    {ShapeKind::kTable, "a table", open_table},
    {ShapeKind::kItems, "a list of items", open_items},
};

}  // namespace

std::unique_ptr<FormatReader> open_format(ListInput& input, const ReadingOptions& options, ListShape& shape) {
  if (auto sheet = open_sheet(input, options, shape)) return sheet;
  input.hold(0, kShapeWindow + kUtf8Bom.size());
  const std::int64_t start = input.text_start();
  shape.preamble.assign(input.bytes(0, start));
  shape.preamble_end = start;
  // The window holds the list's first line whole, however long (a table's
  // header of thousands of columns), and kShapeWindow bytes past its start.
  std::size_t searched = 0;
  std::size_t first_line = std::string_view::npos;
  for (;;) {
    const std::string_view held = input.bytes(start, input.held_to());
    first_line = held.find_first_of("\r\n", searched);
    if (first_line != std::string_view::npos || input.at_end()) break;
    searched = held.size();
    input.more(0);
  }
  const std::size_t line =
      first_line != std::string_view::npos ? first_line : static_cast<std::size_t>(input.held_to() - start);
  const std::size_t span = line + kShapeWindow;
  input.hold(0, static_cast<std::size_t>(start) + span);
  const std::int64_t window_end = std::min(input.held_to(), start + static_cast<std::int64_t>(span));
  const ListStart look{input.name(), input.bytes(start, window_end), input.at_end() && window_end == input.held_to(),
                       options};
  for (const RecordFormat& format : kFormats) {
    if (auto reader = format.open(look, input, shape)) return reader;
  }
  return nullptr;  // not reached: items take every list
}

std::string_view shape_name(ShapeKind kind) noexcept {
  for (const RecordFormat& format : kFormats) {
    if (format.kind == kind) return format.holds;
  }
  return {};
}

std::string describe(const ListShape& shape) {
  if (shape.kind == ShapeKind::kItems) return "items";
  if (shape.kind == ShapeKind::kMail) return "mail messages: " + describe_mail_headers(shape.headers);
  if (shape.kind != ShapeKind::kTable) return std::string(shape_name(shape.kind));
  std::string text = shape.address_columns.size() == 1 ? "the column " : "the columns ";
  for (std::size_t i = 0; i < shape.address_columns.size(); ++i) {
    if (i > 0) text += i + 1 == shape.address_columns.size() ? " and " : ", ";
    const std::size_t c = shape.address_columns[i];
    text += c < shape.columns.size() && shape.header ? "\"" + shape.columns[c] + "\"" : std::to_string(c + 1);
  }
  if (shape.sheet != SheetKind::kNone) text += " of the sheet \"" + shape.sheet_name + "\"";
  return text;
}

}  // namespace nimbrel
