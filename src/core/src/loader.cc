// load_entries(): a list split into the entries' arena, a big one on two
// threads.
//
// A list of config::kMinParallelBytes or more is read a block at a time. An
// item never runs past a line feed, so each block is cut after the first line
// feed past its middle: the caller splits the first part straight into the
// entries, a helper splits the second into a buffer of its own, and the
// caller appends the helper's items in order. A byte-order mark counts only at
// the start; a Ctrl-Z ends the list in whichever part it falls. While it
// waits, the helper also makes the memory the next block's entries will take
// resident, so that the system's clearing of fresh pages is not on the
// caller's thread.
#include "loader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "buffers.h"
#include "config.h"
#include "entry_writer.h"
#include "file_io.h"
#include "nimbrel/error.h"
#include "nimbrel/list_format.h"
#include "worker_pool.h"

namespace nimbrel {
namespace {

// Writes the splitter's items straight into the entries' arena; with
// kWithLines, also each entry's line to `lines`.
template <bool kWithLines>
class EntrySink {
 public:
  static constexpr bool kStoresBytes = true;
  static constexpr bool kLines = kWithLines;
  EntrySink(EntryList& entries, EventPump& pump, LineNumbers* lines)
      : writer_(entries), pump_(pump), lines_(lines) {}

  char* grow(std::size_t pending, std::size_t n) { return writer_.grow(pending, n); }
  void item(std::size_t length) {
    if (length > 0) writer_.commit(length);
    pump_.pump();
  }
  void item(std::size_t length, std::int64_t line) {
    if (length > 0) {
      writer_.commit(length);
      lines_->push_back(line);
    }
    pump_.pump();
  }

 private:
  EntryWriter writer_;
  EventPump& pump_;
  LineNumbers* lines_;
};

// Takes the items a helper splits from its part of a list, in a buffer of
// its own: their texts one after another and each item's length (0 for an
// empty one), for the caller to append in order. It lives among the
// caller's variables but is written by the helper all the time: on cache
// lines of its own, so that neither thread's writes slow the other's.
template <bool kWithLines>
class alignas(config::kCacheLine) PieceSink {
 public:
  static constexpr bool kStoresBytes = true;
  static constexpr bool kLines = kWithLines;

  void clear() noexcept {
    used_ = 0;
    lengths_.clear();
    lines_.clear();
  }
  char* grow(std::size_t pending, std::size_t n) {
    const std::size_t needed = used_ + pending + n;
    if (needed > text_.size()) {
      LargeBuffer text(std::max(needed, text_.size() * 2));
      if (used_ + pending > 0) std::memcpy(text.data(), text_.data(), used_ + pending);
      text_ = std::move(text);
    }
    return text_.data() + used_;
  }
  void item(std::size_t length) {
    lengths_.push_back(length);
    used_ += length;
  }
  void item(std::size_t length, std::int64_t line) {
    item(length);
    if (length > 0) lines_.push_back(line);
  }

  // Appends the items to entries, running pump after each one, empty or
  // not, as if they had been split there. With kWithLines, each entry's line
  // goes to *lines, as the piece counted it (from 1) plus first_line - 1.
  void append_to(EntryWriter& entries, EventPump& pump, LineNumbers* lines = nullptr,
                 std::int64_t first_line = 1) const {
    const char* text = text_.data();
    std::size_t entry = 0;
    for (const std::size_t length : lengths_) {
      if (length > 0) {
        std::memcpy(entries.grow(0, length), text, length);
        entries.commit(length);
        if constexpr (kWithLines) lines->push_back(lines_[entry++] + first_line - 1);
        text += length;
      }
      pump.pump();
    }
  }

 private:
  LargeBuffer text_;
  std::size_t used_ = 0;
  std::vector<std::size_t, CacheLineAllocator<std::size_t>> lengths_;
  std::vector<std::int64_t> lines_;  // kWithLines: each entry's line in the piece
};

// Returns how many threads split a list file of `size` bytes: 2 for a big
// file on a machine of several cores, else 1.
unsigned load_workers(std::int64_t size, const ThreadOptions& threads) {
  if (threads.workers > 0) return threads.workers > 1 ? 2 : 1;
  return size >= config::kMinParallelBytes && std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

// Returns how much is read at one go: on two threads, a share of the file
// (config::kParallelRoundsPerFile rounds); on one, the whole of a small file
// and one byte more, so that the first read sees its end; never more than a
// read block nor less than config::kMinReadBuffer.
std::size_t round_bytes(std::int64_t size, bool parallel) {
  const std::int64_t wanted = parallel ? size / config::kParallelRoundsPerFile : size + 1;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, config::kMinReadBuffer,
                                                           static_cast<std::int64_t>(config::kReadBlock)));
}

// Reserves the entries' offsets (and lines, when given) for the whole file,
// from what its first `consumed` bytes held, so that they are not copied as
// they grow; a guess that falls short only means growing later. Changes
// nothing a reader sees.
void reserve_entries_for(EntryList& entries, std::int64_t size, std::int64_t consumed,
                         LineNumbers* lines) {
  if (consumed <= 0 || size <= consumed) return;
  const double per_byte = static_cast<double>(entries.upper_bound()) / static_cast<double>(consumed);
  const double guess = per_byte * static_cast<double>(std::min(size, config::kMaxReservation)) *
                           config::kOffsetGuessMargin +
                       static_cast<double>(config::kOffsetGuessSlack);
  try {
    entries.reserve(0, static_cast<std::size_t>(std::min(guess, static_cast<double>(kMaxCount))));
    // The entries' lines, when kept, the same way.
    if (lines != nullptr) lines->reserve(static_cast<std::size_t>(std::min(guess, static_cast<double>(kMaxCount))));
  } catch (const std::bad_alloc&) {
  }
}

// load_entries(); with kWithLines, each entry's line goes to *lines.
template <bool kWithLines>
std::int32_t load_into(RunLists& store, InputFile& file, const std::string& path, EventPump& pump,
                       const ThreadOptions& threads, LineNumbers* lines) {
  EntryList& entries = store.entries;
  try {
    // The size only guides a first reservation, bounded, and given up when
    // the memory cannot be had: a sparse file may announce far more than it
    // holds before its Ctrl-Z.
    try {
      entries.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(file.size(), 0, config::kMaxReservation)), 0);
    } catch (const std::bad_alloc&) {
    }
    std::optional<WorkerPool> pool;
    if (const unsigned workers = load_workers(file.size(), threads); workers > 1) {
      pool.emplace(workers, threads);
      if (pool->size() < 2) pool.reset();  // no helper could be started
    }
    const std::size_t round = round_bytes(file.size(), pool.has_value());
    const LargeBuffer buffer(round);
    EntryWriter writer(entries);
    EntrySink<kWithLines> sink(entries, pump, lines);
    ListSplitter splitter;
    PieceSink<kWithLines> piece;
    bool first = true;
    bool ended = false;         // a Ctrl-Z has ended the list
    std::size_t held = 0;       // bytes carried over from the last round
    std::int64_t consumed = 0;  // bytes split so far
    while (!ended) {
      const std::size_t got = file.read(buffer.data() + held, round - held);
      // read() gives less than asked only at the end of the file.
      const bool at_end = held + got < round;
      std::string_view data(buffer.data(), held + got);
      held = 0;
      if (data.empty()) break;
      if (first) {
        first = false;
        data = skip_byte_order_mark(data, path);
      }
      // A line feed ends every item, quoted or not, so the text up to the
      // last line feed splits on its own; the rest waits for the next round.
      std::size_t stop = data.size();
      if (!at_end) {
        if (const std::size_t lf = data.rfind('\n'); lf != std::string_view::npos) stop = lf + 1;
      }
      const std::string_view now = data.substr(0, stop);
      // With a helper, the part after the first line feed past the middle
      // is split on the helper, into a buffer of its own, and appended after
      // the caller's part.
      std::size_t cut = now.size();
      if (pool) {
        if (const std::size_t lf = now.find('\n', now.size() / 2); lf != std::string_view::npos) cut = lf + 1;
      }
      if (cut < now.size()) {
        piece.clear();
        bool piece_ended = false;
        std::int64_t piece_lines = 1;  // the line the piece ends on, counted from 1
        // The memory that this block's and the next block's entries will
        // take: text never takes more than the bytes left in the file, and
        // offsets are counted at the density so far.
        const auto left = static_cast<std::size_t>(std::max<std::int64_t>(file.size() - consumed, 0));
        const std::size_t text_ahead = std::min(now.size() + round, left);
        const EntryWriter::Ahead ahead = writer.ahead(
            text_ahead, consumed == 0 ? 0
                                      : static_cast<std::size_t>(static_cast<double>(text_ahead) *
                                                                 entries.upper_bound() / static_cast<double>(consumed)));
        pool->run(
            [&](unsigned w) {
              if (w == 0) {
                splitter.feed(now.substr(0, cut), Fold::kAToZ, sink);
              } else if (w == 1) {
                ListSplitter helper;
                helper.feed(now.substr(cut), Fold::kAToZ, piece);
                helper.finish(piece);
                piece_ended = helper.stopped();
                piece_lines = helper.line();
                EntryWriter::populate(ahead);
              }
            },
            pump);
        ended = splitter.stopped();
        if (!ended) {
          // The piece starts on the line the caller's part ends on (after
          // its last line feed) and takes the lines its splitter counted.
          piece.append_to(writer, pump, lines, splitter.line());
          if constexpr (kWithLines) splitter.set_line(splitter.line() + piece_lines - 1);
          ended = piece_ended;
        }
      } else {
        splitter.feed(now, Fold::kAToZ, sink);
        ended = splitter.stopped();
      }
      pump.pump();
      consumed += static_cast<std::int64_t>(stop);
      if (consumed == static_cast<std::int64_t>(stop) && !at_end) reserve_entries_for(entries, file.size(), consumed, lines);
      if (at_end) break;
      held = data.size() - stop;
      std::memmove(buffer.data(), data.data() + stop, held);
    }
    if (!ended) splitter.finish(sink);
    file.check_unchanged();
    return entries.upper_bound();
  } catch (const Error& e) {
    entries.reset();
    if (lines != nullptr) lines->clear();
    if (e.path().empty()) throw Error(e.kind(), path, e.reason());
    throw;
  } catch (...) {
    entries.reset();
    if (lines != nullptr) lines->clear();
    throw;
  }
}

}  // namespace

std::int32_t load_entries(RunLists& store, InputFile& file, const std::string& path, EventPump& pump,
                          const ThreadOptions& threads, LineNumbers* lines) {
  if (lines != nullptr) {
    lines->clear();
    return load_into<true>(store, file, path, pump, threads, lines);
  }
  return load_into<false>(store, file, path, pump, threads, nullptr);
}

std::int32_t load_entries(RunLists& store, const std::string& path, EventPump& pump, const LoadOptions& options) {
  try {
    InputFile file(path, options.sources);
    return load_entries(store, file, path, pump, options.threads, options.lines);
  } catch (...) {
    store.entries.reset();
    throw;
  }
}

}  // namespace nimbrel
