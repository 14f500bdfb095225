// One run, from the lists chosen to the outcome shown or written: the steps
// that both the wizard's run pages and nimbrel-dedupe take, and what their
// failures mean to the user.
#ifndef NIMBREL_RUN_H_
#define NIMBREL_RUN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nimbrel/addresses.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/misc.h"
#include "nimbrel/repeat_report.h"
#include "nimbrel/rows.h"
#include "nimbrel/temporaries.h"

namespace nimbrel {

// The outcome of a finished run, owned by whoever shows or writes it; no
// later run touches it.
struct RunOutcome {
  RunLists lists;                   // the entries and their sorting
  std::vector<std::string> inputs;  // the lists read, as they were named
  // Addresses-only: the items that held no address, in the order read.
  std::vector<SetAsideItem> set_aside;
  // Addresses-only: remarks on the lists that did not stop the run (a quote
  // never closed), in the order met.
  std::vector<ListWarning> list_warnings;
  // What went wrong after the outcome was complete without taking anything
  // from it (a work file that could not be removed, named with the reason).
  std::vector<Error> warnings;

  // With RunOptions::exclude: the first occurrences of the addresses that a
  // do-not-mail list holds, in the order met; lists.unique_addresses then
  // holds the others only, and their repeats stay among the duplicates, so
  // that entries = unique + duplicates + left out.
  EntryRefList left_out{lists.entries};
  // With RunOptions::origins: where each entry stands and where each
  // repeat's first occurrence is (origins.known()); empty otherwise.
  EntryOrigins origins;
  // How the lists were read, so that do-not-mail lists chosen later are
  // read the same way.
  Reading reading = Reading::kClassic;
  // Addresses-only with RunOptions::rows: the records read, sorted into
  // unique, duplicate and set-aside rows; null otherwise.
  std::unique_ptr<KeptRows> rows;
};

// A run that stopped. paths() are the files it concerns: the list, work
// file or folder whose operation failed; every list of the run when memory
// runs out or a count passes its limit. path() is paths() joined by ", ",
// so what() reads "<paths>: <reason>".
class RunError : public Error {
 public:
  RunError(ErrorKind kind, std::vector<std::string> paths, std::string reason);
  const std::vector<std::string>& paths() const noexcept { return paths_; }

 private:
  std::vector<std::string> paths_;
};

// Called once the entries are loaded, with their number, before
// classification starts.
using LoadedHandler = std::function<void(std::int32_t entries)>;

// The options of one run, passed with it; nothing of them outlives the call.
struct RunOptions {
  ReadingOptions reading;   // classic, or addresses-only (and its columns)
  ListSources sources;      // what a list may be besides an ordinary file
  ThreadOptions threads;    // for loading and classifying
  // The count limit of the run's lists (tests lower it to reach the
  // overflow path).
  std::int32_t max_count = kMaxCount;
  LoadedHandler loaded;     // may be empty

  // Do-not-mail lists (ExclusionSet), read by reading.mode before the lists,
  // as sources allow; their addresses go to RunOutcome::left_out.
  std::vector<std::string> exclude;
  // Keep RunOutcome::origins. A run without it keeps no line and spends
  // nothing on them.
  bool origins = false;
  // Addresses-only: whether the records read are kept for rows output.
  RowKeeping rows = RowKeeping::kNone;
  // How the merge work file is made.
  Temporaries temporaries = Temporaries::kNameless;
};

// Runs over `lists`, as `options` say. Read the classic way, one list is
// scanned; any other number is merged (copied, in order, into a work file
// that is read as one list and removed; no list at all gives an empty
// outcome). Read addresses-only, each list is read by itself
// (load_addresses(): a table and a plain list can be merged), its addresses
// appended in order to the entries, with no work file; the items set aside
// go to the outcome, and so do the records when options.rows asks (lists
// that cannot share rows outputs stop the run with RowKeeping::kRequire:
// the error names both lists). The steps: build_work_file() for a classic merge,
// reset_run() on storage of the run's own, load_entries() or
// load_addresses(), options.loaded, classify_entries(), then what
// options.origins and options.exclude ask for. Progress of the copy
// and of classification goes to progress, and pump runs as those operations
// say.
// Returns the outcome, which the caller now owns; a work file that cannot
// be removed at the end is reported among its warnings.
// Throws RunError when the run cannot finish (see RunError for the files
// named); nothing partly read is returned, and no work file is left.
// Exceptions of other types that options.loaded or pump throw pass through.
std::unique_ptr<RunOutcome> run_lists(const std::vector<std::string>& lists, SeenSet& seen, ProgressSink& progress,
                                      EventPump& pump, const RunOptions& options = {});

}  // namespace nimbrel

#endif  // NIMBREL_RUN_H_
