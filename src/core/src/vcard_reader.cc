// vCard contacts (versions 2.1 to 4.0): each card from BEGIN:VCARD to
// END:VCARD a record, its EMAIL values (in any group, with any parameters,
// folded, quoted-printable or base64) its addresses.
#include <algorithm>

#include "decoding.h"
#include "line_records.h"

namespace nimbrel {
namespace {

// A vCard value without its backslash escapes.
std::string vcard_unescaped(std::string_view text) {
  // An escaped n becomes a space, and any other escaped character stands for itself: "a\,b" gives
  // "a,b". A lone backslash at the end is kept.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out.push_back(next == 'n' || next == 'N' ? ' ' : next);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool looks_like_vcard(std::string_view window) {
  window = trim_spaces(window);
  return equals_ci(trim_spaces(window.substr(0, window.find('\n'))), "BEGIN:VCARD");
}

// Each call to next takes one whole card, or one line that stands outside a card, then passes the
// card's unfolded lines to property, which picks out the EMAIL values.
class VCardReader final : public LineRecords {
 public:
  explicit VCardReader(ListInput& input) : LineRecords(input) {}

  bool next(Record& record) override {
    // Drops the values decoded for the previous record, so nothing may still point into them.
    scratch_.clear();
    if (!skip_blank_lines()) return false;
    const std::int64_t first_end = line_end(pos_);
    if (!equals_ci(trim_spaces(line_at(pos_, first_end)), "BEGIN:VCARD")) {
      take_lines(record, first_end, 1);  // text outside a card: set aside whole
      return true;
    }
    std::int64_t at = first_end;
    std::int64_t lines = 1;
    bool closed = false;
    for (;;) {
      const std::int64_t e = line_end(at);
      // A negative line end means the list has run out before the card was closed.
      if (e < 0) break;
      ++lines;
      const bool end_line = equals_ci(trim_spaces(line_at(at, e)), "END:VCARD");
      // Moves past the line even when it is END:VCARD, so that line belongs to this card.
      at = e;
      if (end_line) {
        closed = true;
        break;
      }
    }
    if (!closed) in_.warn(line_, "this card has no END:VCARD; it runs to the end of the list");
    // Comes before logical_lines, which works on the text and line number of the taken record.
    take_lines(record, at, lines);
    logical_lines(
        record.text, record.line,
        [](const std::string& so_far) {
          const std::string_view name = std::string_view(so_far).substr(0, so_far.find(':'));
          // 16 is the length of "QUOTED-PRINTABLE". Only the part before the first colon is
          // searched, so the same words inside a value do not count.
          for (std::size_t i = 0; i + 16 <= name.size(); ++i) {
            if (equals_ci(name.substr(i, 16), "QUOTED-PRINTABLE")) return true;
          }
          return false;
        },
        [&](const std::string& logical, std::int64_t at_line) { property(record, logical, at_line); });
    return true;
  }

 private:
  void property(Record& record, std::string_view logical, std::int64_t at_line) {
    // NAME and parameters end at the first colon outside a quoted parameter.
    std::size_t colon = std::string_view::npos;
    // In EMAIL;X="a:b":v the colon between a and b is passed over, and the one before v ends the
    // head.
    bool quoted = false;
    for (std::size_t i = 0; i < logical.size(); ++i) {
      if (logical[i] == '"') quoted = !quoted;
      if (logical[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon == std::string_view::npos) return;
    const std::string_view head = logical.substr(0, colon);
    std::string_view name = head.substr(0, head.find(';'));
    // "item1.EMAIL" is cut to "EMAIL".
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);  // a group
    if (!equals_ci(trim_spaces(name), "EMAIL")) return;
    bool qp = false;
    bool b64 = false;
    // Without a semicolon find gives npos, which min turns into the head's size: params is then
    // empty, where substr(npos) would throw.
    std::string_view params = head.substr(std::min(head.size(), head.find(';')));
    while (!params.empty()) {
      // Params starts with a semicolon on every round, since the step below removes the parameter
      // up to the next one.
      params.remove_prefix(1);
      const std::string_view param = params.substr(0, params.find(';'));
      params.remove_prefix(param.size());
      // A parameter without "=" is compared whole, so a bare BASE64 counts as much as
      // ENCODING=BASE64.
      const std::string_view value = param.substr(param.find('=') == std::string_view::npos ? 0 : param.find('=') + 1);
      if (equals_ci(value, "QUOTED-PRINTABLE") || equals_ci(param, "ENCODING=Q")) qp = true;
      if (equals_ci(value, "BASE64") || equals_ci(param, "ENCODING=B")) b64 = true;
    }
    std::string value(logical.substr(colon + 1));
    if (qp) value = from_quoted_printable(value);
    if (b64) value = from_base64(value);
    // Escapes are undone after decoding, as the decoded text may itself hold backslashes. The
    // result is stored in scratch_ so that it outlasts this call.
    const std::string& kept = scratch_.emplace_back(vcard_unescaped(value));
    PartsInto into(record, at_line);
    for_each_address_part(kept, into);
  }
};

}  // namespace

std::unique_ptr<FormatReader> open_vcard(const ListStart& start, ListInput& input, ListShape& shape) {
  // Options that force a table win even over a .vcf name.
  if (table_forced(start.options)) return nullptr;
  if (!ends_ci(start.name, ".vcf") && !ends_ci(start.name, ".vcard") && !looks_like_vcard(start.window)) return nullptr;
  shape.kind = ShapeKind::kVCard;
  return std::make_unique<VCardReader>(input);
}

}  // namespace nimbrel
