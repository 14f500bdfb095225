// Reads arbitrary bytes by the addresses-only rules, as a list of items, a
// table, vCard contacts and LDIF entries. Every shape must give records that
// follow each other in the list without gap or overlap, each holding its
// addresses or set aside, with lines that never go back; load_addresses()
// must store only folded addresses and account for every record. A run that
// keeps its records for rows output must write or set aside each record read
// exactly once, every row being bytes of the list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/addresses.h"
#include "nimbrel/error.h"
#include "nimbrel/records.h"
#include "nimbrel/rows.h"
#include "nimbrel/run.h"
#include "nimbrel/sheets.h"

namespace nimbrel::fuzz {
namespace {

void check_records(std::string_view bytes, const char* name, const ReadingOptions& options) {
  try {
    RecordReader reader(name, bytes, options);
    Record record;
    std::int64_t at = reader.shape().preamble_end;
    std::int64_t line = 1;
    while (reader.next(record)) {
      // Records may skip blank lines and empty items between them, never
      // step back or overlap.
      FUZZ_CHECK(record.begin >= at && record.end > record.begin);
      FUZZ_CHECK(record.end <= static_cast<std::int64_t>(bytes.size()));
      FUZZ_CHECK(record.text.data() != nullptr || record.text.empty());
      FUZZ_CHECK(bytes.substr(static_cast<std::size_t>(record.begin), record.text.size()) == record.text);
      // What an output writes for it is its own bytes, from its start.
      FUZZ_CHECK(bytes.substr(static_cast<std::size_t>(record.begin), record.written.size()) == record.written);
      FUZZ_CHECK(record.line >= line);
      line = record.line;
      at = record.end;
      FUZZ_CHECK(!record.addresses.empty() || !record.set_aside.empty());
      for (const TextAt& address : record.addresses) {
        FUZZ_CHECK(is_address(address.text));
        FUZZ_CHECK(address.line >= record.line);
      }
      for (const TextAt& part : record.set_aside) FUZZ_CHECK(part.line >= record.line);
    }
  } catch (const Error& e) {
    // Only a UTF-16 or UTF-32 list, or a forced table without the column
    // asked for.
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
  }
}

// True iff text, or text without the line ends rows output may add to it
// (two at most: LDIF's blank line), stands in bytes.
bool from_list(std::string_view bytes, std::string_view text) {
  for (int added = 0; added <= 2; ++added) {
    if (bytes.find(text) != std::string_view::npos) return true;
    std::string_view shorter = text;
    if (shorter.ends_with('\n')) shorter.remove_suffix(1);
    if (shorter.ends_with('\r')) shorter.remove_suffix(1);
    if (shorter.size() == text.size()) return false;
    text = shorter;
  }
  return false;
}

void check_rows(std::string_view bytes, const char* name) {
  // A zip archive is read as a spreadsheet, whose rows are written as one:
  // fuzz_sheet checks those.
  if (starts_zip(bytes) || starts_compound_file(bytes)) return;
  const std::string path = scratch_folder() + "/" + name;
  write_file(path, bytes);
  std::int64_t records = 0;
  try {
    RecordReader reader(path, ReadingOptions::addresses_only());
    if (reader.shape().kind == ShapeKind::kMail) return;  // mail is never written as rows
    Record record;
    while (reader.next(record)) ++records;
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
    return;
  }
  RunOptions options;
  options.reading.mode = Reading::kAddresses;
  options.rows = RowKeeping::kRequire;
  SeenSet seen;
  const std::unique_ptr<RunOutcome> outcome =
      run_lists({path}, seen, null_progress_sink(), null_event_pump(), options);
  const KeptRows& rows = *outcome->rows;
  FUZZ_CHECK(rows.kept());
  FUZZ_CHECK(rows.records() == records);
  FUZZ_CHECK(rows.unique_count() + rows.duplicate_count() + rows.set_aside_count() == records);
  FUZZ_CHECK((rows.unique_count() > 0) == (outcome->lists.unique_count > 0));
  FUZZ_CHECK(rows.duplicate_count() <= outcome->lists.duplicate_count);
  for (const Lines& lines : {rows.unique_rows(), rows.duplicate_rows(), rows.set_aside_rows()}) {
    for (std::int64_t i = 0; i < lines.count; ++i) {
      const std::string_view line = lines.line(i);
      FUZZ_CHECK(!line.empty());
      FUZZ_CHECK(from_list(bytes, line));
    }
  }
}

void run(std::string_view bytes) {
  // One whole run per input (runs cost more than readings): the name, and so
  // the shape a list may take, goes by the input's length.
  constexpr const char* kRowLists[] = {"rows.txt", "rows.csv", "rows.vcf", "rows.ldif"};
  check_rows(bytes, kRowLists[bytes.size() % 4]);

  check_records(bytes, "list.txt", ReadingOptions::addresses_only());
  check_records(bytes, "list.vcf", ReadingOptions::addresses_only());
  check_records(bytes, "list.ldif", ReadingOptions::addresses_only());
  check_records(bytes, "list.csv", {Reading::kAddresses, {"2"}, ';', {}});

  const std::string path = scratch_folder() + "/list.txt";
  write_file(path, bytes);
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  AddressesRead read;
  CountingPump pump;
  std::int32_t n = 0;
  try {
    n = load_addresses(store, path, ReadingOptions::addresses_only(), read, pump);
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat &&
               (refused_as_wide_text(bytes) || starts_zip(bytes) || starts_compound_file(bytes)));
    FUZZ_CHECK(store.entries.upper_bound() == 0 && read.set_aside.empty());
    return;
  }
  FUZZ_CHECK(n == store.entries.upper_bound());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string_view entry = store.entries.read(i);
    FUZZ_CHECK(is_address(entry));
    for (const char c : entry) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }
  for (const SetAsideItem& item : read.set_aside) {
    FUZZ_CHECK(item.line >= 1);
    FUZZ_CHECK(set_aside_line(item).find('\n') == std::string::npos);
  }
  (void)detect_list_form(path);
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
