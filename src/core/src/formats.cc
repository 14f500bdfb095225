// The one place where a list's format is chosen, and where each format's
// name for a user stands.
#include <algorithm>
#include <string>

#include "format_reader.h"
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
  const std::int64_t window_end = std::min<std::int64_t>(input.held_to(), start + std::int64_t{kShapeWindow});
  const ListStart look{input.name(), input.bytes(start, window_end), input.at_end() && window_end == input.held_to(),
                       options};
  shape.preamble.assign(input.bytes(0, start));
  shape.preamble_end = start;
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
