// Inline part of list_reader.h: the byte loop of ListSplitter.
#ifndef NIMBREL_LIST_READER_INL_H_
#define NIMBREL_LIST_READER_INL_H_

#include <array>

namespace nimbrel {
namespace detail {

// Bytes that end an unquoted item (and, with the quote, a quoted one).
inline constexpr std::array<bool, 256> kEndsUnquoted = [] {
  std::array<bool, 256> t{};
  t[','] = t['\n'] = t['\r'] = t[static_cast<unsigned char>(kCtrlZ)] = true;
  return t;
}();
inline constexpr std::array<bool, 256> kEndsQuoted = [] {
  std::array<bool, 256> t{};
  t['"'] = t['\n'] = t['\r'] = t[static_cast<unsigned char>(kCtrlZ)] = true;
  return t;
}();

}  // namespace detail

template <class Sink>
void ListSplitter::end_item(Sink& sink, bool trim) {
  std::size_t length = pending_;
  if constexpr (Sink::kStoresBytes) {
    if (trim) {
      while (length > 0 && (out_[length - 1] == ' ' || out_[length - 1] == '\t')) --length;
    }
  }
  sink.item(length);
  if constexpr (Sink::kStoresBytes) out_ += length;
  pending_ = 0;
}

template <class Sink>
void ListSplitter::feed(std::string_view block, const unsigned char* map, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const auto* const end = p + block.size();
  if (state_ == State::kStopped || p == end) return;
  // Every byte of the block lands in at most one item, so room for the whole
  // block behind the current item suffices.
  if constexpr (Sink::kStoresBytes) out_ = sink.grow(pending_, block.size());

  while (p < end) {
    switch (state_) {
      case State::kStopped:
        return;
      case State::kAfterCr:
        state_ = State::kStart;
        if (*p == '\n') {  // CR LF is one line end
          ++p;
          continue;
        }
        [[fallthrough]];
      case State::kStart: {
        const unsigned char c = *p;
        if (c == ' ' || c == '\t') {
          ++p;
          continue;
        }
        if (c == '"') {
          ++p;
          state_ = State::kQuoted;
          continue;
        }
        if (detail::kEndsUnquoted[c]) break;  // an empty item ends here
        state_ = State::kUnquoted;
        [[fallthrough]];
      }
      case State::kUnquoted: {
        while (p < end && !detail::kEndsUnquoted[*p]) {
          if constexpr (Sink::kStoresBytes) out_[pending_] = static_cast<char>(map[*p]);
          ++pending_;
          ++p;
        }
        if (p == end) return;
        break;
      }
      case State::kQuoted: {
        while (p < end && !detail::kEndsQuoted[*p]) {
          if constexpr (Sink::kStoresBytes) out_[pending_] = static_cast<char>(map[*p]);
          ++pending_;
          ++p;
        }
        if (p == end) return;
        if (*p == '"') {  // closing quote: the item is complete
          ++p;
          state_ = State::kAfterQuote;
          continue;
        }
        break;  // an unclosed quote ends at the line end
      }
      case State::kAfterQuote: {
        while (p < end && !detail::kEndsUnquoted[*p]) ++p;  // dropped
        if (p == end) return;
        break;
      }
    }
    // *p is a delimiter or Ctrl-Z that ends the current item.
    const unsigned char c = *p++;
    end_item(sink, state_ == State::kUnquoted);
    if (c == static_cast<unsigned char>(kCtrlZ)) {
      state_ = State::kStopped;
      return;
    }
    state_ = (c == '\r') ? State::kAfterCr : State::kStart;
  }
}

template <class Sink>
void ListSplitter::finish(Sink& sink) {
  switch (state_) {
    case State::kUnquoted:
    case State::kQuoted:
    case State::kAfterQuote:
      if constexpr (Sink::kStoresBytes) out_ = sink.grow(pending_, 0);
      end_item(sink, state_ == State::kUnquoted);
      state_ = State::kStart;
      break;
    default:
      break;
  }
}

}  // namespace nimbrel

#endif  // NIMBREL_LIST_READER_INL_H_
