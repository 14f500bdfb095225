// The bytes of one list for its format reader: read a block at a time into
// a buffer that holds only what the reader still needs, from an offset it
// names on, so a list of any length costs what its longest record costs.
#ifndef NIMBREL_LIST_INPUT_H_
#define NIMBREL_LIST_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/records.h"

namespace nimbrel {

class EventPump;

class ListInput {
 public:
  // Reads the list at path, as `sources` allows; pump, when given, runs
  // after every block read. Throws Error naming path when it cannot be
  // opened.
  ListInput(const std::string& path, const ListSources& sources, EventPump* pump);
  // Reads text, named `name` in warnings and errors. text must outlive this.
  ListInput(const std::string& name, std::string_view text);

  const std::string& name() const noexcept { return name_; }
  // The file read, or null for text in memory; and the pump.
  InputFile* file() noexcept { return file_ ? &*file_ : nullptr; }
  EventPump* pump() const noexcept { return pump_; }

  // Where the list's text starts: past a UTF-8 byte-order mark. Known once
  // the first block is read.
  std::int64_t text_start() const noexcept { return text_start_; }
  // The bytes held end here: the list's bytes [held_from, held_to) are held.
  std::int64_t held_to() const noexcept { return held_to_; }
  // True iff nothing more can be read: the end of the list or a Ctrl-Z.
  bool at_end() const noexcept { return at_end_; }

  // Returns the list's bytes [from, to).
  // REQUIRES: held_from <= from <= to <= held_to().
  std::string_view bytes(std::int64_t from, std::int64_t to) const noexcept {
    return {buffer_.get() + (from - held_from_), static_cast<std::size_t>(to - from)};
  }

  // Reads one more block, keeping the bytes from keep_from on (earlier ones
  // may go). Returns false when the list has ended. Throws Error naming the
  // list when it cannot be read, is UTF-16 or UTF-32 text, or changed while
  // it was read.
  bool more(std::int64_t keep_from);

  // Reads until at least n bytes from `from` on are held or the list has
  // ended.
  void hold(std::int64_t from, std::size_t n);

  // Notes a remark on the list at a 1-based line.
  void warn(std::int64_t line, std::string message);
  // Notes a remark on a file of the list (a message of a Maildir).
  void warn(ListWarning warning);
  const std::vector<ListWarning>& warnings() const noexcept { return warnings_; }

 private:
  std::string name_;
  EventPump* pump_ = nullptr;
  std::optional<InputFile> file_;
  std::string_view memory_;  // the text read, when not a file
  std::size_t memory_read_ = 0;

  // Bytes [held_from_, held_to_) of the list stand at buffer_[0, held_to_ -
  // held_from_).
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::int64_t held_from_ = 0;
  std::int64_t held_to_ = 0;
  std::int64_t text_start_ = 0;
  bool at_end_ = false;
  std::vector<ListWarning> warnings_;
};

}  // namespace nimbrel

#endif  // NIMBREL_LIST_INPUT_H_
