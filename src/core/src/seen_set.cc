/*
 * Finds duplicate entries through hash tables of indices, one table per partition. The order is
 * make_partitions(), then reserve(p), then insert() into p. Texts are read back from the entry
 * list during probes, so that list must outlive the tables. All tables draw on one TableMemory,
 * whose lock lets threads fill different partitions at once.
 */
#include "seen_set.h"

#include <algorithm>
#include <bit>
#include <boost/container_hash/hash.hpp>
#include <functional>

#include "config.h"
#include "nimbrel/large_allocator.h"

namespace nimbrel {

TableMemory::TableMemory(std::size_t first_block)
    : pool_(std::max(first_block, config::kMinTableBlock), &blocks_) {}

void* TableMemory::LargeBlocks::do_allocate(std::size_t bytes, std::size_t) { return allocate_large(bytes); }

void TableMemory::LargeBlocks::do_deallocate(void* p, std::size_t bytes, std::size_t) { deallocate_large(p, bytes); }

void* TableMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  std::lock_guard lock(mutex_);
  return pool_.allocate(bytes, alignment);
}

void TableMemory::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  std::lock_guard lock(mutex_);
  pool_.deallocate(p, bytes, alignment);
}

std::uint64_t SeenSet::Impl::hash(std::string_view text, EventPump* pump) {
  // Hashed a read block at a time, so that the pump runs during a huge item.
  constexpr std::size_t kBlock = config::kReadBlock;
  std::uint64_t h = std::hash<std::string_view>{}(text.substr(0, kBlock));
  for (std::size_t done = kBlock; done < text.size(); done += kBlock) {
    if (pump != nullptr) pump->pump();
    boost::hash_combine(h, std::hash<std::string_view>{}(text.substr(done, kBlock)));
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

void SeenSet::Impl::make_partitions(const EntryList& source, std::size_t count, std::size_t entries) {
  // The old tables go before memory_ is replaced, because their storage lies in it.
  tables_.clear();
  source_ = &source;
  partition_entries_ = entries;
  // A table for n entries has the next power of 2 above n / 0.875 / 15
  // groups (the set's largest load and its group size).
  const std::size_t groups = std::bit_ceil(entries * 8 / 7 / 15 + 1);
  // For 1000 entries, 1000 * 8 / 7 / 15 + 1 is 77, rounded up to 128 groups per partition.
  memory_ = std::make_unique<TableMemory>(count * (groups * config::kTableGroupBytes + config::kTableHeaderBytes));
  pending_.assign(count, Pending{});
  partition_count = count;
  tables_.reserve(count);
  for (std::size_t p = 0; p < count; ++p) {
    // Zero buckets allocate nothing until reserve(p). The hasher keeps a pointer into pending_,
    // which must not be resized while the tables live.
    tables_.emplace_back(0, Hash{this, &pending_[p]}, Equal{this},
                         std::pmr::polymorphic_allocator<std::uint32_t>(memory_.get()));
  }
}

void SeenSet::Impl::reserve(std::size_t p) { tables_[p].reserve(partition_entries_); }

std::uint32_t SeenSet::Impl::insert(std::size_t p, std::uint32_t index, std::uint64_t h) {
  // Set before the insert, since the hasher takes h from here for this index; when the table
  // grows, the other elements' texts are hashed again.
  pending_[p] = Pending{index, h};
  const auto [at, added] = tables_[p].insert(index);
  return added ? kAdded : *at;
}

// Run for its side effect: Equal notes candidates in ahead and answers false, so find() matches
// nothing.
void SeenSet::Impl::look_ahead(std::size_t p, const Lookahead& ahead) const { (void)tables_[p].find(ahead); }

std::size_t SeenSet::Impl::size() const noexcept {
  std::size_t n = 0;
  for (const Set& table : tables_) n += table.size();
  return n;
}

void SeenSet::Impl::clear() noexcept {
  tables_.clear();
  memory_.reset();
  pending_.clear();
  partition_count = 0;
  source_ = nullptr;
}

SeenSet::SeenSet() : impl_(std::make_unique<Impl>()) {}
SeenSet::~SeenSet() = default;

std::size_t SeenSet::size() const noexcept { return impl_->size(); }

void SeenSet::clear() noexcept { impl_->clear(); }

}  // namespace nimbrel
