// The list-file rules, checked through load_entries on real files and through
// the splitter fed in blocks of every size.
#include "nimbrel/list_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/misc.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using Items = std::vector<std::string>;

struct FormatCase {
  const char* name;
  std::string bytes;
  Items entries;  // what load_entries stores, folded
};

const FormatCase kFormatCases[] = {
    {"comma_and_crlf", "a@x.com,b@x.com\r\nc@x.com\r\n", {"a@x.com", "b@x.com", "c@x.com"}},
    {"lf_alone", "a@x.com\nb@x.com\n", {"a@x.com", "b@x.com"}},
    {"cr_alone", "a@x.com\rb@x.com\r", {"a@x.com", "b@x.com"}},
    {"last_line_without_line_end", "a@x.com\nb@x.com", {"a@x.com", "b@x.com"}},
    {"leading_blanks_and_tabs_dropped", "  \ta@x.com,\t b@x.com", {"a@x.com", "b@x.com"}},
    {"trailing_blanks_and_tabs_dropped", "a@x.com \t,b@x.com  \n", {"a@x.com", "b@x.com"}},
    {"inner_blank_kept", "a b@x.com\n", {"a b@x.com"}},
    {"empty_items_skipped", ",,\r\n\r\n , \n", {}},
    {"blanks_after_last_delimiter", "a@x.com\n   ", {"a@x.com"}},
    {"quoted_item_holds_comma", "\"Doe, Jane <j@x.com>\",k@x.com", {"doe, jane <j@x.com>", "k@x.com"}},
    {"quoted_item_keeps_its_blanks", "\" a@x.com \"\n", {" a@x.com "}},
    {"empty_quotes_are_an_empty_item", "\"\",a@x.com", {"a@x.com"}},
    {"text_after_closing_quote_dropped", "\"a@x.com\"junk,b@x.com", {"a@x.com", "b@x.com"}},
    {"unclosed_quote_ends_at_line_end", "\"a@x.com,b@x.com\nc@x.com\n", {"a@x.com,b@x.com", "c@x.com"}},
    {"unclosed_quote_ends_at_cr", "\"a@x.com\rc@x.com", {"a@x.com", "c@x.com"}},
    {"quote_inside_unquoted_item_is_ordinary", "a\"b@x.com,c", {"a\"b@x.com", "c"}},
    {"utf8_bom_skipped", "\xEF\xBB\xBF" "A@x.com\na@x.com\n", {"a@x.com", "a@x.com"}},
    {"bom_only_at_start", "a@x.com\n\xEF\xBB\xBF" "b\n", {"a@x.com", "\xEF\xBB\xBF" "b"}},
    {"ctrl_z_ends_reading", "a@x.com\nb@x.com\x1A" "c@x.com\n", {"a@x.com", "b@x.com"}},
    {"ctrl_z_inside_quotes_ends_reading", "\"a@x\x1A" "b\"\n", {"a@x"}},
    {"folding_only_a_to_z", "MAILBOX.Info_2,@[,\xC4" "BC", {"mailbox.info_2", "@[", "\xC4" "bc"}},
    {"nul_bytes_are_characters", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    {"design_example", "Alpha\r\nalpha\r\nBETA,alpha\r\n", {"alpha", "alpha", "beta", "alpha"}},
};

Items stored_entries(const RunLists& store) {
  Items items;
  for (std::int32_t i = 0; i < store.entries.upper_bound(); ++i) {
    items.emplace_back(store.entries.read(i));
  }
  return items;
}

TEST(ListFormat, LoadEntriesFollowsTheItemRules) {
  testing::TempDir dir;
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.name);
    RunLists store;
    SeenSet seen;
    reset_run(store, seen);
    const std::int32_t n = load_entries(store, dir.write(c.name, c.bytes), null_event_pump());
    EXPECT_EQ(stored_entries(store), c.entries);
    EXPECT_EQ(n, static_cast<std::int32_t>(c.entries.size()));
  }
}

// Collects items as the splitter hands them over, unfolded.
class CollectingSink {
 public:
  static constexpr bool kStoresBytes = true;
  char* grow(std::size_t pending, std::size_t n) {
    if (buffer_.size() < start_ + pending + n) buffer_.resize(start_ + pending + n);
    return buffer_.data() + start_;
  }
  void item(std::size_t length) {
    if (length > 0) items.emplace_back(buffer_.data() + start_, length);
    start_ += length;
  }
  Items items;

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

// Feeds bytes to split in blocks of `block` bytes, folded as `fold` says,
// then ends the input.
template <class Sink>
void split_in_blocks(ListSplitter& split, std::string_view bytes, std::size_t block, Fold fold, Sink& sink) {
  for (std::size_t at = 0; at < bytes.size(); at += block) split.feed(bytes.substr(at, block), fold, sink);
  split.finish(sink);
}

// Items that straddle block boundaries come out exactly as from one block.
TEST(ListSplitter, BlockBoundariesDoNotChangeItems) {
  for (const FormatCase& c : kFormatCases) {
    std::string bytes = c.bytes;
    if (detect_bom(bytes) == ByteOrderMark::kUtf8) bytes.erase(0, 3);
    CollectingSink whole;
    ListSplitter one;
    one.feed(bytes, Fold::kAsIs, whole);
    one.finish(whole);
    for (std::size_t block = 1; block <= 4; ++block) {
      SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(block));
      CollectingSink pieces;
      ListSplitter split;
      split_in_blocks(split, bytes, block, Fold::kAsIs, pieces);
      EXPECT_EQ(pieces.items, whole.items);
    }
  }
}

// The splitter is the classic rules exactly: on every case above and on
// texts made at random from the bytes the rules care about, what it gives
// (folded, fed in blocks of any size) is what load_entries stores, on one
// thread and on two.
TEST(ListSplitter, GivesWhatTheLoaderStores) {
  std::vector<std::string> texts;
  for (const FormatCase& c : kFormatCases) texts.push_back(c.bytes);
  std::mt19937 random(19);
  const std::string alphabet = "aB@ \t,\"\r\n";
  for (int t = 0; t < 200; ++t) {
    std::string text = t % 4 == 0 ? std::string(kUtf8Bom) : std::string();
    const std::size_t length = random() % 120;
    for (std::size_t i = 0; i < length; ++i) text += random() % 97 == 0 ? kCtrlZ : alphabet[random() % alphabet.size()];
    texts.push_back(std::move(text));
  }
  testing::TempDir dir;
  const std::string path = dir.write("list.txt", "");
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::string_view bytes = text;
    if (detect_bom(bytes) == ByteOrderMark::kUtf8) bytes.remove_prefix(kUtf8Bom.size());
    dir.write("list.txt", text);
    for (const unsigned workers : {1u, 2u}) {
      RunLists store;
      SeenSet seen;
      reset_run(store, seen);
      load_entries(store, path, null_event_pump(), {.threads = {.workers = workers}});
      const Items loaded = stored_entries(store);
      for (const std::size_t block : {std::size_t{1}, std::size_t{7}, bytes.size() + 1}) {
        CollectingSink split_items;
        ListSplitter split;
        split_in_blocks(split, bytes, block, Fold::kAToZ, split_items);
        EXPECT_EQ(split_items.items, loaded) << workers << " threads, blocks of " << block;
      }
    }
  }
}

// Long runs go sixteen bytes at a time: folding changes A-Z only, among
// every byte value, and a run stops at its first delimiter wherever that
// falls in sixteen, in whatever blocks the bytes come.
TEST(ListSplitter, LongItemsAreFoldedAndCutExactly) {
  std::string every;  // every byte but the delimiters, the quote and Ctrl-Z
  for (int c = 1; c < 256; ++c) {
    if (c != ',' && c != '\n' && c != '\r' && c != '"' && c != kCtrlZ && c != ' ' && c != '\t') every += static_cast<char>(c);
  }
  std::string bytes;
  Items expected;
  for (std::size_t length = 1; length <= 70; ++length) {
    const std::string item = every.substr((length * 37) % (every.size() - 70), length);
    std::string folded = item;
    for (char& c : folded) c = fold_byte(c);
    const char* end = length % 3 == 0 ? "," : length % 3 == 1 ? "\n" : "\r\n";
    if (length % 5 == 0) {
      bytes += "\"" + item + ",x\"" + end;  // quoted, a comma inside
      expected.push_back(folded + ",x");
    } else {
      bytes += item + end;
      expected.push_back(folded);
    }
  }
  bytes += every + "\x1a" + "After@Ctrl.Z\n";
  std::string folded_every = every;
  for (char& c : folded_every) c = fold_byte(c);
  expected.push_back(folded_every);
  for (std::size_t block : {bytes.size(), std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{100}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    CollectingSink sink;
    ListSplitter split;
    split_in_blocks(split, bytes, block, Fold::kAToZ, sink);
    EXPECT_EQ(sink.items, expected);
    EXPECT_TRUE(split.stopped());
  }
}

// A sink that stores no bytes (the merge's, which only wants where items
// end) gets the same item lengths, whatever the blocks, items straddling
// them included.
class LengthSink {
 public:
  static constexpr bool kStoresBytes = false;
  char* grow(std::size_t, std::size_t) { return nullptr; }
  void item(std::size_t length) { lengths.push_back(length); }
  std::vector<std::size_t> lengths;
};

TEST(ListSplitter, ASinkThatStoresNothingGetsTheSameLengths) {
  const std::string bytes =
      "a-rather-long-first-item@example.org,\"quoted, and long enough to straddle\"\r\nshort\n"
      "another-item-longer-than-sixteen-bytes\n\"unclosed quote running to the line end\nlast-item-without-end";
  CollectingSink whole;
  ListSplitter one;
  one.feed(bytes, Fold::kAsIs, whole);
  one.finish(whole);
  std::vector<std::size_t> expected;
  for (const std::string& item : whole.items) expected.push_back(item.size());
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17}, bytes.size()}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    LengthSink sink;
    ListSplitter split;
    split_in_blocks(split, bytes, block, Fold::kAsIs, sink);
    std::vector<std::size_t> nonempty;
    for (std::size_t length : sink.lengths) {
      if (length > 0) nonempty.push_back(length);
    }
    EXPECT_EQ(nonempty, expected);
  }
}

TEST(ListSplitter, ItemBoundaryAtTheEndOfInput) {
  struct Case {
    const char* bytes;
    bool boundary;
  } cases[] = {
      {"", true},           {"a,", true},        {"a\n", true},       {"a\r", true},
      {"a", false},         {"a, ", true},       {"\"a,", false},     {"\"a\",", true},
      {"\"a\"", false},     {"\"a,\"\n", true},  {"\"a\nb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    CollectingSink sink;
    ListSplitter split;
    split.feed(c.bytes, Fold::kAsIs, sink);
    EXPECT_EQ(split.at_item_boundary(), c.boundary);
  }
}

// Hands each item, as written, to `take` from a buffer that holds at most one
// block and the item in progress.
class ItemTaker {
 public:
  static constexpr bool kStoresBytes = true;
  static constexpr bool kVerbatim = true;

  explicit ItemTaker(const std::function<bool(std::string_view, std::int64_t)>& take) : take_(take) {}

  char* grow(std::size_t pending, std::size_t n) {
    // Items already handed over are not needed any more: the current one
    // moves to the front.
    if (start_ > 0 && pending > 0) std::copy_n(buffer_.data() + start_, pending, buffer_.data());
    start_ = 0;
    if (buffer_.size() < pending + n) buffer_.resize(std::max(pending + n, 2 * buffer_.size()));
    return buffer_.data();
  }
  void item(std::size_t length, std::int64_t line) {
    if (length > 0 && !done_) done_ = !take_(std::string_view(buffer_.data() + start_, length), line);
    start_ += length;
  }
  bool done() const noexcept { return done_; }

 private:
  const std::function<bool(std::string_view, std::int64_t)>& take_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool done_ = false;
};

// Blocks small enough that the long case below straddles many of them.
constexpr std::size_t kBlock = 64 * 1024;

// Calls take(item, line) for every non-empty item of text as a verbatim sink
// gets it, feeding the splitter a block at a time as the readers do.
void for_each_item_as_written(std::string_view text, const std::function<bool(std::string_view, std::int64_t)>& take) {
  ItemTaker taker(take);
  ListSplitter splitter;
  for (std::size_t at = 0; at < text.size() && !taker.done() && !splitter.stopped(); at += kBlock) {
    splitter.feed(text.substr(at, kBlock), Fold::kAsIs, taker);
  }
  splitter.finish(taker);
}

// Items kept as written, for the addresses-only reading: the classic
// splitting (commas and line ends, commas inside quotes, a quote inside an
// unquoted item ordinary, an unclosed quote ending at the line end, Ctrl-Z
// the end), but quotes and the text after a closing quote stay in the item,
// blanks at both ends go, and each item comes with the line it starts on.
TEST(ListFormat, ForEachItemAsWrittenKeepsQuotesAndTheirText) {
  using Taken = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    const char* name;
    std::string text;
    Taken items;
  } cases[] = {
      {"named address", "\"Anna Berg\" <anna@x.org>\r\nBo <bo@x.org>, mailto:c@x.org\n",
       {{"\"Anna Berg\" <anna@x.org>", 1}, {"Bo <bo@x.org>", 2}, {"mailto:c@x.org", 2}}},
      {"comma inside quotes", "\"Berg, A\" <a@x.org>,b@x.org", {{"\"Berg, A\" <a@x.org>", 1}, {"b@x.org", 1}}},
      {"quote inside an unquoted item is ordinary", "a\"b,c\"d\n", {{"a\"b", 1}, {"c\"d", 1}}},
      {"unclosed quote ends at the line end", "\"a,b\nc\n", {{"\"a,b", 1}, {"c", 2}}},
      {"line ends of every kind, empty items skipped", "a\rb\r\n\n,c ,\t\n d", {{"a", 1}, {"b", 2}, {"c", 4}, {"d", 5}}},
      {"Ctrl-Z ends the text", "a\nb\x1a" "c\n", {{"a", 1}, {"b", 2}}},
      {"case kept", "Anna@X.org", {{"Anna@X.org", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Taken taken;
    for_each_item_as_written(c.text, [&](std::string_view item, std::int64_t line) {
      taken.emplace_back(std::string(item), line);
      return true;
    });
    EXPECT_EQ(taken, c.items);
  }
  // Items that straddle the blocks the text is split in come out whole.
  std::string big;
  Taken expected;
  for (int k = 0; k < 200000; ++k) {
    const std::string item = "\"N, " + std::to_string(k) + "\" <" + std::to_string(k) + "@x.org>";
    big += item + (k % 2 ? "\r\n" : "\n");
    expected.emplace_back(item, k + 1);
  }
  Taken taken;
  for_each_item_as_written(big, [&](std::string_view item, std::int64_t line) {
    taken.emplace_back(std::string(item), line);
    return true;
  });
  EXPECT_TRUE(taken == expected) << taken.size() << " items";

  // Once take says no, it is called no more.
  int calls = 0;
  for_each_item_as_written("a,b,c,d\ne", [&](std::string_view, std::int64_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

// Each encoding is named as what it is: a UTF-32 mark starts as a UTF-16
// one does.
TEST(ListFormat, Utf16AndUtf32AreRefusedNamedWithTheFile) {
  testing::TempDir dir;
  const struct Case {
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {std::string("\xFF\xFE" "a\0@\0", 6), "UTF-16"},
      {std::string("\xFE\xFF" "\0a\0@", 6), "UTF-16"},
      {std::string("\xFF\xFE\0\0" "a\0\0\0", 8), "UTF-32"},
      {std::string("\0\0\xFE\xFF" "\0\0\0a", 8), "UTF-32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string path = dir.write("unicode.txt", c.bytes);
    RunLists store;
    SeenSet seen;
    reset_run(store, seen);
    try {
      load_entries(store, path, null_event_pump());
      ADD_FAILURE() << "list was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFormat);
      EXPECT_EQ(e.path(), path);
      EXPECT_EQ(e.reason(), std::string("is ") + c.encoding +
                                " text, which Nimbrel does not read; save it as UTF-8 or plain text");
    }
    EXPECT_EQ(store.entries.upper_bound(), 0);
  }
}

}  // namespace
}  // namespace nimbrel
