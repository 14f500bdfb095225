// LDIF entries: lines up to a blank line make an entry, each entry a record;
// its "mail" and "mozillaSecondEmail" values (base64 after "::", continued
// lines joined) its addresses.
#include "decoding.h"
#include "line_records.h"

namespace nimbrel {
namespace {

bool looks_like_ldif(std::string_view window) {
  std::size_t at = 0;
  while (at < window.size()) {
    std::size_t e = window.find('\n', at);
    if (e == std::string_view::npos) e = window.size();
    const std::string_view line = trim_spaces(window.substr(at, e - at));
    at = e + 1;
    if (line.empty() || line.front() == '#' || starts_ci(line, "version:")) continue;
    return starts_ci(line, "dn:");
  }
  return false;
}

class LdifReader final : public LineRecords {
 public:
  // Blank lines, comments and the version line before the first entry
  // become the preamble, which opens every output of records once.
  LdifReader(ListInput& input, ListShape& shape) : LineRecords(input) {
    std::int64_t at = pos_;
    std::int64_t lines = 0;
    for (;;) {
      const std::int64_t e = line_end(at);
      if (e < 0) break;
      const std::string_view line = trim_spaces(line_at(at, e));
      if (!line.empty() && line.front() != '#' && !starts_ci(line, "version:")) break;
      at = e;
      ++lines;
    }
    shape.preamble.append(in_.bytes(pos_, at));
    shape.preamble_end = at;
    shape.record_line_ends = 2;
    pos_ = at;
    line_ += lines;
  }

  bool next(Record& record) override {
    for (;;) {
      scratch_.clear();
      if (!skip_blank_lines()) return false;
      std::int64_t at = pos_;
      std::int64_t lines = 0;
      for (;;) {
        const std::int64_t e = line_end(at);
        if (e < 0) break;
        if (trim_spaces(line_at(at, e)).empty()) break;
        ++lines;
        at = e;
      }
      take_lines(record, at, lines);
      bool comments_only = true;  // no entry: nothing to read or write back
      logical_lines(
          record.text, record.line, [](const std::string&) { return false; },
          [&](const std::string& logical, std::int64_t at_line) {
            if (logical.empty() || logical.front() == '#') return;
            comments_only = false;
            attribute(record, logical, at_line);
          });
      if (!comments_only) return true;
      record.addresses.clear();
      record.set_aside.clear();
    }
  }

 private:
  void attribute(Record& record, std::string_view logical, std::int64_t at_line) {
    const std::size_t colon = logical.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = logical.substr(0, colon);
    name = name.substr(0, name.find(';'));  // options
    if (!equals_ci(name, "mail") && !equals_ci(name, "mozillaSecondEmail")) return;
    std::string_view value = logical.substr(colon + 1);
    std::string decoded;
    if (!value.empty() && value.front() == ':') {
      decoded = from_base64(value.substr(1));
    } else if (!value.empty() && value.front() == '<') {
      return;  // a URL, not read
    } else {
      decoded.assign(trim_spaces(value));
    }
    const std::string& kept = scratch_.emplace_back(std::move(decoded));
    PartsInto into(record, at_line);
    for_each_address_part(kept, into);
  }
};

}  // namespace

std::unique_ptr<FormatReader> open_ldif(const ListStart& start, ListInput& input, ListShape& shape) {
  if (table_forced(start.options)) return nullptr;
  if (!ends_ci(start.name, ".ldif") && !looks_like_ldif(start.window)) return nullptr;
  shape.kind = ShapeKind::kLdif;
  return std::make_unique<LdifReader>(input, shape);
}

}  // namespace nimbrel
