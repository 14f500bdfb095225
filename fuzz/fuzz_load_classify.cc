// Loads and classifies arbitrary bytes as one list file and checks, for every
// input, the store's invariants, the progress reports, each repeat's first
// occurrence (when asked for), and the items against a reference splitter
// written separately from the engine's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/misc.h"

namespace nimbrel::fuzz {
namespace {

// The list-file rules done the plain way, on the whole input at once: the
// non-empty items, unfolded, in file order. Not for UTF-16 input.
std::vector<std::string> reference_items(std::string_view in) {
  if (in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);
  if (const std::size_t z = in.find('\x1A'); z != std::string_view::npos) in = in.substr(0, z);

  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto line_end = [](char c) { return c == '\r' || c == '\n'; };
  const auto delimiter = [&](char c) { return c == ',' || line_end(c); };

  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < in.size()) {
    while (i < in.size() && blank(in[i])) ++i;
    std::string_view item;
    if (i < in.size() && in[i] == '"') {
      std::size_t j = i + 1;
      while (j < in.size() && in[j] != '"' && !line_end(in[j])) ++j;
      item = in.substr(i + 1, j - i - 1);
      if (j < in.size() && in[j] == '"') {
        ++j;
        while (j < in.size() && !delimiter(in[j])) ++j;  // dropped after the closing quote
      }
      i = j;
    } else {
      std::size_t j = i;
      while (j < in.size() && !delimiter(in[j])) ++j;
      std::size_t end = j;
      while (end > i && blank(in[end - 1])) --end;
      item = in.substr(i, end - i);
      i = j;
    }
    if (!item.empty()) items.emplace_back(item);
    // i is at a delimiter or the end; CR LF counts as one.
    if (i < in.size()) {
      if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return items;
}

class RecordingSink : public ProgressSink {
 public:
  void show_progress(std::int32_t position, std::int32_t total) override {
    reports.emplace_back(position, total);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> reports;
};

void check_spare_slots(const RunLists& store) {
  FUZZ_CHECK(store.entries.read(store.entries.upper_bound()).empty());
  FUZZ_CHECK(store.unique_addresses.read(store.unique_addresses.upper_bound()).empty());
  FUZZ_CHECK(store.duplicate_addresses.read(store.duplicate_addresses.upper_bound()).empty());
}

void run(std::string_view bytes) {
  const std::string path = scratch_folder() + "/list.txt";
  write_file(path, bytes);

  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  CountingPump pump;
  RecordingSink progress;

  std::int32_t loaded = 0;
  try {
    loaded = load_entries(store, path, pump);
  } catch (const Error& e) {
    // Refusing UTF-16 is the one failure a readable file may cause.
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
    FUZZ_CHECK(refused_as_wide_text(bytes));
    FUZZ_CHECK(e.path() == path);
    FUZZ_CHECK(store.entries.upper_bound() == 0);
    check_spare_slots(store);
    return;
  }
  FUZZ_CHECK(!refused_as_wide_text(bytes));

  const std::int32_t n = store.entries.upper_bound();
  FUZZ_CHECK(loaded == n);
  FUZZ_CHECK(pump.calls >= n);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string_view e = store.entries.read(i);
    FUZZ_CHECK(!e.empty());
    for (const char c : e) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }

  std::vector<std::string> expected = reference_items(bytes);
  for (std::string& item : expected) item = fold_case(item);
  FUZZ_CHECK(stored_entries(store) == expected);

  pump.calls = 0;
  // One, two or three threads, by the input, so the helpers are fuzzed too.
  const unsigned workers = 1 + static_cast<unsigned>(bytes.size() % 3);
  // Every other size asks for each repeat's first occurrence too.
  const bool want_firsts = (bytes.size() / 3) % 2 == 1;
  EntryIndices first_of;
  classify_entries(store, seen, progress, pump, {.workers = workers}, want_firsts ? &first_of : nullptr);

  check_spare_slots(store);
  FUZZ_CHECK(store.entries.upper_bound() == n);
  FUZZ_CHECK(store.unique_count + store.duplicate_count == n);
  FUZZ_CHECK(store.unique_addresses.upper_bound() == store.unique_count);
  FUZZ_CHECK(store.duplicate_addresses.upper_bound() == store.duplicate_count);
  // With helpers the caller also pumps while it waits for them.
  FUZZ_CHECK(workers > 1 ? pump.calls >= static_cast<std::int64_t>(n) + 1
                         : pump.calls == static_cast<std::int64_t>(n) + 1);

  FUZZ_CHECK(progress.reports.size() == static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i <= n && static_cast<std::size_t>(i) < progress.reports.size(); ++i) {
    FUZZ_CHECK(progress.reports[i] == std::make_pair(i, n));
  }

  // Unique addresses are distinct; every duplicate stands among them.
  std::unordered_set<std::string_view> unique;
  for (std::int32_t i = 0; i < store.unique_count; ++i) {
    FUZZ_CHECK(unique.insert(store.unique_addresses.read(i)).second);
  }
  for (std::int32_t i = 0; i < store.duplicate_count; ++i) {
    FUZZ_CHECK(unique.contains(store.duplicate_addresses.read(i)));
  }

  // Exactly: first occurrences are the unique ones, later ones the
  // duplicates, each list in file order.
  std::unordered_set<std::string_view> met;
  std::vector<std::int32_t> firsts, repeats;
  for (std::int32_t i = 0; i < n; ++i) {
    (met.insert(store.entries.read(i)).second ? firsts : repeats).push_back(i);
  }
  FUZZ_CHECK(firsts.size() == static_cast<std::size_t>(store.unique_count));
  FUZZ_CHECK(repeats.size() == static_cast<std::size_t>(store.duplicate_count));
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    FUZZ_CHECK(store.unique_addresses.source_index(static_cast<std::int32_t>(i)) == firsts[i]);
  }
  for (std::size_t i = 0; i < repeats.size(); ++i) {
    FUZZ_CHECK(store.duplicate_addresses.source_index(static_cast<std::int32_t>(i)) == repeats[i]);
  }

  // Each repeat's first occurrence is the first entry of its text.
  if (want_firsts) {
    FUZZ_CHECK(first_of.size() == repeats.size());
    std::unordered_map<std::string_view, std::int32_t> first_index;
    for (std::int32_t i = 0; i < n; ++i) first_index.try_emplace(store.entries.read(i), i);
    for (std::size_t i = 0; i < repeats.size() && i < first_of.size(); ++i) {
      FUZZ_CHECK(first_of[i] == first_index.at(store.entries.read(repeats[i])));
    }
  }

  // The set holds exactly the unique addresses (their order was checked above).
  FUZZ_CHECK(seen.size() == static_cast<std::size_t>(store.unique_count));
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
