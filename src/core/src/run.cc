#include "nimbrel/run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "nimbrel/exclusion.h"
#include "nimbrel/merge.h"
#include "nimbrel/sheets.h"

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
  // A spreadsheet has no classic reading (its bytes are a zip archive): a
  // run with one reads every list by its shape.
  ReadingOptions reading = options.reading;
  const auto sheet = [&](const std::string& list) { return list != options.sources.descriptor_name && is_spreadsheet_file(list); };
  if (std::any_of(lists.begin(), lists.end(), sheet) || std::any_of(options.exclude.begin(), options.exclude.end(), sheet)) {
    reading.mode = Reading::kAddresses;
  }
  const bool addresses = reading.mode == Reading::kAddresses;
  auto outcome = std::make_unique<RunOutcome>();
  outcome->inputs = lists;
  RunLists& store = outcome->lists;
  store.set_max_count(options.max_count);
  outcome->reading = reading.mode;
  outcome->left_out.reset();
  EntryOrigins& origins = outcome->origins;
  std::optional<WorkFile> work;  // removed on every way out
  try {
    // The do-not-mail lists first: one that cannot be read stops the run
    // before any work is done.
    std::optional<ExclusionSet> excluded;
    if (!options.exclude.empty()) {
      excluded.emplace(options.exclude, reading.mode, pump, options.sources, &outcome->list_warnings);
    }
    std::vector<std::int64_t> first_lines;  // of each list in the work file
    if (lists.size() != 1 && !addresses) {
      work.emplace(build_work_file(lists, progress, pump, options.sources, options.origins ? &first_lines : nullptr,
                                   options.temporaries));
    }
    reset_run(store, seen);
    std::int32_t n = 0;
    if (addresses) {
      AddressesRead read;
      if (options.rows != RowKeeping::kNone) {
        outcome->rows = std::make_unique<KeptRows>(options.rows);
        read.rows = outcome->rows.get();
      }
      read.keep_lines = options.origins;
      for (const std::string& list : lists) {
        if (options.origins) origins.first_entries.push_back(store.entries.upper_bound());
        n += load_addresses(store, list, reading, read, pump, options.sources);
      }
      outcome->set_aside = std::move(read.set_aside);
      outcome->list_warnings.insert(outcome->list_warnings.end(), read.warnings.begin(), read.warnings.end());
      origins.lines = std::move(read.lines);
    } else if (work) {
      LineNumbers work_lines;
      n = load_entries(store, *work, pump, options.threads, options.origins ? &work_lines : nullptr);
      if (options.origins) place_in_lists(origins, std::move(work_lines), first_lines);
    } else {
      n = load_entries(store, lists.front(), pump,
                       LoadOptions{options.sources, options.threads, options.origins ? &origins.lines : nullptr});
      if (options.origins) origins.first_entries = {0};
    }
    store.entries.release_unused();
    if (options.loaded) options.loaded(n);
    classify_entries(store, seen, progress, pump, options.threads,
                     options.origins ? &origins.first_occurrences : nullptr);
    if (excluded) leave_out(store, *excluded, outcome->left_out);
    // A record holding a do-not-mail address is left out whole.
    if (outcome->rows) outcome->rows->sort(store, excluded ? &outcome->left_out : nullptr);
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
