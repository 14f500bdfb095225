// The list-file format, in one place: every reader of lists (the classic
// loader, the merge's copy, the addresses-only reading) takes its rules from
// here, and ListSplitter is the one splitter of lists into items.
//
// The classic rules, by which load_entries() reads a list, and exactly what
// ListSplitter gives a sink that is not verbatim:
//  - An item ends at a comma, CR LF, LF, CR, or the end of the input.
//  - Blanks and tabs in front of an item are dropped, and so are blanks and
//    tabs at the end of an unquoted item.
//  - An item that begins with a double quote runs to the next double quote on
//    the same line; the quotes are not part of it. A quote not closed before
//    the line end ends the item at the line end. Text between a closing quote
//    and the next delimiter is dropped. A double quote inside an unquoted item
//    is an ordinary character.
//  - A Ctrl-Z byte (26) ends the input.
//  - A UTF-8 byte-order mark at the start is skipped; UTF-16 and UTF-32
//    input, with a byte-order mark or without, is refused.
//  - Empty items are read and skipped by the caller.
//  - Only the capitals A-Z are folded to a-z.
//
// A verbatim sink (the addresses-only reading)
// gets the same items, starting and ending where the classic rules say, but
// each as written: its quotes and the text after a closing quote stay in it,
// so `"Anna" <a@b.org>` keeps its address; it is never folded.
#ifndef NIMBREL_LIST_FORMAT_H_
#define NIMBREL_LIST_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "nimbrel/error.h"

namespace nimbrel {

inline constexpr char kCtrlZ = 26;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// --- Folding ---

// Returns the folded form of byte c: A-Z (bytes 65-90) become a-z; every
// other byte, including every byte from 128 to 255, is unchanged, so a
// multi-byte character always stays whole.
constexpr char fold_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Folds the n bytes at text in place, as fold_byte() does each of them,
// sixteen at a time where the processor allows.
void fold_in_place(char* text, std::size_t n) noexcept;

// --- Byte-order marks and Ctrl-Z ---

enum class ByteOrderMark { kNone, kUtf8, kUtf16, kUtf32 };

// Returns how `head` (the first bytes of a file) is encoded as far as a list
// reader cares: by its byte-order mark, or, without one, UTF-16 or UTF-32 by
// the NUL bytes that such text of Latin letters holds in every code unit
// (its first unit and three in four of its first 32 bytes' units). A head
// shorter than a mark or two code units is never taken for one.
ByteOrderMark detect_bom(std::string_view head) noexcept;

// The error for a list in UTF-16 or UTF-32 (`encoding`).
Error wide_text_refused(const std::string& path, ByteOrderMark encoding);

// Returns `head`, the first bytes of the list named `path`, without a UTF-8
// byte-order mark at its start. Throws wide_text_refused(path, ...) when it
// is UTF-16 or UTF-32 text, with a mark or without.
std::string_view skip_byte_order_mark(std::string_view head, const std::string& path);

// Returns the part of `data` before its first Ctrl-Z (all of it when it has
// none); *ended tells whether a Ctrl-Z was met, after which the list holds
// nothing more.
std::string_view before_ctrl_z(std::string_view data, bool* ended) noexcept;

// --- Splitting into items ---

// How the splitter writes an item's bytes.
enum class Fold : std::uint8_t {
  kAsIs,  // as they are
  kAToZ,  // through fold_byte()
};

// A streaming splitter: feed() the input in blocks of any size, then finish().
//
// Sink is a class with:
//   static constexpr bool kStoresBytes;  // false: only items' ends are wanted
//   static constexpr bool kVerbatim;     // optional, false when absent:
//       true keeps each item as written: its quotes and the text after a
//       closing quote belong to it, and blanks at its end are always dropped
//   static constexpr bool kLines;        // optional, false when absent:
//       true tells a sink that is not verbatim each item's line too
//   char* grow(std::size_t pending, std::size_t n);
//       Returns the start of the current item, of which `pending` bytes are
//       already written, with room for `pending + n` bytes in all.
//   void item(std::size_t length);                     // not verbatim, no kLines
//   void item(std::size_t length, std::int64_t line);  // verbatim or kLines
//       The current item is complete: its first `length` bytes (already
//       trimmed; 0 for an empty item) are the item, which starts on 1-based
//       line `line`. The next item starts `length` bytes further on.
// Item bytes are written as `fold` says.
class ListSplitter {
 public:
  // True iff the input so far ends outside any quote where a new item would
  // begin: what follows then cannot join the last item. True for no input.
  bool at_item_boundary() const noexcept {
    return state_ == State::kStart || state_ == State::kAfterCr;
  }
  // True iff a Ctrl-Z has ended the input; later bytes are ignored.
  bool stopped() const noexcept { return state_ == State::kStopped; }

  // The 1-based line the input so far ends on (CR LF, LF and CR each end a
  // line), for a sink that counts lines; set_line() moves it on, for input
  // that another splitter took in between.
  std::int64_t line() const noexcept { return line_; }
  void set_line(std::int64_t line) noexcept { line_ = line; }

  template <class Sink>
  void feed(std::string_view block, Fold fold, Sink& sink);

  // Ends the input: hands over the item in progress, if any.
  template <class Sink>
  void finish(Sink& sink);

 private:
  enum class State : std::uint8_t { kStart, kUnquoted, kQuoted, kAfterQuote, kAfterCr, kStopped };
  template <class Sink>
  void end_item(Sink& sink, bool trim);
  template <class Sink>
  void put(char c) noexcept;
  // Where the current item's next byte goes; null for a sink that stores no
  // bytes, whose out_ is never set.
  template <class Sink>
  char* tail() const noexcept {
    if constexpr (Sink::kStoresBytes) {
      return out_ + pending_;
    } else {
      return nullptr;
    }
  }

  State state_ = State::kStart;
  char* out_ = nullptr;       // start of the current item in the sink
  std::size_t pending_ = 0;   // bytes of the current item written so far
  std::int64_t line_ = 1;     // counted for sinks that count lines only
};

}  // namespace nimbrel

#include "nimbrel/list_format_inl.h"

#endif  // NIMBREL_LIST_FORMAT_H_
