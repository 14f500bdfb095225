// Loading a list file into the store and sorting its entries into first
// occurrences and repeats. The engine knows nothing of any toolkit: the caller
// hands it an event pump and a progress sink, and the options of each call.
#ifndef NIMBREL_ENGINE_H_
#define NIMBREL_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nimbrel/large_allocator.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/misc.h"

namespace nimbrel {

// Runs the front end's pending events. Called after every item read, every
// entry classified and every chunk copied, so it must be cheap; it may run
// arbitrary handlers, including ones that end the program.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void pump() = 0;
};

// Receives (position, total) reports, both >= 0, synchronously.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void show_progress(std::int32_t position, std::int32_t total) = 0;
};

// A pump and a sink that do nothing, for front ends without events.
EventPump& null_event_pump() noexcept;
ProgressSink& null_progress_sink() noexcept;

// How a call may use threads besides the caller's. Whatever they are, the
// outcome, every report and every event pass are those of one thread, made
// on the calling thread.
struct ThreadOptions {
  // 0: as many as the list's size and the machine's cores make worth it.
  // Otherwise classification uses exactly this many threads, the caller's
  // included, and loading two when this is 2 or more, one otherwise, for
  // lists of every size (for tests and measurements).
  unsigned workers = 0;

  // Starts one helper thread running `body`. Empty: std::thread. It throws
  // std::system_error when the system has no thread to give, which means
  // fewer threads, never a failed call (tests make it fail).
  std::function<std::thread(std::function<void()> body)> start;
};

// Per entry, a 1-based line number. A run of millions of entries keeps
// millions of them, so they live in the engine's large blocks: a few
// hundred page faults instead of tens of thousands.
using LineNumbers = std::vector<std::int64_t, LargeAllocator<std::int64_t>>;

// Per entry or per repeat, the index of an entry, in large blocks for the
// same reason.
using EntryIndices = std::vector<std::int32_t, LargeAllocator<std::int32_t>>;

// The options of one load_entries().
struct LoadOptions {
  ListSources sources;    // what may be read besides an ordinary file
  ThreadOptions threads;
  // When given, replaced by the 1-based line on which each entry stands
  // (CR LF, LF and CR each end a line), one per entry appended; emptied on
  // failure. Null (the default) keeps no lines and costs nothing.
  LineNumbers* lines = nullptr;
};

// The set of entries a run has met, compared exactly, byte for byte. It
// refers to the texts of the store's entries rather than copying them.
class SeenSet {
 public:
  SeenSet();
  ~SeenSet();
  SeenSet(const SeenSet&) = delete;
  SeenSet& operator=(const SeenSet&) = delete;

  // The number of entries it holds.
  std::size_t size() const noexcept;
  void clear() noexcept;

  struct Impl;  // the engine's own; opaque to everyone else
  Impl& impl() noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Empties seen; makes entries, unique_addresses and duplicate_addresses each
// one empty slot; sets both counts to 0.
void reset_run(RunLists& store, SeenSet& seen);

// Reads every item of the list file at path, appending each non-empty one,
// folded, to store.entries; runs pump after every item, empty or not, and
// after every block read, so that one huge item does not hold events up.
// Helper threads (options.threads) are invisible to the caller: store.entries
// and pump are used on the calling thread only, and a failure on a helper is
// thrown here. What path may name besides an ordinary file is
// options.sources'.
// Memory grows with what is read: the file's size only bounds a first
// reservation, so a sparse file of any size that ends early (at a Ctrl-Z)
// costs what it holds.
// Returns the number of entries appended, which equals
// store.entries.upper_bound().
// REQUIRES: reset_run() since the last load.
// On failure (the file cannot be opened or read, is a folder or UTF-16 text,
// changes size or modification time while it is read, or a count would
// overflow) throws Error naming path, and store.entries is left as one empty
// slot: nothing partly loaded reaches classification. Throws std::bad_alloc,
// with the same guarantee, when memory runs out.
std::int32_t load_entries(RunLists& store, const std::string& path, EventPump& pump, const LoadOptions& options = {});

// Walks store.entries once: reports (i, total) before slot i for i = 0..total
// (the last report is for the spare slot), appends each entry to
// unique_addresses (adding it to seen) or, when seen already holds it, to
// duplicate_addresses, and runs pump after every slot. The reports follow
// the work (a report never runs far ahead of the entries decided), and the
// pump also runs while entries are decided, so events are never held up for
// long.
// Helper threads (threads) are invisible to the caller: progress and pump
// run only on the calling thread, and a failure on any thread is thrown
// here once all of them have stopped.
// REQUIRES: load_entries() has filled store.entries and nothing changes
// store.entries until the next reset_run(); nothing reads seen (a handler
// run by pump included) until classify_entries() returns.
// When first_occurrences is given, it is replaced by, per repeat appended,
// the entry index of its address's first occurrence (the seen-set's own
// element, found by the probe that found the repeat, so it costs no lookup).
// Throws Error(kOverflow) when a count would pass its limit.
void classify_entries(RunLists& store, SeenSet& seen, ProgressSink& progress, EventPump& pump,
                      const ThreadOptions& threads = {}, EntryIndices* first_occurrences = nullptr);

}  // namespace nimbrel

#endif  // NIMBREL_ENGINE_H_
