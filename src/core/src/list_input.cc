/*
 * Slides a buffer over a list that comes from a file or from memory. more() drops the bytes before
 * the offset its caller still needs and adds the next block behind the rest. It may move the
 * buffer, so views from bytes() must be taken again after it.
 */
#include "list_input.h"

#include <algorithm>
#include <cstring>

#include "config.h"
#include "nimbrel/engine.h"
#include "nimbrel/list_format.h"

namespace nimbrel {

ListInput::ListInput(const std::string& path, const ListSources& sources, EventPump* pump)
    : name_(path), pump_(pump) {
  file_.emplace(path, sources);
}

ListInput::ListInput(const std::string& name, std::string_view text) : name_(name), memory_(text) {}

bool ListInput::more(std::int64_t keep_from) {
  if (at_end_) return false;
  constexpr std::size_t kBlock = config::kReadBlock;
  // keep_from must lie in [held_from_, held_to_]; past held_to_, the difference would wrap to a
  // huge size.
  const auto keep = static_cast<std::size_t>(held_to_ - keep_from);
  // With [100, 300) held and keep_from 250, the last 50 bytes move to the front.
  if (keep_from > held_from_) {
    if (keep > 0) std::memmove(buffer_.get(), buffer_.get() + (keep_from - held_from_), keep);
    held_from_ = keep_from;
  }
  if (capacity_ - keep < kBlock) {
    // Grows by doubling, so a record that spans many blocks is copied a few
    // times in all, not once a block.
    const std::size_t grown = std::max(capacity_ * 2, keep + kBlock);
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (keep > 0) std::memcpy(bigger.get(), buffer_.get(), keep);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  char* const into = buffer_.get() + keep;
  std::size_t got = 0;
  if (file_) {
    got = file_->read(into, kBlock);
  } else {
    got = std::min(kBlock, memory_.size() - memory_read_);
    if (got > 0) std::memcpy(into, memory_.data() + memory_read_, got);
    memory_read_ += got;
  }
  bool ctrl_z = false;
  const std::string_view read = before_ctrl_z(std::string_view(into, got), &ctrl_z);
  // A mark counts only at the start of the list. It stays in the buffer, and text_start_ points
  // past it.
  if (held_to_ == 0 && !read.empty()) {
    text_start_ = static_cast<std::int64_t>(read.size() - skip_byte_order_mark(read, name_).size());
  }
  held_to_ += static_cast<std::int64_t>(read.size());
  // A list of exactly one block ends only at the next call, which gets 0 bytes and returns false.
  if (ctrl_z || got < kBlock) {
    at_end_ = true;
    if (file_) file_->check_unchanged();
  }
  if (pump_ != nullptr) pump_->pump();
  return !read.empty() || !at_end_;
}

void ListInput::hold(std::int64_t from, std::size_t n) {
  while (!at_end_ && held_to_ - from < static_cast<std::int64_t>(n)) more(from);
}

void ListInput::warn(std::int64_t line, std::string message) {
  warnings_.push_back({name_, line, std::move(message)});
}

}  // namespace nimbrel
