#include "nimbrel/run.h"

#include <new>
#include <optional>
#include <utility>

#include "nimbrel/merge.h"

namespace nimbrel {
namespace {

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += ", ";
    text += path;
  }
  return text;
}

// The run's error for e: a failing file keeps its name; a count that passes
// its limit concerns the lists themselves, whatever file was being read
// (in a merge, the work file, which the user never chose).
RunError run_error(const Error& e, const std::vector<std::string>& lists) {
  if (e.kind() == ErrorKind::kOverflow || e.path().empty()) return RunError(e.kind(), lists, e.reason());
  return RunError(e.kind(), {e.path()}, e.reason());
}

}  // namespace

RunError::RunError(ErrorKind kind, std::vector<std::string> paths, std::string reason)
    : Error(kind, joined(paths), std::move(reason)), paths_(std::move(paths)) {}

std::unique_ptr<RunOutcome> run_lists(const std::vector<std::string>& lists, SeenSet& seen, ProgressSink& progress,
                                      EventPump& pump, const RunOptions& options) {
  const ReadingOptions& reading = options.reading;
  const bool addresses = reading.mode == Reading::kAddresses;
  auto outcome = std::make_unique<RunOutcome>();
  outcome->inputs = lists;
  RunLists& store = outcome->lists;
  store.set_max_count(options.max_count);
  std::optional<WorkFile> work;  // removed on every way out
  try {
    if (lists.size() != 1 && !addresses) work.emplace(build_work_file(lists, progress, pump, options.sources));
    reset_run(store, seen);
    std::int32_t n = 0;
    if (addresses) {
      AddressesRead read;
      if (options.rows != RowKeeping::kNone) {
        outcome->rows = std::make_unique<KeptRows>(options.rows);
        read.rows = outcome->rows.get();
      }
      for (const std::string& list : lists) n += load_addresses(store, list, reading, read, pump, options.sources);
      outcome->set_aside = std::move(read.set_aside);
      outcome->list_warnings = std::move(read.warnings);
    } else {
      n = work ? load_entries(store, *work, pump, options.threads)
               : load_entries(store, lists.front(), pump, LoadOptions{options.sources, options.threads});
    }
    if (options.loaded) options.loaded(n);
    classify_entries(store, seen, progress, pump, options.threads);
    if (outcome->rows) outcome->rows->sort(store);
  } catch (const RunError&) {
    throw;
  } catch (const Error& e) {
    throw run_error(e, lists);
  } catch (const std::bad_alloc&) {
    // What was read is given back before the message is made.
    outcome.reset();
    work.reset();
    throw RunError(ErrorKind::kMemory, lists,
                   lists.size() != 1 ? "not enough memory for these lists" : "not enough memory for this list");
  }
  if (work) {
    try {
      work->remove();
    } catch (const Error& e) {
      outcome->warnings.push_back(e);
    }
  }
  return outcome;
}

}  // namespace nimbrel
