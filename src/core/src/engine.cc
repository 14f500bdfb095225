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
#include <bit>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <utility>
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

// Below this many bytes a list is split on the caller's thread alone.
constexpr std::int64_t kMinParallelBytes = std::int64_t{1} << 20;
// The most a parallel load reads at one go.
constexpr std::size_t kMaxRound = std::size_t{1} << 20;

// Returns how many threads split a list file of `size` bytes: 2 for a big
// file on a machine of several cores, else 1.
unsigned load_workers(std::int64_t size) {
  if (const unsigned forced = forced_workers.load(std::memory_order_relaxed); forced > 0) return forced > 1 ? 2 : 1;
  return size >= kMinParallelBytes && std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

// Returns how much a parallel load reads at one go: an eighth of the file,
// so that even a small list (when the thread count is forced) is read in
// several rounds, at least 4 KiB and at most kMaxRound.
std::size_t round_bytes(std::int64_t size) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(size / 8, 4096, static_cast<std::int64_t>(kMaxRound)));
}

// Reserves the entries' offsets for the whole file, from what its first
// `consumed` bytes held, so that they are not copied as they grow; a guess
// that falls short only means growing later. Changes nothing a reader sees.
void reserve_entries_for(EntryList& entries, std::int64_t size, std::int64_t consumed) {
  if (consumed <= 0 || size <= consumed) return;
  const double per_byte = static_cast<double>(entries.upper_bound()) / static_cast<double>(consumed);
  const double guess = per_byte * static_cast<double>(std::min<std::int64_t>(size, kMaxReservation)) * 1.05 + 1024;
  try {
    entries.reserve(0, static_cast<std::size_t>(std::min(guess, static_cast<double>(kMaxCount))));
  } catch (const std::bad_alloc&) {
  }
}

// A buffer from allocate_large(): a big one sits on huge pages, and costs a
// few page faults instead of one per 4 KiB.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t bytes) : data_(static_cast<char*>(allocate_large(bytes))), size_(bytes) {}
  LargeBuffer(LargeBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBuffer() { deallocate_large(data_, size_); }

  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Takes the items a helper splits from its part of a list, in a buffer of
// its own: their texts one after another and each item's length (0 for an
// empty one), for the caller to append in order. It lives among the
// caller's variables but is written by the helper all the time: on cache
// lines of its own, so that neither thread's writes slow the other's.
class alignas(64) PieceSink {
 public:
  static constexpr bool kStoresBytes = true;

  void clear() noexcept {
    used_ = 0;
    lengths_.clear();
  }
  char* grow(std::size_t pending, std::size_t n) {
    const std::size_t needed = used_ + pending + n;
    if (needed > text_.size()) {
      LargeBuffer text(std::max(needed, text_.size() * 2));
      if (used_ + pending > 0) std::memcpy(text.data(), text_.data(), used_ + pending);
      text_ = std::move(text);
    }
    return text_.data() + used_;
  }
  void item(std::size_t length) {
    lengths_.push_back(length);
    used_ += length;
  }

  // Appends the items to entries, running pump after each one, empty or
  // not, as if they had been split there.
  void append_to(EntryList& entries, EventPump& pump) const {
    const char* text = text_.data();
    for (const std::size_t length : lengths_) {
      if (length > 0) {
        std::memcpy(entries.writable_tail(0, length), text, length);
        entries.commit_item(length);
        text += length;
      }
      pump.pump();
    }
  }

 private:
  LargeBuffer text_;
  std::size_t used_ = 0;
  std::vector<std::size_t> lengths_;
};

// Big blocks from allocate_large(), so that they sit on huge pages.
class LargeBlocks final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t) override { return allocate_large(bytes); }
  void do_deallocate(void* p, std::size_t bytes, std::size_t) override { deallocate_large(p, bytes); }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

// The memory of the seen-set's tables: handed out from a few big blocks on
// huge pages, instead of one heap block of ordinary pages per table, which
// cost a page fault per 4 KiB touched and a TLB miss on nearly every probe
// of a long list. Memory is given back all at once when this goes; a table
// that outgrows its reservation (on a worker thread, hence the lock) leaves
// its old block unused until then.
class TableMemory final : public std::pmr::memory_resource {
 public:
  explicit TableMemory(std::size_t first_block) : pool_(std::max<std::size_t>(first_block, 4096), &blocks_) {}

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    return pool_.allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    pool_.deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

  LargeBlocks blocks_;
  std::mutex mutex_;
  std::pmr::monotonic_buffer_resource pool_;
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
  // A look-ahead: finds the elements a later probe will compare texts
  // with, without comparing, so that their texts can be fetched early.
  struct Lookahead {
    std::uint64_t hash;
    std::uint32_t* found;  // room for kLookaheadFinds elements
    mutable std::uint32_t count = 0;
  };
  static constexpr std::uint32_t kLookaheadFinds = 2;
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
    using is_avalanching = void;
    std::size_t operator()(std::uint32_t element) const noexcept {
      return table_hash(element == pending->index ? pending->hash : Impl::hash(impl->text(element)));
    }
    std::size_t operator()(const Probe& probe) const noexcept { return table_hash(probe.hash); }
    std::size_t operator()(const Lookahead& ahead) const noexcept { return table_hash(ahead.hash); }
  };
  struct Equal {
    using is_transparent = void;
    const Impl* impl;
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept {
      return a == b || impl->text(a) == impl->text(b);
    }
    bool operator()(const Probe& p, std::uint32_t e) const noexcept { return p.text == impl->text(e); }
    bool operator()(std::uint32_t e, const Probe& p) const noexcept { return (*this)(p, e); }
    bool operator()(const Lookahead& a, std::uint32_t e) const noexcept {
      if (a.count < kLookaheadFinds) a.found[a.count++] = e;
      return false;
    }
    bool operator()(std::uint32_t e, const Lookahead& a) const noexcept { return (*this)(a, e); }
  };
  using Set = boost::unordered_flat_set<std::uint32_t, Hash, Equal, std::pmr::polymorphic_allocator<std::uint32_t>>;

  std::unique_ptr<TableMemory> memory;  // outlives the tables in it
  std::vector<Set> partitions;
  std::vector<Pending> pending;  // one per partition, used by its owner only

  // Returns a well-mixed 64-bit hash of text. A text longer than a read
  // block is hashed block by block, running pump (when given) between
  // blocks, so that one huge entry does not hold events up.
  static std::uint64_t hash(std::string_view text, EventPump* pump = nullptr) {
    std::uint64_t h = std::hash<std::string_view>{}(text.substr(0, kReadBlock));
    for (std::size_t done = kReadBlock; done < text.size(); done += kReadBlock) {
      if (pump != nullptr) pump->pump();
      const std::string_view block = text.substr(done, kReadBlock);
      boost::hash_combine(h, std::hash<std::string_view>{}(block));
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
  static std::uint64_t table_hash(std::uint64_t h) noexcept { return (h << 32) | (h >> 32); }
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
  // Makes `count` empty partitions, each to be given room for `entries`
  // entries by reserve(p), which may run on several threads at once.
  void make_partitions(std::size_t count, std::size_t entries) {
    partitions.clear();
    partition_entries = entries;
    // A table for n entries has the next power of 2 above n / 0.875 / 15
    // groups, each of 15 slots of 4 bytes and 16 bytes of hash bits.
    const std::size_t groups = std::bit_ceil(entries * 8 / 7 / 15 + 1);
    memory = std::make_unique<TableMemory>(count * (groups * 76 + 64));
    pending.assign(count, Pending{});
    partition_count = count;
    partitions.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
      partitions.emplace_back(0, Hash{this, &pending[p]}, Equal{this},
                              std::pmr::polymorphic_allocator<std::uint32_t>(memory.get()));
    }
  }
  // Gives partition p its room: its table is allocated and its hash bits
  // cleared, which makes that memory resident on the calling thread.
  void reserve(std::size_t p) { partitions[p].reserve(partition_entries); }
  std::size_t partition_entries = 0;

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
  impl_->memory.reset();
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
    const unsigned workers = load_workers(file.size());
    // A small list needs no megabyte of buffer: one byte past its length
    // lets the first read see the end.
    const std::size_t round = workers > 1 ? round_bytes(file.size())
                                          : static_cast<std::size_t>(std::clamp<std::int64_t>(
                                                file.size() + 1, 4096, static_cast<std::int64_t>(kReadBlock)));
    const LargeBuffer buffer(round);
    EntrySink sink(entries, pump);
    ListSplitter splitter;
    std::optional<WorkerPool> pool;
    PieceSink piece;
    if (workers > 1) pool.emplace(workers);
    bool first = true;
    bool ended = false;        // a Ctrl-Z has ended the list
    std::size_t held = 0;      // bytes carried over from the last round
    std::int64_t consumed = 0;  // bytes split so far
    while (!ended) {
      const std::size_t got = file.read(buffer.data() + held, round - held);
      // read() gives less than asked only at the end of the file.
      const bool at_end = held + got < round;
      std::string_view data(buffer.data(), held + got);
      held = 0;
      if (data.empty()) break;
      if (first) {
        first = false;
        switch (detect_bom(data)) {
          case ByteOrderMark::kUtf8:
            data.remove_prefix(kUtf8Bom.size());
            break;
          case ByteOrderMark::kUtf16:
            throw utf16_refused(path);
          case ByteOrderMark::kNone:
            break;
        }
      }
      // A line feed ends every item, quoted or not, so the text up to the
      // last line feed splits on its own; the rest waits for the next round.
      std::size_t stop = data.size();
      if (!at_end) {
        if (const std::size_t lf = data.rfind('\n'); lf != std::string_view::npos) stop = lf + 1;
      }
      const std::string_view now = data.substr(0, stop);
      // With a helper, the part after the first line feed past the middle
      // is split on the helper, into a buffer of its own, and appended after
      // the caller's part.
      std::size_t cut = now.size();
      if (pool) {
        if (const std::size_t lf = now.find('\n', now.size() / 2); lf != std::string_view::npos) cut = lf + 1;
      }
      if (cut < now.size()) {
        piece.clear();
        bool piece_ended = false;
        // The helper also makes the memory that this block's and the next
        // block's entries will take resident, so that the system's clearing
        // of fresh pages is not done on the caller's thread. Text never
        // takes more than the bytes left in the file, and offsets are
        // counted at the density so far.
        const auto left = static_cast<std::size_t>(std::max<std::int64_t>(file.size() - consumed, 0));
        const std::size_t text_ahead = std::min(now.size() + round, left);
        const EntryList::Room ahead = entries.room_ahead(
            text_ahead, consumed == 0 ? 0
                                      : static_cast<std::size_t>(static_cast<double>(text_ahead) *
                                                                 entries.upper_bound() / static_cast<double>(consumed)));
        pool->run(
            [&](unsigned w) {
              if (w == 0) {
                splitter.feed(now.substr(0, cut), fold_map(), sink);
              } else if (w == 1) {
                ListSplitter helper;
                helper.feed(now.substr(cut), fold_map(), piece);
                helper.finish(piece);
                piece_ended = helper.stopped();
                populate_large(ahead.text, ahead.text_bytes);
                populate_large(ahead.offsets, ahead.offset_bytes);
              }
            },
            pump);
        ended = splitter.stopped();
        if (!ended) {
          piece.append_to(entries, pump);
          ended = piece_ended;
        }
      } else {
        splitter.feed(now, fold_map(), sink);
        ended = splitter.stopped();
      }
      pump.pump();
      consumed += static_cast<std::int64_t>(stop);
      if (consumed == static_cast<std::int64_t>(stop) && !at_end) reserve_entries_for(entries, file.size(), consumed);
      if (at_end) break;
      held = data.size() - stop;
      std::memmove(buffer.data(), data.data() + stop, held);
    }
    if (!ended) splitter.finish(sink);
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
  Classifier(RunLists& store, SeenSet::Impl& seen, ProgressSink& progress, EventPump& pump)
      : store_(store), entries_(store.entries), seen_(seen), progress_(progress), pump_(pump),
        total_(static_cast<std::size_t>(entries_.upper_bound())), pool_(workers_for(total_)) {
    const std::size_t workers = pool_.size();
    const std::size_t partitions = std::clamp<std::size_t>((total_ + kPartitionEntries - 1) / kPartitionEntries,
                                                           workers, std::max<std::size_t>(workers, kMaxPartitions));
    // Each partition gets about total / partitions entries; reserving that
    // up front spares the tables from growing step by step.
    seen_.make_partitions(partitions, (total_ + partitions - 1) / partitions * 33 / 32);
    // Room for every entry in both result lists: a big block is mapped, so
    // only the part the appends reach takes memory, and no list is copied
    // as it grows.
    store_.unique_addresses.reserve(total_);
    store_.duplicate_addresses.reserve(total_);
    chunk_ = std::clamp(total_ / kChunksPerList, kMinChunkEntries, kMaxChunkEntries);
    counts_.assign(workers, std::vector<std::size_t>(partitions, 0));
    places_.assign(workers, std::vector<std::size_t>(partitions, 0));
    start_.assign(partitions + 1, 0);
    sweeps_.resize(workers);
    repeats_.resize(workers);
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
  // Marks in repeats_ every entry in [begin, end) that an earlier
  // entry equals, adding the others to the seen-set.
  void decide(std::size_t begin, std::size_t end) {
    const std::size_t n = end - begin;
    const std::size_t workers = pool_.size();
    const std::size_t partitions = seen_.partitions.size();
    hashes_.resize(n);
    order_.resize(n);
    for (auto& flags : repeats_) flags.assign(n, 0);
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
        sweep(p, begin, sweeps_[w], repeats_[w], w == 0);
      }
    }, pump_);
  }

  // What one worker needs to sweep a partition.
  struct Sweep {
    std::vector<std::uint32_t> order;  // places in the chunk, in table order
    std::array<std::uint32_t, 257> starts{};
    // Per probe in flight: how many elements it will compare with, then
    // those elements.
    std::array<std::array<std::uint32_t, SeenSet::Impl::kLookaheadFinds + 1>, 16> ahead{};
  };

  // Adds the chunk's entries of partition p to its table, setting `repeats`
  // for those an earlier entry equals. The entries go in the order of their
  // places in the table (the top bits of the table's hash; file order among
  // equal hashes, so the first occurrence is still the one kept), so the
  // table is swept from one end to the other instead of at random. Eight
  // probes ahead, the elements a probe will compare with are looked up and
  // their texts fetched, so that the processor waits for many at once.
  void sweep(std::size_t p, std::size_t begin, Sweep& sweep, std::vector<unsigned char>& repeats, bool caller) {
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

    auto& table = seen_.partitions[p];
    constexpr std::size_t kDistance = 8;  // half of sweep.ahead
    auto look = [&](std::size_t q) {
      auto& found = sweep.ahead[q % sweep.ahead.size()];
      SeenSet::Impl::Lookahead ahead{hashes_[sweep.order[q]], found.data() + 1};
      (void)table.find(ahead);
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
      if (!seen_.insert(p, static_cast<std::uint32_t>(begin + k), hashes_[k])) repeats[k] = 1;
      if (caller) step();
    }
  }

  // Counts one unit of deciding work; runs the pump once per kPumpStride.
  void step() {
    if (++work_.value == kPumpStride) {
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
      for (const auto& flags : repeats_) repeat |= flags[i - begin] != 0;
      if (repeat) {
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
  // Units of deciding work since the last pump, written by the caller's
  // thread all the time: on a cache line of its own, so that the helpers'
  // reads of the members around it do not miss.
  struct alignas(64) Count {
    std::size_t value = 0;
  };
  Count work_;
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
  // Per worker, whether each entry of the chunk is a repeat, for the
  // partitions it owns: flags of their own, so that no two threads write to
  // one cache line.
  std::vector<std::vector<unsigned char>> repeats_;
  std::vector<Sweep> sweeps_;  // one per worker
  // Last, so that the helpers are stopped before anything they use goes.
  WorkerPool pool_;
};

}  // namespace

void classify_entries(RunLists& store, SeenSet& seen, ProgressSink& progress, EventPump& pump) {
  SeenSet::Impl& impl = *seen.impl_;
  impl.source = &store.entries;
  Classifier(store, impl, progress, pump).run();
}

void set_worker_threads(unsigned workers) noexcept {
  forced_workers.store(std::min(workers, 64u), std::memory_order_relaxed);
}

}  // namespace nimbrel
