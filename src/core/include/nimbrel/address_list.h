// Address lists: slots 0..upper_bound() inclusive, where the slot at the upper
// bound is always the empty spare slot and every slot below it holds a
// non-empty text, so the number of stored texts equals the upper bound.
#ifndef NIMBREL_ADDRESS_LIST_H_
#define NIMBREL_ADDRESS_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "nimbrel/large_allocator.h"

namespace nimbrel {

// The largest number of texts any list or count may reach.
inline constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// A list whose texts live in one contiguous arena (no heap string per text).
class EntryList {
 public:
  EntryList() = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  // Returns false until the first reset(): a list that does not exist yet.
  bool exists() const noexcept { return exists_; }

  // Whatever the list held, it becomes one empty slot (upper bound 0).
  void reset();

  // Returns the highest index, which is the number of stored texts.
  // REQUIRES: exists().
  std::int32_t upper_bound() const noexcept {
    return static_cast<std::int32_t>(offsets_.size() - 1);
  }

  // Returns the text at index i; the spare slot reads as empty.
  // REQUIRES: 0 <= i <= upper_bound().
  std::string_view read(std::int32_t i) const noexcept {
    const auto at = static_cast<std::size_t>(i);
    if (at + 1 >= offsets_.size()) return {};
    const std::uint64_t begin = offset(at);
    return {arena_.get() + begin, static_cast<std::size_t>(offset(at + 1) - begin)};
  }

  // Hints that text i's place (prefetch_slot), or its first and last bytes
  // (prefetch_text), will be read soon. Changes nothing.
  // REQUIRES: 0 <= i < upper_bound().
  void prefetch_slot(std::int32_t i) const noexcept { __builtin_prefetch(&offsets_[static_cast<std::size_t>(i)]); }
  void prefetch_text(std::int32_t i) const noexcept {
    const std::string_view text = read(i);
    __builtin_prefetch(text.data());
    if (text.size() > 1) __builtin_prefetch(text.data() + text.size() - 1);
  }

  // Stores text in the spare slot and adds a new spare slot behind it.
  // REQUIRES: exists(), !text.empty().
  // Throws Error(kOverflow) and changes nothing when the list already holds
  // max_count() texts.
  void append(std::string_view text);

  // Reserves room for about `bytes` bytes of text in `count` texts; changes
  // nothing a reader can see.
  void reserve(std::size_t bytes, std::size_t count);

  // Gives back the memory reserved for texts and offsets and not used: call
  // it once a list is read, so that the reservation made from its size, and
  // the huge page its last bytes reach, do not count while it is classified.
  // Changes nothing a reader can see; appending afterwards works as before.
  void release_unused() noexcept;
  // Bytes of text stored (for memory accounting and tests).
  std::size_t text_bytes() const noexcept { return offset(offsets_.size() - 1); }

  // The count limit is kMaxCount; tests lower it to reach the overflow path.
  std::int32_t max_count() const noexcept { return max_count_; }
  void set_max_count(std::int32_t limit) noexcept { max_count_ = limit; }

 private:
  // The loader writes items straight into the arena (see entry_writer.h).
  friend class EntryWriter;

  // Where the next `bytes` bytes of text and the next `count` offsets will
  // go, within what is reserved: two ranges, either may be empty. Valid
  // until the next append or reserve.
  struct Room {
    const void* text;
    std::size_t text_bytes;
    const void* offsets;
    std::size_t offset_bytes;
  };
  Room room_ahead(std::size_t bytes, std::size_t count) const noexcept {
    const std::size_t used = text_bytes();
    const std::size_t used_offsets = offsets_.size();
    return {arena_.get() + used, std::min(bytes, capacity_ - std::min(capacity_, used)),
            offsets_.data() + used_offsets,
            std::min(count, offsets_.capacity() - used_offsets) * sizeof(std::uint32_t)};
  }
  // Returns a pointer to at least `n` writable bytes following `pending`
  // bytes already written for the current item, behind the last stored text.
  // The pointer is invalidated by the next call.
  char* writable_tail(std::size_t pending, std::size_t n);
  // Makes the `length` bytes written at the tail the next text. Same
  // contract and errors as append().
  void commit_item(std::size_t length);

  void check_room() const;

  bool exists_ = false;
  void grow_arena(std::size_t needed, std::size_t keep);

  struct ArenaDeleter {
    std::size_t bytes;
    void operator()(char* p) const noexcept { deallocate_large(p, bytes); }
  };
  std::unique_ptr<char[], ArenaDeleter> arena_{nullptr, ArenaDeleter{0}};  // uninitialised beyond the texts
  std::size_t capacity_ = 0;
  // Text i runs from offset(i) to offset(i + 1). Offsets are kept in 4 bytes
  // each: offsets_ holds their low 32 bits, and wraps_ the position of
  // every offset that first reaches the next multiple of 4 GiB (none for a
  // smaller list), from which the high bits are counted.
  std::uint64_t offset(std::size_t j) const noexcept {
    std::uint64_t high = 0;
    if (!wraps_.empty()) high = static_cast<std::uint64_t>(std::upper_bound(wraps_.begin(), wraps_.end(), j) - wraps_.begin());
    return (high << 32) | offsets_[j];
  }
  void push_offset(std::uint64_t value);

  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> offsets_{0};
  std::vector<std::size_t> wraps_;
  std::int32_t max_count_ = kMaxCount;
};

// A list whose texts are references to texts of an EntryList: the unique and
// duplicate lists refer to entries instead of copying them.
class EntryRefList {
 public:
  explicit EntryRefList(const EntryList& source) : source_(&source) {}
  EntryRefList(const EntryRefList&) = delete;
  EntryRefList& operator=(const EntryRefList&) = delete;

  bool exists() const noexcept { return exists_; }
  void reset();
  std::int32_t upper_bound() const noexcept { return static_cast<std::int32_t>(indices_.size()); }

  // Returns the text at index i; the spare slot reads as empty.
  // REQUIRES: 0 <= i <= upper_bound(), and the source unchanged since the
  // reference was appended.
  std::string_view read(std::int32_t i) const noexcept {
    if (static_cast<std::size_t>(i) >= indices_.size()) return {};
    return source_->read(static_cast<std::int32_t>(indices_[i]));
  }

  // Returns the index in the source list of the text at index i.
  // REQUIRES: 0 <= i < upper_bound().
  std::int32_t source_index(std::int32_t i) const noexcept {
    return static_cast<std::int32_t>(indices_[i]);
  }

  // Appends a reference to text `source_index` of the source list.
  // REQUIRES: exists(), 0 <= source_index < source.upper_bound().
  // Throws Error(kOverflow) and changes nothing at max_count() texts.
  void append(std::int32_t source_index);

  void reserve(std::size_t count) { indices_.reserve(count); }
  std::int32_t max_count() const noexcept { return max_count_; }
  void set_max_count(std::int32_t limit) noexcept { max_count_ = limit; }

 private:
  const EntryList* source_;
  bool exists_ = false;
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> indices_;
  std::int32_t max_count_ = kMaxCount;
};

}  // namespace nimbrel

#endif  // NIMBREL_ADDRESS_LIST_H_
