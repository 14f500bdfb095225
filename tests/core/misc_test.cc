// fold_case and the address lists of the store.
#include "nimbrel/misc.h"

#include <gtest/gtest.h>

#include <string>

#include "nimbrel/error.h"

namespace nimbrel {
namespace {

TEST(FoldCase, OnlyTheCapitalsAToZChange) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"empty", "", ""},
      {"mixed", "MAILBOX.Info_2", "mailbox.info_2"},
      {"range_ends", "AZ", "az"},
      {"codes_64_and_91_unchanged", "@[", "@["},
      {"codes_96_and_123_unchanged", "`{", "`{"},
      {"accented_capital_keeps_case", "\xC4" "BC", "\xC4" "bc"},
      // A UTF-8 character whose continuation byte is not in 65..90 by
      // construction; every byte >= 128 is left alone, so it stays whole.
      {"multibyte_character_whole", "\xC3\x84" "X", "\xC3\x84" "x"},
      {"control_and_nul", std::string("\tA\0Z", 4), std::string("\ta\0z", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fold_case(c.in), c.out);
  }
  // Every byte value: only 65..90 move, by 32.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char expected = (b >= 65 && b <= 90) ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(fold_case(std::string(1, c)), std::string(1, expected)) << "byte " << b;
  }
}

TEST(EntryList, SpareSlotInvariant) {
  EntryList list;
  EXPECT_FALSE(list.exists());
  list.reset();
  ASSERT_TRUE(list.exists());
  EXPECT_EQ(list.upper_bound(), 0);
  EXPECT_EQ(list.read(0), "");

  list.append("a@x.com");
  list.append("b@x.com");
  EXPECT_EQ(list.upper_bound(), 2);
  EXPECT_EQ(list.read(0), "a@x.com");
  EXPECT_EQ(list.read(1), "b@x.com");
  EXPECT_EQ(list.read(2), "");

  list.reset();
  EXPECT_EQ(list.upper_bound(), 0);
  EXPECT_EQ(list.read(0), "");
}

// Texts survive the arena growing under them, whatever their sizes.
TEST(EntryList, TextsSurviveGrowth) {
  EntryList list;
  list.reset();
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 97) + 1, static_cast<char>('a' + i % 26)) +
                       std::to_string(i));
    list.append(expected.back());
  }
  ASSERT_EQ(list.upper_bound(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(list.read(i), expected[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(list.read(5000), "");
}

// Giving back the unused room must spare every byte in use, up to the last
// one (texts ending just past a page boundary, and mid-page), for lists
// whose blocks are mapped (a few MiB) and on the heap; the list then grows
// as before.
TEST(EntryList, ReleasingUnusedRoomKeepsEveryTextAndTheListGrowing) {
  struct Case {
    const char* name;
    std::size_t reserve_bytes, reserve_count, texts;
  };
  const Case cases[] = {
      {"mapped blocks, half used", std::size_t{8} << 20, 400000, 250001},
      {"heap blocks", 4096, 16, 100},
      {"nothing reserved", 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryList list;
    list.reset();
    list.reserve(c.reserve_bytes, c.reserve_count);
    auto text = [](std::size_t i) { return "a" + std::to_string(i) + "@example.org"; };
    for (std::size_t i = 0; i < c.texts; ++i) list.append(text(i));
    list.release_unused();
    for (std::size_t i = 0; i < c.texts; ++i) ASSERT_EQ(list.read(static_cast<std::int32_t>(i)), text(i)) << i;
    for (std::size_t i = c.texts; i < 2 * c.texts + 300000; ++i) list.append(text(i));
    for (std::size_t i = 0; i < 2 * c.texts + 300000; ++i) ASSERT_EQ(list.read(static_cast<std::int32_t>(i)), text(i)) << i;
  }
}

TEST(EntryList, AppendPastTheLimitIsAnErrorAndChangesNothing) {
  EntryList list;
  list.reset();
  list.set_max_count(2);
  list.append("a");
  list.append("b");
  try {
    list.append("c");
    ADD_FAILURE() << "third append accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kOverflow);
  }
  EXPECT_EQ(list.upper_bound(), 2);
  EXPECT_EQ(list.read(1), "b");
  EXPECT_EQ(list.read(2), "");
}

TEST(EntryRefList, RefersToTheSourceTexts) {
  EntryList source;
  source.reset();
  source.append("a");
  source.append("b");
  EntryRefList refs(source);
  refs.reset();
  refs.append(1);
  refs.append(0);
  refs.append(1);
  EXPECT_EQ(refs.upper_bound(), 3);
  EXPECT_EQ(refs.read(0), "b");
  EXPECT_EQ(refs.read(1), "a");
  EXPECT_EQ(refs.read(2), "b");
  EXPECT_EQ(refs.read(3), "");
  refs.set_max_count(3);
  EXPECT_THROW(refs.append(0), Error);
  EXPECT_EQ(refs.upper_bound(), 3);
}

}  // namespace
}  // namespace nimbrel
