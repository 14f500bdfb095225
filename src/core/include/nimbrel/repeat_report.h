// Where each repeat of a run came from: the list and line of every entry,
// kept only when a run is asked for them, and the report of repeats made
// from them.
#ifndef NIMBREL_REPEAT_REPORT_H_
#define NIMBREL_REPEAT_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel/output.h"

namespace nimbrel {

struct RunLists;

// Where the entries of one run stand in the lists it read, and where each
// repeat's first occurrence is. Empty for a run that was not asked for them.
struct EntryOrigins {
  // Per entry, the 1-based line of its list on which it stands.
  LineNumbers lines;
  // Per list read, in order, the index of its first entry: list i holds the
  // entries from first_entries[i] up to the next list's first.
  std::vector<std::int32_t> first_entries;
  // Per repeat (an index of duplicate_addresses), the entry index of the
  // first occurrence of its address (classify_entries()).
  EntryIndices first_occurrences;

  // Returns true iff the run kept them.
  bool known() const noexcept { return !first_entries.empty(); }

  // Returns the index of the list that entry stands in.
  // REQUIRES: known(), 0 <= entry < lines.size().
  std::size_t list_of(std::int32_t entry) const noexcept;
};

// Turns lines of a merge's work file into lines of the lists copied there:
// `work_lines` is taken as each entry's line in the work file, and
// `first_lines` as the work-file line each list's copy starts on
// (build_work_file()). Returns the origins' lines and first_entries.
void place_in_lists(EntryOrigins& origins, LineNumbers work_lines,
                    const std::vector<std::int64_t>& first_lines);

// Where one repeat stands and where its first occurrence does: list indices
// (of the lists the run read) and 1-based lines.
struct RepeatPlaces {
  std::size_t list = 0;
  std::int64_t line = 0;
  std::size_t first_list = 0;
  std::int64_t first_line = 0;
};

// REQUIRES: origins.known() for lists, 0 <= repeat < duplicate_count.
RepeatPlaces repeat_places(const RunLists& lists, const EntryOrigins& origins, std::int32_t repeat) noexcept;

// The first line of the report of repeats.
inline constexpr std::string_view kRepeatReportHeader = "address,list,line,first_list,first_line";

// Returns text as one CSV field: between double quotes (a quote inside
// doubled) when it holds a comma, a double quote, a CR or a LF, and with a
// leading ' when it begins with '=', '+', '-', '@', a tab or a CR, which a
// spreadsheet takes for the start of a formula, quoted or not. Its bytes are
// otherwise unchanged.
std::string csv_field(std::string_view text);
// Appends csv_field(text) to out.
void append_csv_field(std::string& out, std::string_view text);

// Returns the report of repeats as lines: kRepeatReportHeader, then one row
// per repeat in the order met: the address as stored (folded), the list it
// stands in as named in `names` and its line, then the same for its first
// occurrence, each field as csv_field() writes it.
// REQUIRES: origins.known() for lists; names holds a name per list read.
// All three must outlive the lines.
Lines repeat_report_lines(const RunLists& lists, const EntryOrigins& origins, const std::vector<std::string>& names);

}  // namespace nimbrel

#endif  // NIMBREL_REPEAT_REPORT_H_
