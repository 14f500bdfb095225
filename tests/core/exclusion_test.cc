// Do-not-mail lists: small merges with them, read the classic way and
// addresses-only, with the unique addresses, repeats and addresses left out
// that each gives; and a do-not-mail list that cannot be read.
#include "nimbrel/exclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_doubles.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::Items;
using testing::items_of;
using testing::TempDir;

// Runs small merges against do-not-mail lists on real temporary files and checks which addresses
// stay unique, which count as repeats and which are left out. Two tests go through run_lists with
// the exclusion paths in its options, one for results and one for errors. The other does the steps
// by hand: it merges without exclusions, builds an ExclusionSet and passes both to split_unique.
// Each file is written before the run that reads it, and the TempDir outlives that run.
struct List {
  std::string name;
  std::string bytes;
};

TEST(Exclusion, MergesWithDoNotMailListsGiveTheirOutputsAndTotals) {
  const struct Case {
    const char* name;
    Reading mode;
    std::vector<List> lists;
    std::vector<List> exclude;  // a name among the lists is that list itself
    // Expected in folded lower case, in the order of first occurrence in the lists.
    Items unique;
    // One entry per repeat, so an address met three times appears here twice, even when its first
    // occurrence is left out.
    Items duplicates;
    // Only the first occurrence of an excluded address, in the order of the lists and not of the
    // do-not-mail files: excluding c and then a still gives a, c.
    Items left_out;
  } cases[] = {
      {"mixed_case_on_both_sides",
       Reading::kClassic,
       {{"a.txt", "Anna@X.org\nbob@x.org\nANNA@x.org\ncarol@x.org\n"}},
       {{"dnm.txt", "anna@x.ORG\r\nCAROL@X.ORG\r\n"}},
       {"bob@x.org"},
       {"anna@x.org"},
       {"anna@x.org", "carol@x.org"}},
      {"csv_unsubscribe_export_read_addresses_only",
       Reading::kAddresses,
       {{"a.txt", "Anna <anna@x.org>\nbob@x.org\n"}, {"b.txt", "BOB@x.org, dora@x.org\n"}},
       {{"unsubscribed.csv",
         "Email Address,First Name,Unsub Time\r\nBOB@x.org,Bob,2024-01-02\r\nnobody@x.org,No,2024-01-03\r\n"}},
       {"anna@x.org", "dora@x.org"},
       {"bob@x.org"},
       {"bob@x.org"}},
      {"left_out_first_occurrence_keeps_its_repeats",
       Reading::kClassic,
       {{"a.txt", "a@x.org,b@x.org\n"}, {"b.txt", "B@x.org\nc@x.org\nb@x.org"}},
       {{"dnm.txt", "b@x.org"}},
       {"a@x.org", "c@x.org"},
       {"b@x.org", "b@x.org"},
       {"b@x.org"}},
      {"do_not_mail_list_also_given_as_a_list",
       Reading::kClassic,
       {{"a.txt", "a@x.org\nz@x.org\n"}, {"dnm.txt", "Z@x.org\ny@x.org\n"}},
       {{"dnm.txt", ""}},
       {"a@x.org"},
       {"z@x.org"},
       {"z@x.org", "y@x.org"}},
      {"two_do_not_mail_lists_and_an_empty_one",
       Reading::kClassic,
       {{"a.txt", "a@x.org\nb@x.org\nc@x.org\n"}},
       {{"one.txt", "c@x.org"}, {"empty.txt", ""}, {"two.txt", "a@x.org"}},
       {"b@x.org"},
       {},
       {"a@x.org", "c@x.org"}},
      {"classic_reading_takes_every_item_of_a_csv_its_names_too",
       Reading::kClassic,
       {{"a.txt", "bob,bob@x.org,eve\n"}},
       {{"dnm.csv", "Email,Name\nbob@x.org,Bob\n"}},
       {"eve"},
       {},
       {"bob", "bob@x.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since the cases reuse names such as a.txt and dnm.txt.
    TempDir dir;
    std::vector<std::string> lists;
    for (const List& list : c.lists) lists.push_back(dir.write(list.name, list.bytes));
    RunOptions options;
    options.reading.mode = c.mode;
    for (const List& list : c.exclude) {
      const bool among_lists = std::any_of(c.lists.begin(), c.lists.end(),
                                           [&list](const List& read) { return read.name == list.name; });
      // A do-not-mail file that is also a list is passed by its path alone; writing it again would
      // replace its contents with the empty bytes given in exclude.
      options.exclude.push_back(among_lists ? dir.file(list.name) : dir.write(list.name, list.bytes));
    }
    SeenSet seen;
    const auto outcome = run_lists(lists, seen, null_progress_sink(), null_event_pump(), options);
    const RunLists& store = outcome->lists;
    EXPECT_EQ(items_of(store.unique_addresses), c.unique);
    EXPECT_EQ(items_of(store.duplicate_addresses), c.duplicates);
    EXPECT_EQ(items_of(outcome->left_out), c.left_out);
    EXPECT_EQ(store.unique_count, static_cast<std::int32_t>(c.unique.size()));
    // Every entry read lands in exactly one group. In the left_out_first_occurrence case five
    // entries split into 2 unique, 2 duplicates and 1 left out.
    EXPECT_EQ(store.entries.upper_bound(),
              store.unique_count + store.duplicate_count + outcome->left_out.upper_bound());
  }
}

TEST(Exclusion, SplittingLeavesTheOutcomeAsItWas) {
  TempDir dir;
  SeenSet seen;
  const auto outcome = run_lists({dir.write("a.txt", "a@x.org\nB@x.org\nc@x.org\nb@x.org\n")}, seen,
                                 null_progress_sink(), null_event_pump());
  const ExclusionSet excluded({dir.write("dnm.txt", "b@X.ORG\nnot@x.org\nb@x.org\n")}, Reading::kClassic,
                              null_event_pump());
  EXPECT_EQ(excluded.size(), 2u);
  const ExclusionSplit split = split_unique(outcome->lists.unique_addresses, excluded);
  // The results are indices, not text: a, b and c are entries 0, 1 and 2, so excluding b keeps 0
  // and 2.
  EXPECT_EQ(split.kept, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(split.left_out, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(items_of(outcome->lists.unique_addresses), (Items{"a@x.org", "b@x.org", "c@x.org"}));
}

TEST(Exclusion, ADoNotMailListThatCannotBeReadStopsTheRunNamingIt) {
  TempDir dir;
  const std::string list = dir.write("a.txt", "a@x.org\n");
  // The UTF-16 bytes are given with their length, 4, because a plain C string would end at the
  // NUL.
  const struct Case {
    const char* name;
    std::string path;
    Reading mode;
  } cases[] = {
      {"missing", dir.file("missing.txt"), Reading::kClassic},
      {"folder", dir.path(), Reading::kAddresses},
      {"utf16", dir.write("utf16.txt", std::string("\xFF\xFE" "a\0", 4)), Reading::kClassic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenSet seen;
    RunOptions options;
    options.reading.mode = c.mode;
    options.exclude = {c.path};
    try {
      run_lists({list}, seen, null_progress_sink(), null_event_pump(), options);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      // Exact equality also proves that the readable list is not named beside the failing one.
      EXPECT_EQ(e.paths(), std::vector<std::string>{c.path});
    }
  }
}

}  // namespace
}  // namespace nimbrel
