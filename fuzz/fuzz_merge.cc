// Merges 2 to 4 lists cut from the input and checks that reading the work
// file gives the entries of reading each list alone, one list after another,
// each (when lines are kept) on the list and line reading it alone gives,
// and that the work file is gone afterwards.
//
// Input layout: the lists are separated by "#--#". Missing lists are empty;
// pieces beyond the fourth stay in the fourth, separator and all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "nimbrel/address_list.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
#include "nimbrel/repeat_report.h"

namespace nimbrel::fuzz {
namespace {

constexpr std::string_view kSeparator = "#--#";

std::vector<std::string_view> cut_lists(std::string_view in) {
  std::vector<std::string_view> lists;
  while (lists.size() < 3) {
    const std::size_t at = in.find(kSeparator);
    if (at == std::string_view::npos) break;
    lists.push_back(in.substr(0, at));
    in.remove_prefix(at + kSeparator.size());
  }
  lists.push_back(in);
  if (lists.size() < 2) lists.push_back({});
  return lists;
}

// The temporary folder the engine uses here: $TMPDIR points at it.
const std::string& work_folder() {
  static const std::string folder = [] {
    const std::string f = scratch_folder() + "/tmp";
    std::filesystem::create_directory(f);
    FUZZ_CHECK(::setenv("TMPDIR", f.c_str(), 1) == 0);
    return f;
  }();
  return folder;
}

bool work_files_left() {
  for (const auto& e : std::filesystem::directory_iterator(work_folder())) {
    if (e.path().filename().string().starts_with("nbl")) return true;
  }
  return false;
}

// The entries of the list at path, or nothing when it is refused as UTF-16;
// with lines, each entry's line goes there.
std::optional<std::vector<std::string>> read_alone(const std::string& path,
                                                   LineNumbers* lines = nullptr) {
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  try {
    load_entries(store, path, null_event_pump(), LoadOptions{{}, {}, lines});
  } catch (const Error& e) {
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
    return std::nullopt;
  }
  return stored_entries(store);
}

// Merges the lists keeping lines, and checks that each entry stands in the
// list and on the line where reading that list alone puts it, and that the
// entries are those of the merge without lines.
void check_lines(const std::vector<std::string>& merge_files, const std::vector<std::string>& expected) {
  std::vector<std::size_t> lists;
  LineNumbers lines;
  for (std::size_t i = 0; i < merge_files.size(); ++i) {
    LineNumbers alone;
    FUZZ_CHECK(read_alone(merge_files[i], &alone).has_value());
    lists.insert(lists.end(), alone.size(), i);
    lines.insert(lines.end(), alone.begin(), alone.end());
  }
  std::vector<std::int64_t> first_lines;
  WorkFile work = build_work_file(merge_files, null_progress_sink(), null_event_pump(), {}, &first_lines);
  FUZZ_CHECK(first_lines.size() == merge_files.size());
  LineNumbers work_lines;
  const auto merged = read_alone("/proc/self/fd/" + std::to_string(work.descriptor()), &work_lines);
  FUZZ_CHECK(merged.has_value() && *merged == expected);
  EntryOrigins origins;
  place_in_lists(origins, work_lines, first_lines);
  FUZZ_CHECK(origins.lines == lines);
  for (std::size_t e = 0; e < lists.size(); ++e) {
    FUZZ_CHECK(origins.list_of(static_cast<std::int32_t>(e)) == lists[e]);
  }
}

class BoundsCheckingSink : public ProgressSink {
 public:
  void show_progress(std::int32_t position, std::int32_t total) override {
    FUZZ_CHECK(0 < position && position <= total);
    ++reports;
  }
  std::int64_t reports = 0;
};

void run(std::string_view bytes) {
  const std::string& tmp = work_folder();
  const std::vector<std::string_view> lists = cut_lists(bytes);

  std::vector<std::string> merge_files;
  std::vector<std::string> expected;
  std::optional<std::string> first_refused;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::string path = scratch_folder() + "/list" + std::to_string(i) + ".txt";
    write_file(path, lists[i]);
    merge_files.push_back(path);
    const auto alone = read_alone(path);
    FUZZ_CHECK(alone.has_value() == !refused_as_wide_text(lists[i]));
    if (!alone) {
      if (!first_refused) first_refused = path;
      continue;
    }
    expected.insert(expected.end(), alone->begin(), alone->end());
  }

  BoundsCheckingSink progress;
  CountingPump pump;
  std::optional<WorkFile> work;
  try {
    work.emplace(build_work_file(merge_files, progress, pump));
  } catch (const Error& e) {
    // A UTF-16 list stops the merge, named, and leaves no work file.
    FUZZ_CHECK(first_refused.has_value());
    FUZZ_CHECK(e.kind() == ErrorKind::kFormat);
    FUZZ_CHECK(e.path() == *first_refused);
    FUZZ_CHECK(!work_files_left());
    return;
  }
  FUZZ_CHECK(!first_refused.has_value());
  FUZZ_CHECK(pump.calls >= progress.reports);
  FUZZ_CHECK(work->path().starts_with(tmp + "/nbl"));

  // Read back through its descriptor: it may have no name.
  const auto merged = read_alone("/proc/self/fd/" + std::to_string(work->descriptor()));
  FUZZ_CHECK(merged.has_value());
  FUZZ_CHECK(*merged == expected);
  check_lines(merge_files, expected);

  // Both ways of letting go of the work file remove it.
  if (!bytes.empty() && (bytes.back() & 1)) {
    work->remove();
    FUZZ_CHECK(work->empty());
  }
  work.reset();
  FUZZ_CHECK(!work_files_left());
}

}  // namespace
}  // namespace nimbrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nimbrel::fuzz::run_input(nimbrel::fuzz::run, data, size);
}
