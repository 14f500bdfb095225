// classify_entries(): the entries decided in chunks, on the worker pool.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "buffers.h"
#include "config.h"
#include "nimbrel/engine.h"
#include "seen_set.h"
#include "worker_pool.h"

namespace nimbrel {
namespace {

// Returns how many threads classify a list of `total` entries.
unsigned classify_workers(std::size_t total, const ThreadOptions& threads) {
  if (threads.workers > 0) return threads.workers;
  if (total < config::kMinParallelEntries) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, config::kMaxWorkers);
}

template <class T>
using LineVector = std::vector<T, CacheLineAllocator<T>>;

// Decides the entries of store.entries in chunks of consecutive indices. For
// each chunk it adds the entries to the seen-set partition by partition (in
// file order within a partition, so the first occurrence is the one kept),
// then reports and appends every slot of the chunk in file order.
//
// With several workers, each chunk is decided in three steps: the workers
// hash consecutive shares of the chunk, counting each partition's entries;
// they then place their shares' elements, grouped by partition, at places
// worked out from the counts (earlier shares first, so file order holds
// within a partition); finally each worker probes the partitions it owns,
// marking repeats in flags of its own. A partition's table is touched by one
// thread only. Reports and appends run on the caller's thread.
class Classifier {
 public:
  Classifier(RunLists& store, SeenSet::Impl& seen, ProgressSink& progress, EventPump& pump,
             const ThreadOptions& threads, EntryIndices* first_occurrences)
      : store_(store), entries_(store.entries), seen_(seen), progress_(progress), pump_(pump),
        first_occurrences_(first_occurrences),
        total_(static_cast<std::size_t>(entries_.upper_bound())), pool_(classify_workers(total_, threads), threads) {
    const std::size_t workers = pool_.size();
    const std::size_t partitions =
        std::clamp<std::size_t>((total_ + config::kPartitionEntries - 1) / config::kPartitionEntries, workers,
                                std::max<std::size_t>(workers, config::kMaxPartitions));
    // Each partition gets about total / partitions entries, and a little
    // more; reserving that up front spares the tables from growing step by
    // step.
    seen_.make_partitions(entries_, partitions,
                          (total_ + partitions - 1) / partitions * config::kPartitionSlackNum /
                              config::kPartitionSlackDen);
    // Room for every entry in both result lists: a big block is mapped, so
    // only the part the appends reach takes memory, and no list is copied
    // as it grows.
    store_.unique_addresses.reserve(total_);
    store_.duplicate_addresses.reserve(total_);
    chunk_ = std::clamp(total_ / config::kChunksPerList, config::kMinChunkEntries, config::kMaxChunkEntries);
    workers_.resize(workers);
    for (Padded<Worker>& worker : workers_) {
      worker.value.counts.assign(partitions, 0);
      worker.value.places.assign(partitions, 0);
    }
    start_.assign(partitions + 1, 0);
    // Worker w owns partitions [owned_[w], owned_[w + 1]).
    for (std::size_t w = 0; w <= workers; ++w) owned_.push_back(partitions * w / workers);
    // Each worker makes its own partitions' tables, so that clearing their
    // memory is shared out too.
    pool_.run([&](unsigned w) {
      for (std::size_t p = owned_[w]; p < owned_[w + 1] && !pool_.cancelled(); ++p) seen_.reserve(p);
    }, pump_);
  }

  void run() {
    for (std::size_t begin = 0; begin < total_; begin += chunk_) {
      const std::size_t end = std::min(total_, begin + chunk_);
      decide(begin, end);
      emit(begin, end);
    }
    progress_.show_progress(static_cast<std::int32_t>(total_), static_cast<std::int32_t>(total_));
    pump_.pump();
  }

 private:
  // What one worker needs to sweep a partition.
  struct Sweep {
    LineVector<std::uint32_t> order;  // places in the chunk, in table order
    std::array<std::uint32_t, 257> starts{};
    // Per probe in flight: how many elements it will compare with, then
    // those elements.
    std::array<std::array<std::uint32_t, SeenSet::Impl::kLookaheadFinds + 1>, 2 * config::kLookaheadDistance> ahead{};
  };

  // What one worker writes while a chunk is decided; each worker's on cache
  // lines of its own (Padded, and LineVector for what it holds), so that no
  // two threads write to one line.
  struct Worker {
    // How many of its share's entries fall in each partition, and the next
    // free place there.
    LineVector<std::size_t> counts;
    LineVector<std::size_t> places;
    // Whether each entry of the chunk is a repeat, for the partitions it owns.
    LineVector<unsigned char> repeats;
    // When first occurrences are wanted: for each repeat it marks, the entry
    // index of the first occurrence.
    LineVector<std::uint32_t> firsts;
    Sweep sweep;
  };

  // Marks in the workers' repeats every entry in [begin, end) that an
  // earlier entry equals, adding the others to the seen-set.
  void decide(std::size_t begin, std::size_t end) {
    const std::size_t n = end - begin;
    const std::size_t workers = pool_.size();
    const std::size_t partitions = seen_.partitions();
    hashes_.resize(n);
    order_.resize(n);
    for (Padded<Worker>& worker : workers_) {
      worker.value.repeats.assign(n, 0);
      if (first_occurrences_ != nullptr) worker.value.firsts.resize(n);
    }
    // The share of the chunk that worker w hashes and places.
    auto share = [n, workers](std::size_t w) { return std::pair{n * w / workers, n * (w + 1) / workers}; };

    pool_.run([&](unsigned w) {
      const auto [from, to] = share(w);
      LineVector<std::size_t>& counts = workers_[w].value.counts;
      std::fill(counts.begin(), counts.end(), 0);
      EventPump* pump = w == 0 ? &pump_ : nullptr;
      for (std::size_t k = from; k < to && !pool_.cancelled(); ++k) {
        hashes_[k] = SeenSet::Impl::hash(entries_.read(static_cast<std::int32_t>(begin + k)), pump);
        ++counts[seen_.partition_of(hashes_[k])];
        if (w == 0) step();
      }
    }, pump_);

    // Partition p's group starts at start_[p]; within it, worker w's
    // elements follow those of the workers before it.
    std::size_t at = 0;
    for (std::size_t p = 0; p < partitions; ++p) {
      start_[p] = at;
      for (std::size_t w = 0; w < workers; ++w) {
        workers_[w].value.places[p] = at;
        at += workers_[w].value.counts[p];
      }
    }
    start_[partitions] = at;

    pool_.run([&](unsigned w) {
      const auto [from, to] = share(w);
      LineVector<std::size_t>& places = workers_[w].value.places;
      for (std::size_t k = from; k < to; ++k) {
        const std::uint64_t h = hashes_[k];
        order_[places[seen_.partition_of(h)]++] = static_cast<std::uint32_t>(k);
      }
    }, pump_);

    pool_.run([&](unsigned w) {
      Worker& worker = workers_[w].value;
      for (std::size_t p = owned_[w]; p < owned_[w + 1] && !pool_.cancelled(); ++p) {
        sweep(p, begin, worker, w == 0);
      }
    }, pump_);
  }

  // Adds the chunk's entries of partition p to its table, setting `repeats`
  // for those an earlier entry equals. The entries go in the order of their
  // places in the table (the top bits of the table's hash; file order among
  // equal hashes, so the first occurrence is still the one kept), so the
  // table is swept from one end to the other instead of at random. Probes
  // ahead, the elements a probe will compare with are looked up and their
  // texts fetched, so that the processor waits for many at once.
  void sweep(std::size_t p, std::size_t begin, Worker& worker, bool caller) {
    Sweep& sweep = worker.sweep;
    const std::size_t first = start_[p];
    const std::size_t n = start_[p + 1] - first;
    auto top = [this](std::uint32_t k) { return SeenSet::Impl::table_hash(hashes_[k]) >> 56; };
    sweep.starts.fill(0);
    for (std::size_t q = 0; q < n; ++q) ++sweep.starts[top(order_[first + q]) + 1];
    for (std::size_t b = 1; b < sweep.starts.size(); ++b) sweep.starts[b] += sweep.starts[b - 1];
    sweep.order.resize(n);
    for (std::size_t q = 0; q < n; ++q) {
      const std::uint32_t k = order_[first + q];
      sweep.order[sweep.starts[top(k)]++] = k;
    }

    constexpr std::size_t kDistance = config::kLookaheadDistance;
    auto look = [&](std::size_t q) {
      auto& found = sweep.ahead[q % sweep.ahead.size()];
      const SeenSet::Impl::Lookahead ahead{hashes_[sweep.order[q]], found.data() + 1};
      seen_.look_ahead(p, ahead);
      found[0] = ahead.count;
      if (ahead.count == 0) return;
      // The probe's own text is compared too.
      entries_.prefetch_slot(static_cast<std::int32_t>(begin + sweep.order[q]));
      for (std::uint32_t c = 1; c <= ahead.count; ++c) entries_.prefetch_slot(static_cast<std::int32_t>(found[c]));
    };
    auto fetch = [&](std::size_t q) {
      const auto& found = sweep.ahead[q % sweep.ahead.size()];
      if (found[0] == 0) return;
      entries_.prefetch_text(static_cast<std::int32_t>(begin + sweep.order[q]));
      for (std::uint32_t c = 1; c <= found[0]; ++c) entries_.prefetch_text(static_cast<std::int32_t>(found[c]));
    };
    for (std::size_t q = 0; q < std::min(n, 2 * kDistance); ++q) look(q);
    for (std::size_t q = 0; q < std::min(n, kDistance); ++q) fetch(q);
    for (std::size_t q = 0; q < n; ++q) {
      if (q + 2 * kDistance < n) look(q + 2 * kDistance);
      if (q + kDistance < n) fetch(q + kDistance);
      const std::uint32_t k = sweep.order[q];
      const std::uint32_t first = seen_.insert(p, static_cast<std::uint32_t>(begin + k), hashes_[k]);
      if (first != SeenSet::Impl::kAdded) {
        worker.repeats[k] = 1;
        if (first_occurrences_ != nullptr) worker.firsts[k] = first;
      }
      if (caller) step();
    }
  }

  // Counts one unit of deciding work; runs the pump once per kPumpStride.
  void step() {
    if (++work_.value == config::kPumpStride) {
      work_.value = 0;
      pump_.pump();
    }
  }

  void emit(std::size_t begin, std::size_t end) {
    const auto total = static_cast<std::int32_t>(total_);
    for (std::size_t i = begin; i < end; ++i) {
      const auto slot = static_cast<std::int32_t>(i);
      progress_.show_progress(slot, total);
      bool repeat = false;
      for (const Padded<Worker>& worker : workers_) repeat |= worker.value.repeats[i - begin] != 0;
      if (repeat) {
        store_.duplicate_addresses.append(slot);
        ++store_.duplicate_count;
        if (first_occurrences_ != nullptr) {
          // One worker owns the entry's partition and marked it.
          for (const Padded<Worker>& worker : workers_) {
            if (worker.value.repeats[i - begin] != 0) {
              first_occurrences_->push_back(static_cast<std::int32_t>(worker.value.firsts[i - begin]));
            }
          }
        }
      } else {
        store_.unique_addresses.append(slot);
        ++store_.unique_count;
      }
      pump_.pump();
    }
  }

  RunLists& store_;
  const EntryList& entries_;
  SeenSet::Impl& seen_;
  ProgressSink& progress_;
  EventPump& pump_;
  EntryIndices* first_occurrences_;  // null: not wanted
  const std::size_t total_;
  std::size_t chunk_ = 0;
  // Units of deciding work since the last pump, written by the caller's
  // thread all the time: on a cache line of its own, so that the helpers'
  // reads of the members around it do not miss.
  Padded<std::size_t> work_;
  // Per chunk: each entry's hash; the entries (as places in the chunk)
  // grouped by partition; where each partition's group starts.
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> order_;
  std::vector<std::size_t> start_;
  std::vector<std::size_t> owned_;
  std::vector<Padded<Worker>> workers_;
  // Last, so that the helpers are stopped before anything they use goes.
  WorkerPool pool_;
};

}  // namespace

void classify_entries(RunLists& store, SeenSet& seen, ProgressSink& progress, EventPump& pump,
                      const ThreadOptions& threads, EntryIndices* first_occurrences) {
  if (first_occurrences != nullptr) {
    first_occurrences->clear();
    // Room for every entry: only what the appends reach becomes resident.
    first_occurrences->reserve(static_cast<std::size_t>(store.entries.upper_bound()));
  }
  Classifier(store, seen.impl(), progress, pump, threads, first_occurrences).run();
}

}  // namespace nimbrel
