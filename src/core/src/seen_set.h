// The inside of the seen-set: partitions of flat hash sets of entry indices,
// whose memory comes from a few big blocks.
//
// The set is split into partitions by the top bits of each entry's hash, and
// entries are decided partition by partition, so that the table being probed
// stays small enough to live in the processor's cache; one table for
// millions of entries would miss memory on nearly every probe. An element is
// an entry's index, 4 bytes; the table keeps 7 bits of each hash beside it,
// which settle almost every unequal comparison without reading the entry's
// text. A partition's table is only ever touched by one thread at a time.
#ifndef NIMBREL_SEEN_SET_H_
#define NIMBREL_SEEN_SET_H_

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string_view>
#include <vector>

#include "nimbrel/address_list.h"
#include "nimbrel/engine.h"

namespace nimbrel {

// The memory of the seen-set's tables: handed out from a few big blocks on
// huge pages, instead of one heap block of ordinary pages per table, which
// cost a page fault per 4 KiB touched and a TLB miss on nearly every probe
// of a long list. Memory is given back all at once when this goes; a table
// that outgrows its reservation (on a worker thread, hence the lock) leaves
// its old block unused until then.
class TableMemory final : public std::pmr::memory_resource {
 public:
  explicit TableMemory(std::size_t first_block);

 private:
  // Big blocks from allocate_large(), so that they sit on huge pages.
  class LargeBlocks final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t) override;
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

  LargeBlocks blocks_;
  std::mutex mutex_;
  std::pmr::monotonic_buffer_resource pool_;
};

struct SeenSet::Impl {
  // A look-ahead: finds the elements a later probe will compare texts with,
  // without comparing, so that their texts can be fetched early.
  static constexpr std::uint32_t kLookaheadFinds = 2;
  struct Lookahead {
    std::uint64_t hash;
    std::uint32_t* found;  // room for kLookaheadFinds elements
    mutable std::uint32_t count = 0;
  };

  // Returns a well-mixed 64-bit hash of text. A text longer than a read
  // block is hashed block by block, running pump (when given) between
  // blocks, so that one huge entry does not hold events up.
  static std::uint64_t hash(std::string_view text, EventPump* pump = nullptr);
  // The hash as the tables use it: the half that picks no partition on top.
  static std::uint64_t table_hash(std::uint64_t h) noexcept { return (h << 32) | (h >> 32); }

  // The partition of a hash: its top 32 bits scaled to the partition count,
  // which need not be a power of 2.
  std::size_t partition_of(std::uint64_t h) const noexcept {
    return static_cast<std::size_t>(((h >> 32) * partition_count) >> 32);
  }
  std::size_t partitions() const noexcept { return partition_count; }

  // Makes `count` empty partitions over the texts of `source`, each to be
  // given room for `entries` entries by reserve(p).
  void make_partitions(const EntryList& source, std::size_t count, std::size_t entries);
  // Gives partition p its room: its table is allocated and its hash bits
  // cleared, which makes that memory resident on the calling thread. May run
  // on several threads at once, for different partitions.
  void reserve(std::size_t p);

  // Adds the entry at index with hash h to partition p and returns kAdded,
  // or, when an equal one was there already, returns that one's index.
  static constexpr std::uint32_t kAdded = static_cast<std::uint32_t>(-1);
  std::uint32_t insert(std::size_t p, std::uint32_t index, std::uint64_t h);
  // Finds up to kLookaheadFinds elements of partition p that a probe with
  // ahead.hash would compare with (see Lookahead).
  void look_ahead(std::size_t p, const Lookahead& ahead) const;

  std::size_t size() const noexcept;
  void clear() noexcept;

 private:
  // The entry being added to a partition, with its hash, so that adding it
  // does not hash its text again.
  struct Pending {
    std::uint32_t index = static_cast<std::uint32_t>(-1);
    std::uint64_t hash = 0;
  };

  std::string_view text(std::uint32_t element) const noexcept {
    return source_->read(static_cast<std::int32_t>(element));
  }

  struct Hash {
    using is_transparent = void;
    using is_avalanching = void;
    const Impl* impl;
    const Pending* pending;
    std::size_t operator()(std::uint32_t element) const noexcept {
      return table_hash(element == pending->index ? pending->hash : Impl::hash(impl->text(element)));
    }
    std::size_t operator()(const Lookahead& ahead) const noexcept { return table_hash(ahead.hash); }
  };
  struct Equal {
    using is_transparent = void;
    const Impl* impl;
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept {
      return a == b || impl->text(a) == impl->text(b);
    }
    bool operator()(const Lookahead& a, std::uint32_t e) const noexcept {
      if (a.count < kLookaheadFinds) a.found[a.count++] = e;
      return false;
    }
    bool operator()(std::uint32_t e, const Lookahead& a) const noexcept { return (*this)(a, e); }
  };
  using Set = boost::unordered_flat_set<std::uint32_t, Hash, Equal, std::pmr::polymorphic_allocator<std::uint32_t>>;

  const EntryList* source_ = nullptr;
  std::size_t partition_count = 0;
  std::size_t partition_entries_ = 0;
  std::unique_ptr<TableMemory> memory_;  // outlives the tables in it
  std::vector<Set> tables_;
  std::vector<Pending> pending_;  // one per partition, used by its owner only
};

}  // namespace nimbrel

#endif  // NIMBREL_SEEN_SET_H_
