// The list-file format: how a stream of bytes splits into items.
//
//  - An item ends at a comma, CR LF, LF, CR, or the end of the input.
//  - Blanks and tabs in front of an item are dropped, and so are blanks and
//    tabs at the end of an unquoted item.
//  - An item that begins with a double quote runs to the next double quote on
//    the same line; the quotes are not part of it. A quote not closed before
//    the line end ends the item at the line end. Text between a closing quote
//    and the next delimiter is dropped. A double quote inside an unquoted item
//    is an ordinary character.
//  - A Ctrl-Z byte (26) ends the input.
//  - A UTF-8 byte-order mark at the start is skipped; input that starts with a
//    UTF-16 byte-order mark is refused (the caller reports it).
//  - Empty items are read and skipped by the caller.
#ifndef NIMBREL_LIST_READER_H_
#define NIMBREL_LIST_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbrel {

inline constexpr char kCtrlZ = 26;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class ByteOrderMark { kNone, kUtf8, kUtf16 };

// Returns the translation table that folds A-Z to a-z and keeps every other
// byte, for ListSplitter::feed(), which folds with it sixteen bytes at a time.
const unsigned char* fold_map() noexcept;

// Returns which byte-order mark starts `head` (the first bytes of a file).
// A head shorter than a mark is never taken for one.
ByteOrderMark detect_bom(std::string_view head) noexcept;

// A streaming splitter: feed() the input in blocks of any size, then finish().
//
// Sink is a class with:
//   static constexpr bool kStoresBytes;  // false: only items' ends are wanted
//   char* grow(std::size_t pending, std::size_t n);
//       Returns the start of the current item, of which `pending` bytes are
//       already written, with room for `pending + n` bytes in all.
//   void item(std::size_t length);
//       The current item is complete: its first `length` bytes (already
//       trimmed; 0 for an empty item) are the item. The next item starts
//       `length` bytes further on.
// Item bytes are written through `map`, a 256-entry translation table.
class ListSplitter {
 public:
  // True iff the input so far ends outside any quote where a new item would
  // begin: what follows then cannot join the last item. True for no input.
  bool at_item_boundary() const noexcept {
    return state_ == State::kStart || state_ == State::kAfterCr;
  }
  // True iff a Ctrl-Z has ended the input; later bytes are ignored.
  bool stopped() const noexcept { return state_ == State::kStopped; }

  template <class Sink>
  void feed(std::string_view block, const unsigned char* map, Sink& sink);

  // Ends the input: hands over the item in progress, if any.
  template <class Sink>
  void finish(Sink& sink);

 private:
  enum class State : std::uint8_t { kStart, kUnquoted, kQuoted, kAfterQuote, kAfterCr, kStopped };
  template <class Sink>
  void end_item(Sink& sink, bool trim);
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
};

}  // namespace nimbrel

#include "nimbrel/list_reader_inl.h"

#endif  // NIMBREL_LIST_READER_H_
