#include "nimbrel/engine.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <memory>
#include <vector>

#include "file_io.h"
#include "list_format.h"
#include "nimbrel/error.h"
#include "nimbrel/large_allocator.h"
#include "nimbrel/list_reader.h"

namespace nimbrel {
namespace {

class NullPump final : public EventPump {
 public:
  void pump() override {}
};

class NullSink final : public ProgressSink {
 public:
  void show_progress(std::int32_t, std::int32_t) override {}
};

// Size of the blocks in which a list file is read.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
// The most that is reserved for a list's text from the size its file
// reports; beyond it the text grows with what is read.
constexpr std::int64_t kMaxReservation = std::int64_t{1} << 30;

constexpr std::array<unsigned char, 256> kFoldTable = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(fold_byte(static_cast<char>(c)));
  return t;
}();

// Writes the splitter's items straight into the entries' arena.
class EntrySink {
 public:
  static constexpr bool kStoresBytes = true;
  EntrySink(EntryList& entries, EventPump& pump) : entries_(entries), pump_(pump) {}

  char* grow(std::size_t pending, std::size_t n) { return entries_.writable_tail(pending, n); }
  void item(std::size_t length) {
    if (length > 0) entries_.commit_item(length);
    pump_.pump();
  }

 private:
  EntryList& entries_;
  EventPump& pump_;
};

}  // namespace

EventPump& null_event_pump() noexcept {
  static NullPump pump;
  return pump;
}

ProgressSink& null_progress_sink() noexcept {
  static NullSink sink;
  return sink;
}

// The seen-set is split into partitions by the top bits of each entry's hash.
// classify_entries() decides every entry partition by partition, so that the
// table being probed stays small enough to live in the processor's cache; one
// table for millions of entries would miss memory on nearly every probe. An
// element is an entry's index, 4 bytes; the table keeps 7 bits of each hash
// beside it, which settle almost every unequal comparison without reading
// the entry's text.
struct SeenSet::Impl {
  const EntryList* source = nullptr;
  std::size_t partition_count = 0;

  // A text looked up by contents, with its hash.
  struct Probe {
    std::string_view text;
    std::uint64_t hash;
  };
  // The entry being added to a partition, with its hash, so that adding it
  // does not hash its text again.
  struct Pending {
    std::uint32_t index = static_cast<std::uint32_t>(-1);
    std::uint64_t hash = 0;
  };

  std::string_view text(std::uint32_t element) const noexcept {
    return source->read(static_cast<std::int32_t>(element));
  }

  struct Hash {
    using is_transparent = void;
    const Impl* impl;
    const Pending* pending;
    // The table mixes the hash further.
    std::size_t operator()(std::uint32_t element) const noexcept {
      return element == pending->index ? pending->hash : Impl::hash(impl->text(element));
    }
    std::size_t operator()(const Probe& probe) const noexcept { return probe.hash; }
  };
  struct Equal {
    using is_transparent = void;
    const Impl* impl;
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept {
      return a == b || impl->text(a) == impl->text(b);
    }
    bool operator()(const Probe& p, std::uint32_t e) const noexcept { return p.text == impl->text(e); }
    bool operator()(std::uint32_t e, const Probe& p) const noexcept { return (*this)(p, e); }
  };
  using Set = boost::unordered_flat_set<std::uint32_t, Hash, Equal, LargeAllocator<std::uint32_t>>;

  std::vector<Set> partitions;
  std::vector<Pending> pending;  // one per partition, used by its owner only

  // Returns a well-mixed 64-bit hash of text. A text longer than a read
  // block is hashed block by block, running pump (when given) between
  // blocks, so that one huge entry does not hold events up.
  static std::uint64_t hash(std::string_view text, EventPump* pump = nullptr) {
    std::uint64_t h = boost::hash_range(text.begin(), text.begin() + std::min(text.size(), kReadBlock));
    for (std::size_t done = kReadBlock; done < text.size(); done += kReadBlock) {
      if (pump != nullptr) pump->pump();
      const std::string_view block = text.substr(done, kReadBlock);
      boost::hash_combine(h, boost::hash_range(block.begin(), block.end()));
    }
    // A strong finaliser, so that the top bits (the partition) and the rest
    // (the table's own use) are independent.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
  }
  // The partition of a hash: its top 32 bits scaled to the partition count,
  // which need not be a power of 2.
  std::size_t partition_of(std::uint64_t h) const noexcept {
    return static_cast<std::size_t>(((h >> 32) * partition_count) >> 32);
  }
  // Adds the entry at index with hash h; returns false iff an equal one was
  // there already.
  bool insert(std::size_t p, std::uint32_t index, std::uint64_t h) {
    pending[p] = Pending{index, h};
    return partitions[p].insert(index).second;
  }
  void make_partitions(std::size_t count) {
    partitions.clear();
    pending.assign(count, Pending{});
    partition_count = count;
    partitions.reserve(count);
    for (std::size_t p = 0; p < count; ++p) partitions.emplace_back(0, Hash{this, &pending[p]}, Equal{this});
  }
};

SeenSet::SeenSet() : impl_(std::make_unique<Impl>()) {}
SeenSet::~SeenSet() = default;

bool SeenSet::contains(std::string_view text) const {
  if (impl_->source == nullptr || impl_->partitions.empty()) return false;
  const std::uint64_t h = Impl::hash(text);
  return impl_->partitions[impl_->partition_of(h)].contains(Impl::Probe{text, h});
}

std::size_t SeenSet::size() const noexcept {
  std::size_t n = 0;
  for (const auto& part : impl_->partitions) n += part.size();
  return n;
}

void SeenSet::clear() noexcept {
  impl_->partitions.clear();
  impl_->pending.clear();
  impl_->partition_count = 0;
  impl_->source = nullptr;
}

void reset_run(RunLists& store, SeenSet& seen) {
  seen.clear();
  store.entries.reset();
  store.unique_addresses.reset();
  store.duplicate_addresses.reset();
  store.unique_count = 0;
  store.duplicate_count = 0;
}

std::int32_t load_entries(RunLists& store, InputFile& file, const std::string& path, EventPump& pump) {
  EntryList& entries = store.entries;
  try {
    // The size only guides a first reservation, bounded, and given up when
    // the memory cannot be had: a sparse file may announce far more than it
    // holds before its Ctrl-Z.
    try {
      entries.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(file.size(), 0, kMaxReservation)), 0);
    } catch (const std::bad_alloc&) {
    }
    // A small list needs no megabyte of buffer: one byte past its length
    // lets the first read see the end.
    const std::size_t block_size = static_cast<std::size_t>(
        std::clamp<std::int64_t>(file.size() + 1, 4096, static_cast<std::int64_t>(kReadBlock)));
    std::unique_ptr<char[]> buffer(new char[block_size]);
    EntrySink sink(entries, pump);
    ListSplitter splitter;
    bool first = true;
    while (!splitter.stopped()) {
      const std::size_t got = file.read(buffer.get(), block_size);
      if (got == 0) break;
      std::string_view block(buffer.get(), got);
      if (first) {
        first = false;
        switch (detect_bom(block)) {
          case ByteOrderMark::kUtf8:
            block.remove_prefix(kUtf8Bom.size());
            break;
          case ByteOrderMark::kUtf16:
            throw utf16_refused(path);
          case ByteOrderMark::kNone:
            break;
        }
      }
      splitter.feed(block, kFoldTable.data(), sink);
      pump.pump();
    }
    splitter.finish(sink);
    file.check_unchanged();
    return entries.upper_bound();
  } catch (const Error& e) {
    entries.reset();
    if (e.path().empty()) throw Error(e.kind(), path, e.reason());
    throw;
  } catch (...) {
    entries.reset();
    throw;
  }
}

std::int32_t load_entries(RunLists& store, const std::string& path, EventPump& pump) {
  try {
    InputFile file(path);
    return load_entries(store, file, path, pump);
  } catch (...) {
    store.entries.reset();
    throw;
  }
}

namespace {

// Entries per partition of the seen-set: small enough for a partition's
// table to stay in the processor's cache, and, with a 32nd more (five
// standard deviations of a partition's share), just within the largest load
// of a table of 2048 groups, so that the tables' memory is well used
// whatever the length of the list.
constexpr std::size_t kPartitionEntries = 26000;
constexpr std::size_t kMaxPartitions = 4096;
// Entries decided at one go, in file order, before their reports and appends:
// at most 1/kChunksPerList of a list, so the reports follow the work; at least
// kMinChunkEntries, so a short list is not cut finer than the work per chunk
// is worth; at most kMaxChunkEntries, so the per-chunk arrays stay small.
// Within a chunk the probes go partition by partition, each table taking its
// probes in a row while it is in the cache.
constexpr std::size_t kChunksPerList = 64;
constexpr std::size_t kMinChunkEntries = 4096;
constexpr std::size_t kMaxChunkEntries = std::size_t{1} << 20;
// While a chunk is decided, the pump runs once per this many entries.
constexpr std::size_t kPumpStride = 4096;

// Below this many entries a list is classified on the caller's thread alone:
// starting threads and handing chunks over costs more than it saves.
constexpr std::size_t kMinParallelEntries = 16384;
// The most threads classification uses, the caller's included.
constexpr unsigned kMaxWorkers = 4;
// How long the caller waits for the helpers before it runs the pump again.
constexpr std::chrono::milliseconds kWaitSlice{5};

std::atomic<unsigned> forced_workers{0};

// Returns how many threads classify a list of `total` entries.
unsigned workers_for(std::size_t total) {
  if (const unsigned forced = forced_workers.load(std::memory_order_relaxed); forced > 0) return forced;
  if (total < kMinParallelEntries) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

// Helper threads, made once per classification, that run one task at a time
// together with the caller. The caller runs its own share (worker 0), then
// waits for the helpers in short slices, running the pump between them, so
// events and progress stay on the caller's thread while the helpers work.
class WorkerPool {
 public:
  using Task = std::function<void(unsigned worker)>;

  explicit WorkerPool(unsigned workers) : errors_(workers > 0 ? workers - 1 : 0) {
    // The helpers take no signals: a signal reaches the caller's thread, as
    // it did before there were helpers.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      for (unsigned w = 1; w < workers; ++w) helpers_.emplace_back([this, w] { serve(w); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      stop();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { stop(); }

  unsigned size() const noexcept { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Returns true once any worker has failed; a task checks it to stop early.
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

  // Runs task(w) for every worker w, task(0) on the calling thread, and
  // returns when every one has finished. Runs pump on the calling thread
  // while it waits.
  // Throws the first exception the caller's share, the pump or a helper
  // threw, once no helper is running the task any more.
  void run(const Task& task, EventPump& pump) {
    if (helpers_.empty()) {
      task(0);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      task_ = &task;
      pending_ = helpers_.size();
      ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr error;
    try {
      task(0);
    } catch (...) {
      error = std::current_exception();
      cancelled_ = true;
    }
    std::unique_lock lock(mutex_);
    while (pending_ > 0) {
      if (error) {
        done_.wait(lock, [this] { return pending_ == 0; });
        break;
      }
      if (done_.wait_for(lock, kWaitSlice, [this] { return pending_ == 0; })) break;
      lock.unlock();
      try {
        pump.pump();
      } catch (...) {
        error = std::current_exception();
        cancelled_ = true;
      }
      lock.lock();
    }
    task_ = nullptr;
    for (std::exception_ptr& e : errors_) {
      if (e && !error) error = e;
      e = nullptr;
    }
    lock.unlock();
    if (error) {
      cancelled_ = true;
      std::rethrow_exception(error);
    }
  }

 private:
  void serve(unsigned w) {
    std::uint64_t served = 0;
    for (;;) {
      const Task* task = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != served; });
        served = generation_;
        if (quit_) return;
        task = task_;
      }
      std::exception_ptr error;
      try {
        (*task)(w);
      } catch (...) {
        error = std::current_exception();
        cancelled_ = true;
      }
      std::lock_guard lock(mutex_);
      errors_[w - 1] = error;
      if (--pending_ == 0) done_.notify_one();
    }
  }

  void stop() noexcept {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
    helpers_.clear();
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a new task or the end, for the helpers
  std::condition_variable done_;  // the last helper finished, for the caller
  std::uint64_t generation_ = 0;  // counts the tasks handed out
  std::size_t pending_ = 0;       // helpers still running the task
  const Task* task_ = nullptr;
  bool quit_ = false;
  std::vector<std::exception_ptr> errors_;  // per helper, from its last task
  std::atomic<bool> cancelled_{false};
  std::vector<std::thread> helpers_;
};

// Decides the entries of store.entries in chunks of consecutive indices. For
// each chunk it adds the entries to the seen-set partition by partition (in
// file order within a partition, so the first occurrence is the one kept),
// then reports and appends every slot of the chunk in file order.
//
// With several workers, each chunk is decided in three steps: the workers
// hash consecutive shares of the chunk, counting each partition's entries;
// they then place their shares' elements, grouped by partition, at places
// worked out from the counts (earlier shares first, so file order holds
// within a partition); finally each worker probes the partitions it owns.
// A partition's table, and the repeat flags of its entries, are touched by
// one thread only. Reports and appends run on the caller's thread.
class Classifier {
 public:
  Classifier(RunLists& store, SeenSet::Impl& seen, ProgressSink& progress, EventPump& pump)
      : store_(store), entries_(store.entries), seen_(seen), progress_(progress), pump_(pump),
        total_(static_cast<std::size_t>(entries_.upper_bound())), pool_(workers_for(total_)) {
    const std::size_t workers = pool_.size();
    seen_.make_partitions(std::clamp<std::size_t>((total_ + kPartitionEntries - 1) / kPartitionEntries,
                                                  workers, std::max<std::size_t>(workers, kMaxPartitions)));
    const std::size_t partitions = seen_.partitions.size();
    // Each partition gets about total / partitions entries; reserving that
    // up front spares the tables from growing step by step.
    const std::size_t per_partition = (total_ + partitions - 1) / partitions * 33 / 32;
    for (auto& set : seen_.partitions) set.reserve(per_partition);
    // Room for every entry in both result lists: a big block is mapped, so
    // only the part the appends reach takes memory, and no list is copied
    // as it grows.
    store_.unique_addresses.reserve(total_);
    store_.duplicate_addresses.reserve(total_);
    chunk_ = std::clamp(total_ / kChunksPerList, kMinChunkEntries, kMaxChunkEntries);
    counts_.assign(workers, std::vector<std::size_t>(partitions, 0));
    places_.assign(workers, std::vector<std::size_t>(partitions, 0));
    start_.assign(partitions + 1, 0);
    // Worker w owns partitions [owned_[w], owned_[w + 1]).
    for (std::size_t w = 0; w <= workers; ++w) owned_.push_back(partitions * w / workers);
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
  // Sets repeat_[i - begin] for every entry in [begin, end) that an earlier
  // entry equals, adding the others to the seen-set.
  void decide(std::size_t begin, std::size_t end) {
    const std::size_t n = end - begin;
    const std::size_t workers = pool_.size();
    const std::size_t partitions = seen_.partitions.size();
    hashes_.resize(n);
    order_.resize(n);
    repeat_.assign(n, 0);
    // The share of the chunk that worker w hashes and places.
    auto share = [n, workers](std::size_t w) { return std::pair{n * w / workers, n * (w + 1) / workers}; };

    pool_.run([&](unsigned w) {
      const auto [from, to] = share(w);
      std::vector<std::size_t>& counts = counts_[w];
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
        places_[w][p] = at;
        at += counts_[w][p];
      }
    }
    start_[partitions] = at;

    pool_.run([&](unsigned w) {
      const auto [from, to] = share(w);
      std::vector<std::size_t>& places = places_[w];
      for (std::size_t k = from; k < to; ++k) {
        const std::uint64_t h = hashes_[k];
        order_[places[seen_.partition_of(h)]++] = static_cast<std::uint32_t>(k);
      }
    }, pump_);

    pool_.run([&](unsigned w) {
      for (std::size_t p = owned_[w]; p < owned_[w + 1] && !pool_.cancelled(); ++p) {
        for (std::size_t q = start_[p]; q < start_[p + 1]; ++q) {
          const std::uint32_t k = order_[q];
          if (!seen_.insert(p, static_cast<std::uint32_t>(begin + k), hashes_[k])) repeat_[k] = 1;
          if (w == 0) step();
        }
      }
    }, pump_);
  }

  // Counts one unit of deciding work; runs the pump once per kPumpStride.
  void step() {
    if (++work_ == kPumpStride) {
      work_ = 0;
      pump_.pump();
    }
  }

  void emit(std::size_t begin, std::size_t end) {
    const auto total = static_cast<std::int32_t>(total_);
    for (std::size_t i = begin; i < end; ++i) {
      const auto slot = static_cast<std::int32_t>(i);
      progress_.show_progress(slot, total);
      if (repeat_[i - begin]) {
        store_.duplicate_addresses.append(slot);
        ++store_.duplicate_count;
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
  const std::size_t total_;
  std::size_t chunk_ = 0;
  std::size_t work_ = 0;  // units of deciding work since the last pump
  // Per chunk: each entry's hash; the entries (as places in the chunk)
  // grouped by partition; where
  // each partition's group starts; per worker, how many of its share's
  // entries fall in each partition and the next free place there; whether
  // each entry is a repeat.
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> order_;
  std::vector<std::size_t> start_;
  std::vector<std::vector<std::size_t>> counts_;
  std::vector<std::vector<std::size_t>> places_;
  std::vector<std::size_t> owned_;
  std::vector<unsigned char> repeat_;
  // Last, so that the helpers are stopped before anything they use goes.
  WorkerPool pool_;
};

}  // namespace

void classify_entries(RunLists& store, SeenSet& seen, ProgressSink& progress, EventPump& pump) {
  SeenSet::Impl& impl = *seen.impl_;
  impl.source = &store.entries;
  Classifier(store, impl, progress, pump).run();
}

void set_classify_workers(unsigned workers) noexcept {
  forced_workers.store(std::min(workers, 64u), std::memory_order_relaxed);
}

}  // namespace nimbrel
