// Inline part of list_format.h: the byte loops of folding and splitting.
#ifndef NIMBREL_LIST_FORMAT_INL_H_
#define NIMBREL_LIST_FORMAT_INL_H_

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nimbrel {
namespace detail {

#if defined(__SSE2__)
// fold_byte() on sixteen bytes at once.
inline __m128i fold16(__m128i bytes) noexcept {
  // A-Z shifted by 128 - 'A' are the signed bytes below -128 + 26.
  const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - 'A')));
  const __m128i upper = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
  return _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
}
#endif

// Copies the run of bytes at [p, end) up to the first one that `ends`
// marks (the quote or comma `mark`, a line end or a Ctrl-Z) to out as `fold`
// says (when Store), and returns where the run stopped: at that byte, or at
// end. Sixteen bytes at a time where the processor allows.
// REQUIRES: out has room for end - p bytes.
template <bool Store>
inline const unsigned char* copy_run(const unsigned char* p, const unsigned char* end, const std::array<bool, 256>& ends,
                                     [[maybe_unused]] unsigned char mark, [[maybe_unused]] Fold fold,
                                     [[maybe_unused]] char* out) {
  [[maybe_unused]] const unsigned char* const start = p;
#if defined(__SSE2__)
  const __m128i mark_bytes = _mm_set1_epi8(static_cast<char>(mark));
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, mark_bytes), _mm_cmpeq_epi8(bytes, lf)),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrl_z)));
    const int mask = _mm_movemask_epi8(stops);
    if constexpr (Store) {
      // Bytes past a stop are written too, into room that is the caller's
      // to overwrite.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (p - start)), fold == Fold::kAToZ ? fold16(bytes) : bytes);
    }
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !ends[*p]) {
    if constexpr (Store) {
      const char c = static_cast<char>(*p);
      out[p - start] = fold == Fold::kAToZ ? fold_byte(c) : c;
    }
    ++p;
  }
  return p;
}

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

// Whether Sink keeps items as written (see ListSplitter).
template <class Sink>
constexpr bool verbatim() {
  if constexpr (requires { Sink::kVerbatim; }) {
    return Sink::kVerbatim;
  } else {
    return false;
  }
}

// Whether Sink is told each item's line: every verbatim sink, and any sink
// that asks for it (kLines).
template <class Sink>
constexpr bool counts_lines() {
  if constexpr (requires { Sink::kLines; }) {
    return Sink::kLines || verbatim<Sink>();
  } else {
    return verbatim<Sink>();
  }
}

}  // namespace detail

template <class Sink>
void ListSplitter::put(char c) noexcept {
  if constexpr (Sink::kStoresBytes) out_[pending_] = c;
  ++pending_;
}

template <class Sink>
void ListSplitter::end_item(Sink& sink, bool trim) {
  std::size_t length = pending_;
  if constexpr (Sink::kStoresBytes) {
    if (trim || detail::verbatim<Sink>()) {
      while (length > 0 && (out_[length - 1] == ' ' || out_[length - 1] == '\t')) --length;
    }
  }
  if constexpr (detail::counts_lines<Sink>()) {
    sink.item(length, line_);
  } else {
    sink.item(length);
  }
  if constexpr (Sink::kStoresBytes) out_ += length;
  pending_ = 0;
}

template <class Sink>
void ListSplitter::feed(std::string_view block, Fold fold, Sink& sink) {
  constexpr bool kVerbatim = detail::verbatim<Sink>();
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
          if constexpr (kVerbatim) put<Sink>('"');
          ++p;
          state_ = State::kQuoted;
          continue;
        }
        if (detail::kEndsUnquoted[c]) break;  // an empty item ends here
        state_ = State::kUnquoted;
        [[fallthrough]];
      }
      case State::kUnquoted: {
        const unsigned char* const stop =
            detail::copy_run<Sink::kStoresBytes>(p, end, detail::kEndsUnquoted, ',', fold, tail<Sink>());
        pending_ += static_cast<std::size_t>(stop - p);
        p = stop;
        if (p == end) return;
        break;
      }
      case State::kQuoted: {
        const unsigned char* const stop =
            detail::copy_run<Sink::kStoresBytes>(p, end, detail::kEndsQuoted, '"', fold, tail<Sink>());
        pending_ += static_cast<std::size_t>(stop - p);
        p = stop;
        if (p == end) return;
        if (*p == '"') {  // closing quote: the item is complete
          if constexpr (kVerbatim) put<Sink>('"');
          ++p;
          state_ = State::kAfterQuote;
          continue;
        }
        break;  // an unclosed quote ends at the line end
      }
      case State::kAfterQuote: {
        if constexpr (kVerbatim) {  // kept
          const unsigned char* const stop =
              detail::copy_run<Sink::kStoresBytes>(p, end, detail::kEndsUnquoted, ',', fold, tail<Sink>());
          pending_ += static_cast<std::size_t>(stop - p);
          p = stop;
        } else {  // dropped
          while (p < end && !detail::kEndsUnquoted[*p]) ++p;
        }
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
    if constexpr (detail::counts_lines<Sink>()) {
      if (c == '\n' || c == '\r') ++line_;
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

#endif  // NIMBREL_LIST_FORMAT_INL_H_
