#include "nimbrel/address_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config.h"
#include "nimbrel/error.h"

namespace nimbrel {
namespace {

Error overflow(std::int32_t limit) {
  return Error(ErrorKind::kOverflow, "",
               "more than " + std::to_string(limit) + " addresses, the most a list can hold");
}

}  // namespace

void EntryList::reset() {
  exists_ = true;
  offsets_.assign(1, 0);
  wraps_.clear();
  // Keep the arena's memory: a second run of the same size needs no
  // reallocation, and memory is given back when the list is destroyed.
}

void EntryList::push_offset(std::uint64_t value) {
  const std::size_t j = offsets_.size();
  offsets_.push_back(static_cast<std::uint32_t>(value));
  // One mark per multiple of 4 GiB reached; an item longer than 4 GiB may
  // reach several.
  try {
    while ((value >> 32) > wraps_.size()) wraps_.push_back(j);
  } catch (...) {
    offsets_.pop_back();
    while (!wraps_.empty() && wraps_.back() == j) wraps_.pop_back();
    throw;
  }
}

void EntryList::check_room() const {
  if (upper_bound() >= max_count_) throw overflow(max_count_);
}

void EntryList::grow_arena(std::size_t needed, std::size_t keep) {
  std::unique_ptr<char[], ArenaDeleter> bigger(static_cast<char*>(allocate_large(needed)),
                                               ArenaDeleter{needed});
  if (keep > 0) std::memcpy(bigger.get(), arena_.get(), keep);
  arena_ = std::move(bigger);
  capacity_ = needed;
}

void EntryList::reserve(std::size_t bytes, std::size_t count) {
  if (bytes > capacity_) grow_arena(bytes, text_bytes());
  offsets_.reserve(count + 1);
}

void EntryList::release_unused() noexcept {
  release_unused_large(arena_.get(), text_bytes(), capacity_);
  release_unused_large(offsets_.data(), offsets_.size() * sizeof(std::uint32_t),
                       offsets_.capacity() * sizeof(std::uint32_t));
}

char* EntryList::writable_tail(std::size_t pending, std::size_t n) {
  const std::size_t used = text_bytes();
  const std::size_t needed = used + pending + n;
  if (needed > capacity_) {
    // Grow geometrically; the pending bytes of the current item move along.
    grow_arena(std::max(needed, capacity_ + capacity_ / 2 + config::kMinArenaGrowth), used + pending);
  }
  return arena_.get() + used;
}

void EntryList::commit_item(std::size_t length) {
  check_room();
  push_offset(text_bytes() + length);
}

void EntryList::append(std::string_view text) {
  check_room();
  char* tail = writable_tail(0, text.size());
  std::memcpy(tail, text.data(), text.size());
  push_offset(text_bytes() + text.size());
}

void EntryRefList::reset() {
  exists_ = true;
  indices_.clear();
}

void EntryRefList::append(std::int32_t source_index) {
  if (upper_bound() >= max_count_) throw overflow(max_count_);
  indices_.push_back(static_cast<std::uint32_t>(source_index));
}

}  // namespace nimbrel
