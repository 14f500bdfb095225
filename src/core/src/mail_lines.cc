/*
 * Splits mail into lines within one fixed buffer, tracking each line's file offset and number.
 * Lines are handed out as views into that buffer, so a later refill overwrites them. A line still
 * without its LF once kMaxMailHeader bytes are held is given cut, and a later call passes over its
 * rest.
 */
#include "mail_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "config.h"

namespace nimbrel {

std::size_t field_name_length(std::string_view line) noexcept {
  std::size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  const std::size_t name = i;
  // Blanks before the colon are not counted: "To : x" gives 2, but "From bob" gives 0, as no colon
  // follows the blank.
  if (name == 0) return 0;
  while (i < line.size() && blank(line[i])) ++i;
  return i < line.size() && line[i] == ':' ? name : 0;
}

// The extra kReadBlock leaves fill() room behind an unfinished line; a read of zero bytes would
// count as the end.
MailReader::Lines::Lines(std::int64_t offset, std::string_view held, ReadMore more)
    : offset_(offset),
      cap_(std::max(config::kMaxMailHeader, held.size()) + config::kReadBlock),
      buffer_(new char[cap_]),
      more_(std::move(more)) {
  if (!held.empty()) std::memcpy(buffer_.get(), held.data(), held.size());
  to_ = held.size();
}

bool MailReader::Lines::next(std::string_view& line, bool& cut) {
  if (skip_) pass_cut_line();
  begin_ = offset_;
  from_line_ = from_;
  for (;;) {
    const char* s = buffer_.get() + from_;
    const std::size_t n = to_ - from_;
    if (const auto* lf = static_cast<const char*>(std::memchr(s, '\n', n))) {
      const auto length = static_cast<std::size_t>(lf - s);
      line = without_cr({s, length});
      consume(length + 1);
      cut = false;
      break;
    }
    if (eof_) {
      if (n == 0) return false;
      line = without_cr({s, n});
      consume(n);
      cut = false;
      break;
    }
    if (n >= config::kMaxMailHeader) {
      line = {s, config::kMaxMailHeader};
      // Drops all n bytes, not just those given: none is an LF, so the line's end is still to
      // come.
      consume(n);
      cut = true;
      skip_ = true;
      break;
    }
    fill();
    // fill() moved the unfinished line to the buffer's start, where unread() must return.
    from_line_ = from_;
  }
  ++number_;
  unread_ok_ = !cut;
  return true;
}

bool MailReader::Lines::at_end() {
  if (skip_) pass_cut_line();
  if (from_ == to_ && !eof_) fill();
  return from_ == to_ && eof_;
}

void MailReader::Lines::drain() {
  while (!eof_) {
    // Keeps offset_ exact, while number_ stays at the last line given.
    consume(to_ - from_);
    fill();
  }
  consume(to_ - from_);
  skip_ = false;
}

void MailReader::Lines::fill() {
  if (from_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + from_, to_ - from_);
    to_ -= from_;
    from_ = 0;
  }
  const std::size_t got = more_(buffer_.get() + to_, cap_ - to_);
  if (got == 0) eof_ = true;
  to_ += got;
}

void MailReader::Lines::pass_cut_line() {
  skip_ = false;
  for (;;) {
    const char* s = buffer_.get() + from_;
    if (const auto* lf = static_cast<const char*>(std::memchr(s, '\n', to_ - from_))) {
      consume(static_cast<std::size_t>(lf - s) + 1);
      return;
    }
    consume(to_ - from_);
    if (eof_) return;
    fill();
  }
}

}  // namespace nimbrel
