// Loading a list file into the store and sorting its entries into first
// occurrences and repeats. The engine knows nothing of any toolkit: the caller
// hands it an event pump and a progress sink.
#ifndef NIMBREL_ENGINE_H_
#define NIMBREL_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// The set of entries a run page has met, compared exactly, byte for byte.
// It refers to the texts of the store's entries rather than copying them.
class SeenSet {
 public:
  SeenSet();
  ~SeenSet();
  SeenSet(const SeenSet&) = delete;
  SeenSet& operator=(const SeenSet&) = delete;

  // Returns true iff an entry equal to text has been added.
  bool contains(std::string_view text) const;
  std::size_t size() const noexcept;
  void clear() noexcept;

  struct Impl;  // the engine's own; opaque to everyone else

 private:
  friend void classify_entries(RunLists&, SeenSet&, ProgressSink&, EventPump&);
  std::unique_ptr<Impl> impl_;
};

// Empties seen; makes entries, unique_addresses and duplicate_addresses each
// one empty slot; sets both counts to 0.
void reset_run(RunLists& store, SeenSet& seen);

// Reads every item of the list file at path, appending each non-empty one,
// folded, to store.entries; runs pump after every item, empty or not, and
// after every block read, so that one huge item does not hold events up.
// A file of a megabyte or more is split on two threads (on a machine of
// several cores): a helper splits the second half of each block read, cut
// after a line feed, into a buffer of its own, whose items are appended in
// order once the caller has split the first half. The helper is invisible to
// the caller: store.entries and pump are used on the calling thread only,
// and a failure on the helper is thrown here.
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
std::int32_t load_entries(RunLists& store, const std::string& path, EventPump& pump);

// Walks store.entries once: reports (i, total) before slot i for i = 0..total
// (the last report is for the spare slot), appends each entry to
// unique_addresses (adding it to seen) or, when seen already holds it, to
// duplicate_addresses, and runs pump after every slot. The entries are
// decided in consecutive chunks of at most 1/64 of the list (at least 4096
// entries), each just before its reports, so the reports follow the work; while
// a chunk is decided, pump runs once every 4096 hashes or probes of the
// caller's share, and every few milliseconds while the caller waits.
// A list of 16384 entries or more is decided on up to 4 threads (as many as
// the machine has cores); the others are invisible to the caller: progress
// and pump run only on the calling thread, and a failure on any thread is
// thrown here once all of them have stopped.
// REQUIRES: load_entries() has filled store.entries and nothing changes
// store.entries until the next reset_run(); nothing reads seen (a handler
// run by pump included) until classify_entries() returns.
// Throws Error(kOverflow) when a count would pass its limit.
void classify_entries(RunLists& store, SeenSet& seen, ProgressSink& progress, EventPump& pump);

// Makes classify_entries() use exactly `workers` threads, the caller's
// included, and load_entries() two threads when `workers` is 2 or more, one
// otherwise, for lists of every size; 0 restores the choice by list size and
// cores. For tests and measurements.
void set_worker_threads(unsigned workers) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_ENGINE_H_
