#include "nimbrel/repeat_report.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "nimbrel/engine.h"
#include "nimbrel/misc.h"
#include "seen_set.h"

namespace nimbrel {

std::size_t EntryOrigins::list_of(std::int32_t entry) const noexcept {
  // The last list that starts at or before the entry: an empty list starts
  // where the next one does, and holds none.
  return static_cast<std::size_t>(std::upper_bound(first_entries.begin(), first_entries.end(), entry) -
                                  first_entries.begin()) -
         1;
}

void place_in_lists(EntryOrigins& origins, std::vector<std::int64_t> work_lines,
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

std::vector<std::int32_t> find_first_occurrences(const RunLists& lists, SeenSet& seen) {
  const EntryRefList& repeats = lists.duplicate_addresses;
  std::vector<std::int32_t> first(static_cast<std::size_t>(repeats.upper_bound()));
  for (std::int32_t i = 0; i < repeats.upper_bound(); ++i) {
    first[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(seen.impl().find_equal(static_cast<std::uint32_t>(repeats.source_index(i))));
  }
  return first;
}

RepeatPlaces repeat_places(const RunLists& lists, const EntryOrigins& origins, std::int32_t repeat) noexcept {
  const std::int32_t entry = lists.duplicate_addresses.source_index(repeat);
  const std::int32_t first = origins.first_occurrences[static_cast<std::size_t>(repeat)];
  return RepeatPlaces{origins.list_of(entry), origins.lines[static_cast<std::size_t>(entry)], origins.list_of(first),
                      origins.lines[static_cast<std::size_t>(first)]};
}

std::string csv_field(std::string_view text) {
  const bool formula_start =
      !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t');
  if (!formula_start && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field;
  field.reserve(text.size() + 2);
  field += '"';
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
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
                 const RepeatPlaces at = repeat_places(lists, origins, repeat);
                 *row = csv_field(lists.duplicate_addresses.read(repeat));
                 *row += ',';
                 *row += (*fields)[at.list];
                 *row += ',';
                 *row += std::to_string(at.line);
                 *row += ',';
                 *row += (*fields)[at.first_list];
                 *row += ',';
                 *row += std::to_string(at.first_line);
                 return *row;
               }};
}

}  // namespace nimbrel
