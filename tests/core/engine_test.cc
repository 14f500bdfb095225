// reset_run, load_entries and classify_entries: what a run leaves in the store.
#include "nimbrel/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nimbrel/error.h"
#include "engine_doubles.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::CountingPump;
using testing::Items;
using testing::items_of;
using testing::RecordingSink;
using testing::Reports;

class EngineTest : public ::testing::Test {
 protected:
  // Runs reset_run, load_entries and classify_entries on a list with bytes.
  void run(const std::string& bytes) {
    const std::string path = dir_.write("list.txt", bytes);
    reset_run(store_, seen_);
    loaded_ = load_entries(store_, path, load_pump_);
    classify_entries(store_, seen_, sink_, classify_pump_);
  }

  testing::TempDir dir_;
  RunLists store_;
  SeenSet seen_;
  RecordingSink sink_;
  CountingPump load_pump_;
  CountingPump classify_pump_;
  std::int32_t loaded_ = -1;
};

TEST_F(EngineTest, DesignExample) {
  run("Alpha\r\nalpha\r\nBETA,alpha\r\n");
  EXPECT_EQ(loaded_, 4);
  EXPECT_EQ(items_of(store_.entries), (Items{"alpha", "alpha", "beta", "alpha"}));
  EXPECT_EQ(items_of(store_.unique_addresses), (Items{"alpha", "beta"}));
  EXPECT_EQ(items_of(store_.duplicate_addresses), (Items{"alpha", "alpha"}));
  EXPECT_EQ(store_.unique_count, 2);
  EXPECT_EQ(store_.duplicate_count, 2);
  EXPECT_EQ(sink_.reports, (Reports{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_EQ(classify_pump_.calls, 5);  // one pass per slot, the spare slot included
  EXPECT_EQ(load_pump_.calls, 4 + 1);  // one pass per item read, one per block
  EXPECT_EQ(seen_.size(), 2u);
}

// The seen-set compares texts exactly, byte for byte: entries that differ
// only in case (as no loaded entry does) are two addresses.
TEST_F(EngineTest, SeenSetComparesExactly) {
  reset_run(store_, seen_);
  for (const char* text : {"beta", "BETA", "beta", "Beta", "BETA"}) store_.entries.append(text);
  classify_entries(store_, seen_, sink_, classify_pump_);
  EXPECT_EQ(items_of(store_.unique_addresses), (Items{"beta", "BETA", "Beta"}));
  EXPECT_EQ(items_of(store_.duplicate_addresses), (Items{"beta", "BETA"}));
  EXPECT_EQ(seen_.size(), 3u);
}

TEST_F(EngineTest, EmptyAndDelimiterOnlyFilesGiveAnEmptyOutcome) {
  for (const char* bytes : {"", ",,\r\n\r\n", "  \n\t\n"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    sink_.reports.clear();
    run(bytes);
    EXPECT_EQ(loaded_, 0);
    EXPECT_EQ(store_.entries.upper_bound(), 0);
    EXPECT_EQ(store_.unique_addresses.upper_bound(), 0);
    EXPECT_EQ(store_.duplicate_addresses.upper_bound(), 0);
    EXPECT_EQ(store_.unique_count + store_.duplicate_count, 0);
    EXPECT_EQ(sink_.reports, (Reports{{0, 0}}));
  }
}

TEST_F(EngineTest, OrderAndCountsOnALargerList) {
  // Every address i occurs (i % 3) + 1 times, interleaved.
  std::string bytes;
  Items expected_unique, expected_duplicates;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 400; ++i) {
      if (i % 3 < round) continue;
      const std::string address = "User" + std::to_string(i) + "@Example.com";
      bytes += address + (i % 2 ? "\r\n" : ",");
      std::string folded = "user" + std::to_string(i) + "@example.com";
      (round == 0 ? expected_unique : expected_duplicates).push_back(folded);
    }
  }
  run(bytes);
  EXPECT_EQ(items_of(store_.unique_addresses), expected_unique);
  EXPECT_EQ(items_of(store_.duplicate_addresses), expected_duplicates);
  EXPECT_EQ(store_.unique_count + store_.duplicate_count, store_.entries.upper_bound());
  EXPECT_EQ(store_.unique_addresses.upper_bound(), store_.unique_count);
  EXPECT_EQ(store_.duplicate_addresses.upper_bound(), store_.duplicate_count);
}

// Lists large enough for the seen-set to split into many partitions still
// keep first occurrences in file order.
TEST_F(EngineTest, LargeListAgainstAnIndependentOracle) {
  std::string bytes;
  std::vector<std::string> folded;
  for (int k = 0; k < 150000; ++k) {
    const int id = static_cast<int>((static_cast<long long>(k) * 7919) % 100003 % 90000);
    bytes += (k % 5 == 0 ? "Person" : "person") + std::to_string(id) + "@Mail.example\n";
    folded.push_back("person" + std::to_string(id) + "@mail.example");
  }
  Items expected_unique, expected_duplicates;
  std::unordered_set<std::string> met;
  for (const std::string& f : folded) {
    (met.insert(f).second ? expected_unique : expected_duplicates).push_back(f);
  }
  run(bytes);
  EXPECT_EQ(items_of(store_.unique_addresses), expected_unique);
  EXPECT_EQ(items_of(store_.duplicate_addresses), expected_duplicates);
  EXPECT_EQ(seen_.size(), expected_unique.size());
  EXPECT_EQ(sink_.reports.size(), folded.size() + 1);
  EXPECT_GE(classify_pump_.calls, static_cast<int>(folded.size()) + 1);
}

// The reports follow the work: classification decides no more than a small
// part of the list ahead of its reports, and the pump keeps running while it
// decides, so a progress display moves steadily instead of jumping at the end.
TEST_F(EngineTest, ReportsFollowTheWork) {
  constexpr std::int32_t kEntries = 300000;
  std::string bytes;
  for (std::int32_t k = 0; k < kEntries; ++k) {
    // One entry in four repeats the one three places before it.
    bytes += "u" + std::to_string(k % 4 == 3 ? k - 3 : k) + "@x.org\n";
  }
  // The seen-set holds every unique entry decided so far; the store, those
  // already appended. Their difference is the work done ahead of the reports.
  class AheadSink : public ProgressSink {
   public:
    AheadSink(const RunLists& store, const SeenSet& seen) : store_(store), seen_(seen) {}
    void show_progress(std::int32_t position, std::int32_t total) override {
      if (position == 1) ahead_at_first_step = seen_.size() - static_cast<std::size_t>(store_.unique_count);
      most_ahead = std::max(most_ahead, seen_.size() - static_cast<std::size_t>(store_.unique_count));
      last = {position, total};
      ++reports;
    }
    std::size_t ahead_at_first_step = 0;
    std::size_t most_ahead = 0;
    std::pair<std::int32_t, std::int32_t> last{-1, -1};
    std::int64_t reports = 0;

   private:
    const RunLists& store_;
    const SeenSet& seen_;
  };
  // Records the most entries added to the seen-set between two event passes.
  class GapPump : public EventPump {
   public:
    explicit GapPump(const SeenSet& seen) : seen_(seen) {}
    void pump() override {
      widest_gap = std::max(widest_gap, seen_.size() - at_last_pass_);
      at_last_pass_ = seen_.size();
    }
    std::size_t widest_gap = 0;

   private:
    const SeenSet& seen_;
    std::size_t at_last_pass_ = 0;
  };
  const std::string path = dir_.write("big.txt", bytes);
  reset_run(store_, seen_);
  ASSERT_EQ(load_entries(store_, path, load_pump_), kEntries);
  AheadSink sink(store_, seen_);
  GapPump pump(seen_);
  // Reading the seen-set from a handler is sound on one thread only: with
  // helpers, nothing may read it until classification returns.
  classify_entries(store_, seen_, sink, pump, {.workers = 1});

  EXPECT_EQ(sink.reports, kEntries + 1);
  EXPECT_EQ(sink.last, std::make_pair(kEntries, kEntries));
  EXPECT_EQ(store_.duplicate_count, kEntries / 4);
  EXPECT_LE(sink.ahead_at_first_step, std::size_t{kEntries} / 20);
  EXPECT_LE(sink.most_ahead, std::size_t{kEntries} / 20);
  EXPECT_LE(pump.widest_gap, 8192u) << "the pump stood still while entries were decided";
}

TEST_F(EngineTest, OnlyAToZFoldSoAccentedFormsStayApart) {
  run("\xC4" "NNE@x.com\n\xE4" "nne@x.com\n\xC4" "nne@X.COM\n");
  EXPECT_EQ(items_of(store_.unique_addresses), (Items{"\xC4" "nne@x.com", "\xE4" "nne@x.com"}));
  EXPECT_EQ(items_of(store_.duplicate_addresses), (Items{"\xC4" "nne@x.com"}));
}

TEST_F(EngineTest, SecondRunStartsAfresh) {
  run("a@x.com\nb@x.com\n");
  run("b@x.com\nb@x.com\n");
  EXPECT_EQ(items_of(store_.entries), (Items{"b@x.com", "b@x.com"}));
  EXPECT_EQ(items_of(store_.unique_addresses), (Items{"b@x.com"}));
  EXPECT_EQ(items_of(store_.duplicate_addresses), (Items{"b@x.com"}));
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(EngineTest, LongItemsAcrossReadBlocks) {
  // Items longer than the reader's block, and one straddling its edge.
  const std::string big(3 << 20, 'q');
  std::string bytes = big + "\n" + std::string((1 << 20) - 3, 'r') + ",Tail@x.com\n" + big;
  run(bytes);
  const Items entries = items_of(store_.entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], big);
  EXPECT_EQ(entries[1], std::string((1 << 20) - 3, 'r'));
  EXPECT_EQ(entries[2], "tail@x.com");
  EXPECT_EQ(store_.duplicate_count, 1);
  // The pump runs per block read too, so events are not held up for the
  // length of one huge item: 4 items, 7 whole blocks of 1 MiB.
  EXPECT_GE(load_pump_.calls, 4 + 7);
  // Classification hashes a huge entry block by block, pumping between
  // blocks: 5 slots, and 2 pumps for each 3 MiB entry (hashed once).
  EXPECT_GE(classify_pump_.calls, 5 + 2 * 2);
}

TEST_F(EngineTest, UnreadableListsFailWithThePathAndLeaveNothingLoaded) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason_part;
  } cases[] = {
      {"missing", dir_.file("missing.txt"), "No such file"},
      {"folder", dir_.path(), "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run(store_, seen_);
    try {
      load_entries(store_, c.path, load_pump_);
      ADD_FAILURE() << "load succeeded";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kIo);
      EXPECT_EQ(e.path(), c.path);
      EXPECT_NE(e.reason().find(c.reason_part), std::string::npos) << e.reason();
    }
    EXPECT_EQ(store_.entries.upper_bound(), 0);
  }
}

TEST_F(EngineTest, OverflowIsAnErrorNeverAWrap) {
  store_.set_max_count(3);
  const std::string path = dir_.write("four.txt", "a\nb\nc\nd\n");
  reset_run(store_, seen_);
  try {
    load_entries(store_, path, load_pump_);
    ADD_FAILURE() << "fourth entry accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kOverflow);
    EXPECT_EQ(e.path(), path);
  }
  EXPECT_EQ(store_.entries.upper_bound(), 0);

  // Three entries load; classification stays within the limit too.
  run("a\nb\na\n");
  EXPECT_EQ(store_.unique_count, 2);
  EXPECT_EQ(store_.duplicate_count, 1);
}

// Handlers that run inside the pump see every invariant hold.
TEST_F(EngineTest, InvariantsHoldAtEveryEventPass) {
  class CheckingPump : public EventPump {
   public:
    explicit CheckingPump(const RunLists& store) : store_(store) {}
    void pump() override {
      ++calls;
      const RunLists& s = store_;
      ASSERT_EQ(s.entries.read(s.entries.upper_bound()), "");
      ASSERT_EQ(s.unique_addresses.upper_bound(), s.unique_count);
      ASSERT_EQ(s.duplicate_addresses.upper_bound(), s.duplicate_count);
      ASSERT_EQ(s.unique_addresses.read(s.unique_count), "");
      ASSERT_EQ(s.duplicate_addresses.read(s.duplicate_count), "");
    }
    int calls = 0;

   private:
    const RunLists& store_;
  };
  const std::string path = dir_.write("l.txt", "A,b,a,B,c\n,d");
  CheckingPump pump(store_);
  reset_run(store_, seen_);
  load_entries(store_, path, pump);
  classify_entries(store_, seen_, sink_, pump);
  EXPECT_EQ(pump.calls, (7 + 1) + 7);
  EXPECT_EQ(store_.unique_count + store_.duplicate_count, 6);
}


// Several threads decide the entries; the outcome, the reports and every
// event pass are those of one thread: the same lists in the same order, each
// report and pass made on the caller's thread.
class Threaded : public EngineTest {
 protected:
  // Counts passes, and those made on another thread than the caller's.
  class ThreadPump : public EventPump {
   public:
    void pump() override {
      ++calls;
      if (std::this_thread::get_id() != caller) ++elsewhere;
    }
    int calls = 0;
    std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
  };

  // Returns line(0) + line(1) + ... + line(n - 1).
  template <class Line>
  static std::string lines(int n, Line line) {
    std::string bytes;
    for (int k = 0; k < n; ++k) bytes += line(k);
    return bytes;
  }
};

TEST_F(Threaded, GivesTheResultsOfOneThreadOnTheCallersThread) {
  // Every report and pass notes the thread it was made on.
  class ThreadSink : public ProgressSink {
   public:
    void show_progress(std::int32_t position, std::int32_t total) override {
      reports.emplace_back(position, total);
      if (std::this_thread::get_id() != caller) ++elsewhere;
    }
    Reports reports;
    std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one entry", "Only@x.org\n"},
      {"all the same", lines(20000, [](int) { return std::string("Same@X.org\n"); })},
      {"all distinct", lines(70000, [](int k) { return "d" + std::to_string(k) + "@x.org\n"; })},
      {"many repeats, mixed case",
       lines(120000, [](int k) { return (k % 3 ? "r" : "R") + std::to_string(k * 7919 % 5003) + "@x.org\n"; })},
      {"huge entries among small ones",
       lines(9000, [](int k) { return (k % 3000 == 7 ? std::string((2 << 20) + k % 2, 'h') : "s" + std::to_string(k % 4000)) + "\n"; })},
  };
  for (const Case& c : cases) {
    // The oracle: one walk with a plain set over what was loaded.
    RunLists plain;
    SeenSet unused;
    reset_run(plain, unused);
    load_entries(plain, dir_.write("oracle.txt", c.bytes), null_event_pump(), {.threads = {.workers = 1}});
    Items expected_unique, expected_duplicates;
    std::unordered_set<std::string> met;
    for (const std::string& e : items_of(plain.entries)) {
      (met.insert(e).second ? expected_unique : expected_duplicates).push_back(e);
    }
    Reports expected_reports;
    for (std::int32_t i = 0; i <= plain.entries.upper_bound(); ++i) expected_reports.emplace_back(i, plain.entries.upper_bound());

    for (unsigned workers : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " threads");
      const ThreadOptions threads{.workers = workers};
      ThreadSink sink;
      ThreadPump pump;
      reset_run(store_, seen_);
      load_entries(store_, dir_.write("list.txt", c.bytes), null_event_pump(), {.threads = threads});
      classify_entries(store_, seen_, sink, pump, threads);
      EXPECT_EQ(items_of(store_.unique_addresses), expected_unique);
      EXPECT_EQ(items_of(store_.duplicate_addresses), expected_duplicates);
      EXPECT_EQ(store_.unique_count, static_cast<std::int32_t>(expected_unique.size()));
      EXPECT_EQ(store_.duplicate_count, static_cast<std::int32_t>(expected_duplicates.size()));
      EXPECT_EQ(seen_.size(), expected_unique.size());
      EXPECT_TRUE(sink.reports == expected_reports) << sink.reports.size() << " reports";
      EXPECT_GE(pump.calls, static_cast<int>(expected_reports.size()));
      EXPECT_EQ(sink.elsewhere, 0);
      EXPECT_EQ(pump.elsewhere, 0);
    }
  }
}

// A failure while the helpers work (here, the pump's) reaches the caller once
// they have stopped; the next run on the same store and seen-set is whole.
TEST_F(Threaded, AFailureReachesTheCallerAndTheNextRunIsWhole) {
  class FailingPump : public EventPump {
   public:
    void pump() override {
      if (++calls == 3) throw std::runtime_error("window closed");
    }
    int calls = 0;
  };
  std::string bytes;
  for (int k = 0; k < 60000; ++k) bytes += "f" + std::to_string(k % 45000) + "@x.org\n";
  const std::string path = dir_.write("list.txt", bytes);
  for (unsigned workers : {2u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " threads");
    const ThreadOptions threads{.workers = workers};
    reset_run(store_, seen_);
    load_entries(store_, path, null_event_pump(), {.threads = threads});
    FailingPump failing;
    EXPECT_THROW(classify_entries(store_, seen_, null_progress_sink(), failing, threads), std::runtime_error);
    reset_run(store_, seen_);
    load_entries(store_, path, null_event_pump(), {.threads = threads});
    classify_entries(store_, seen_, null_progress_sink(), null_event_pump(), threads);
    EXPECT_EQ(store_.unique_count, 45000);
    EXPECT_EQ(store_.duplicate_count, 15000);
  }
}

// Split on two threads, a list gives the entries it gives on one, in the
// same order, with every pass on the caller's thread: cut after line feeds
// wherever they fall, whatever the items around the cut, and a Ctrl-Z ends
// the list whichever thread meets it.
TEST_F(Threaded, LoadingOnTwoThreadsReadsWhatOneReads) {
  auto plain = [](int k) { return "User" + std::to_string(k % 700) + "@X.org\n"; };
  const std::string body = lines(3000, plain);
  // With two threads forced, a block is an eighth of the file, of which the
  // caller splits the first half and the helper the second. Returns a list
  // whose Ctrl-Z falls `blocks` blocks into it.
  const std::string lead = lines(12000, plain);
  auto ctrl_z_at = [&](double blocks) {
    const double share = blocks / 8;
    const auto before = static_cast<std::size_t>(share * static_cast<double>(body.size() + 1) / (1 - share));
    return lead.substr(0, before) + "\x1a" + body;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain lines", body},
      {"CR LF, blanks, empty items and commas",
       lines(3000, [](int k) { return (k % 5 ? "  A" : ",,b") + std::to_string(k % 300) + " ,c\r\n\r\n"; })},
      {"quoted items, closed and not", lines(2500, [](int k) {
         return k % 4 ? "\"Last, First" + std::to_string(k % 90) + "\" tail,x\n" : std::string("\"unclosed, item\n");
       })},
      {"no line feed at the end", body + "Last@x.org"},
      {"a byte-order mark", "\xEF\xBB\xBF" + body},
      {"a line longer than a block", body + std::string(40000, 'L') + "\n" + body},
      {"line ends by CR alone", lines(4000, [](int k) { return "cr" + std::to_string(k % 50) + "\r"; }) + body},
      {"a Ctrl-Z in the caller's half", ctrl_z_at(0.25)},
      {"a Ctrl-Z in the helper's half", ctrl_z_at(0.75)},
      {"a Ctrl-Z in a later block", ctrl_z_at(4.75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.write("list.txt", c.bytes);
    RunLists one;
    reset_run(one, seen_);
    const std::int32_t n = load_entries(one, path, null_event_pump(), {.threads = {.workers = 1}});
    ASSERT_GT(n, 0);

    ThreadPump pump;
    reset_run(store_, seen_);
    EXPECT_EQ(load_entries(store_, path, pump, {.threads = {.workers = 2}}), n);
    EXPECT_EQ(items_of(store_.entries), items_of(one.entries));
    EXPECT_GE(pump.calls, n);
    EXPECT_EQ(pump.elsewhere, 0);
  }
}

}  // namespace
}  // namespace nimbrel
