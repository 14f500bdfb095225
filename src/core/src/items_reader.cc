// Items: the classic list format, each item a record. The classic splitter
// finds where items start and end, so both readings agree on every item.
#include <deque>

#include "format_reader.h"
#include "nimbrel/list_format.h"
#include "record_text.h"

namespace nimbrel {
namespace {

class ItemsReader final : public FormatReader {
 public:
  explicit ItemsReader(ListInput& input) : in_(input), fed_(input.text_start()), item_cursor_(input.text_start()) {}

  bool next(Record& record) override {
    while (items_.empty()) {
      if (fed_ < in_.held_to()) {
        const std::string_view fresh = in_.bytes(fed_, in_.held_to());
        fed_ = in_.held_to();
        splitter_.feed(fresh, Fold::kAsIs, sink_);
      } else if (!in_.at_end()) {
        in_.more(item_cursor_);
      } else if (!splitter_finished_) {
        splitter_finished_ = true;
        splitter_.finish(sink_);
      } else {
        return false;
      }
    }
    const Item item = items_.front();
    items_.pop_front();
    record.begin = item.begin;
    record.end = item.end;
    record.line = item.line;
    record.text = in_.bytes(item.begin, item.text_end);
    // An item is written alone, without the blanks and delimiter around it.
    record.written = record.text;
    PartsInto into(record, item.line);
    for_each_address_part(record.text, into);
    return true;
  }

 private:
  // Takes the splitter's next item: its length from where the last one's
  // delimiter ended, blanks in front included.
  void item_found(std::size_t length, std::int64_t splitter_line) {
    std::int64_t p = item_cursor_;
    const std::int64_t held = in_.held_to();
    const auto at = [&](std::int64_t i) { return in_.bytes(i, i + 1)[0]; };
    if (after_cr_ && p < held && at(p) == '\n') ++p;
    while (p < held && blank(at(p))) ++p;
    const std::int64_t begin = p;
    std::int64_t text_end = begin + static_cast<std::int64_t>(length);
    while (text_end > begin && blank(at(text_end - 1))) --text_end;
    const std::int64_t stop = begin + static_cast<std::int64_t>(length);
    std::int64_t end = stop;
    after_cr_ = false;
    if (stop < held) {
      const char d = at(stop);
      end = stop + 1;
      after_cr_ = d == '\r';
      if (after_cr_ && end < held && at(end) == '\n') {
        ++end;
        after_cr_ = false;
      }
    }
    item_cursor_ = end;
    if (text_end > begin) items_.push_back({begin, text_end, end, splitter_line});
  }

  struct Sink {
    static constexpr bool kStoresBytes = false;
    static constexpr bool kVerbatim = true;
    ItemsReader* reader;
    void item(std::size_t length, std::int64_t at_line) { reader->item_found(length, at_line); }
  };
  struct Item {
    std::int64_t begin, text_end, end, line;
  };

  ListInput& in_;
  ListSplitter splitter_;
  Sink sink_{this};
  std::int64_t fed_;          // bytes given to the splitter
  std::int64_t item_cursor_;  // just past the last item's delimiter
  bool after_cr_ = false;     // that delimiter was a CR
  bool splitter_finished_ = false;
  std::deque<Item> items_;
};

}  // namespace

std::unique_ptr<FormatReader> open_items(const ListStart&, ListInput& input, ListShape& shape) {
  shape.kind = ShapeKind::kItems;
  return std::make_unique<ItemsReader>(input);
}

}  // namespace nimbrel
