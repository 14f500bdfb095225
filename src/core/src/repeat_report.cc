#include "nimbrel/repeat_report.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "nimbrel/misc.h"

namespace nimbrel {

std::size_t EntryOrigins::list_of(std::int32_t entry) const noexcept {
  // The last list that starts at or before the entry: an empty list starts
  // where the next one does, and holds none.
  return static_cast<std::size_t>(std::upper_bound(first_entries.begin(), first_entries.end(), entry) -
                                  first_entries.begin()) -
         1;
}

void place_in_lists(EntryOrigins& origins, LineNumbers work_lines,
                    const std::vector<std::int64_t>& first_lines) {
  origins.first_entries.assign(first_lines.size(), 0);
  // Entries come in work-file order, so the list moves on only forwards;
  // every list whose copy starts at or before an entry's line begins at or
  // before that entry.
  std::size_t list = 0;
  for (std::size_t i = 0; i < work_lines.size(); ++i) {
    while (list + 1 < first_lines.size() && first_lines[list + 1] <= work_lines[i]) {
      origins.first_entries[++list] = static_cast<std::int32_t>(i);
    }
    work_lines[i] -= first_lines[list] - 1;
  }
  while (list + 1 < first_lines.size()) origins.first_entries[++list] = static_cast<std::int32_t>(work_lines.size());
  origins.lines = std::move(work_lines);
}

RepeatPlaces repeat_places(const RunLists& lists, const EntryOrigins& origins, std::int32_t repeat) noexcept {
  const std::int32_t entry = lists.duplicate_addresses.source_index(repeat);
  const std::int32_t first = origins.first_occurrences[static_cast<std::size_t>(repeat)];
  return RepeatPlaces{origins.list_of(entry), origins.lines[static_cast<std::size_t>(entry)], origins.list_of(first),
                      origins.lines[static_cast<std::size_t>(first)]};
}

void append_csv_field(std::string& out, std::string_view text) {
  // A spreadsheet takes a cell that starts so for a formula, quoted or not:
  // a leading ' makes it text (and shows as nothing).
  const bool formula_start = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                                               text[0] == '@' || text[0] == '\t' || text[0] == '\r');
  // One pass over the bytes (find_first_of() searches the set once per byte).
  const bool special = std::any_of(text.begin(), text.end(),
                                   [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (!special) {
    if (formula_start) out += '\'';
    out += text;
    return;
  }
  out += '"';
  if (formula_start) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csv_field(std::string_view text) {
  std::string field;
  append_csv_field(field, text);
  return field;
}

Lines repeat_report_lines(const RunLists& lists, const EntryOrigins& origins, const std::vector<std::string>& names) {
  // The fields of the names once; a row is made when it is written, into
  // one buffer that lives as long as the lines.
  auto fields = std::make_shared<std::vector<std::string>>();
  for (const std::string& name : names) fields->push_back(csv_field(name));
  auto row = std::make_shared<std::string>();
  return Lines{static_cast<std::int64_t>(lists.duplicate_count) + 1,
               [&lists, &origins, fields, row](std::int64_t i) -> std::string_view {
                 if (i == 0) return kRepeatReportHeader;
                 const auto repeat = static_cast<std::int32_t>(i - 1);
                 // The line of a later row's first occurrence lies anywhere
                 // in the list: fetched early, it is in the cache by then.
                 constexpr std::int64_t kAhead = 16;
                 if (i + kAhead <= lists.duplicate_count) {
                   __builtin_prefetch(&origins.lines[static_cast<std::size_t>(
                       origins.first_occurrences[static_cast<std::size_t>(repeat + kAhead)])]);
                 }
                 const RepeatPlaces at = repeat_places(lists, origins, repeat);
                 auto number = [&row](std::int64_t n) {
                   char digits[24];
                   const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
                   row->append(digits, end);
                 };
                 row->clear();
                 append_csv_field(*row, lists.duplicate_addresses.read(repeat));
                 *row += ',';
                 *row += (*fields)[at.list];
                 *row += ',';
                 number(at.line);
                 *row += ',';
                 *row += (*fields)[at.first_list];
                 *row += ',';
                 number(at.first_line);
                 return *row;
               }};
}

}  // namespace nimbrel
