// RunChannel: a run on a thread of its own, shown from another. What the
// showing side takes leaves the screen as every report in turn would; the
// run wakes it at most once a frame and never twice before a take; a stop
// unwinds a real merge with its work file removed. Run under
// ThreadSanitizer with the engine's other tests.
#include "nimbrel/run_channel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nimbrel/temporaries.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using Report = RunChannel::Taken::Report;

// The showing side of a test: wake-ups are counted and waited for, as a
// window thread's queued events would be.
class Wakes {
 public:
  RunChannel::Wake wake() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++posted_;
      changed_.notify_all();
    };
  }
  // Waits for a wake-up not yet served and marks it served.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return posted_ > served_; });
    ++served_;
  }
  int posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int posted_ = 0;
  int served_ = 0;
};

// A clock that tests move by hand.
RunChannel::Clock::time_point g_now{};
RunChannel::Clock::time_point hand_clock() { return g_now; }

bool same(const std::optional<Report>& a, Report b) { return a && a->position == b.position && a->total == b.total; }

// The reports that set the screen come through: the last one that set a
// percentage and the last with a total; (0, 0) changes neither, and (0, n)
// changes the bar only, as on the pages.
TEST(RunChannelTest, TakeKeepsWhatTheReportsLeaveOnScreen) {
  struct Case {
    const char* name;
    std::vector<Report> reports;
    std::optional<Report> text, latest;
  } cases[] = {
      {"none", {}, std::nullopt, std::nullopt},
      {"a walk", {{0, 4}, {1, 4}, {4, 4}}, Report{4, 4}, Report{4, 4}},
      {"a copy, then classification's first report", {{3, 3}, {0, 9}}, Report{3, 3}, Report{0, 9}},
      {"an empty list's single report", {{0, 0}}, std::nullopt, std::nullopt},
      {"a zero total after a walk", {{1, 2}, {0, 0}}, Report{1, 2}, Report{1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunChannel channel([] {});
    for (const Report& r : c.reports) channel.sink().show_progress(r.position, r.total);
    const RunChannel::Taken taken = channel.take();
    EXPECT_EQ(taken.text.has_value(), c.text.has_value());
    if (c.text) {
      EXPECT_TRUE(same(taken.text, *c.text));
    }
    EXPECT_EQ(taken.latest.has_value(), c.latest.has_value());
    if (c.latest) {
      EXPECT_TRUE(same(taken.latest, *c.latest));
    }
    EXPECT_FALSE(taken.finished);
  }
}

// Progress wakes at most once a frame and never while a wake waits for its
// take; loading's end and the finish always wake, and loaded is taken once.
TEST(RunChannelTest, WakesAtMostOnceAFrameAndOncePerTake) {
  int wakes = 0;
  RunChannel channel([&] { ++wakes; }, &hand_clock);
  channel.sink().show_progress(1, 10);
  EXPECT_EQ(wakes, 0);  // within the first frame
  g_now += RunChannel::kFrame;
  channel.sink().show_progress(2, 10);
  channel.sink().show_progress(3, 10);
  EXPECT_EQ(wakes, 1);
  g_now += RunChannel::kFrame;
  channel.sink().show_progress(4, 10);
  EXPECT_EQ(wakes, 1);  // the first wake has not been taken
  EXPECT_TRUE(same(channel.take().text, {4, 10}));
  channel.loaded(10);
  EXPECT_EQ(wakes, 2);
  const RunChannel::Taken loaded = channel.take();
  ASSERT_TRUE(loaded.loaded);
  EXPECT_EQ(*loaded.loaded, 10);
  EXPECT_FALSE(channel.take().loaded);
  channel.finish();
  EXPECT_EQ(wakes, 3);
  const RunChannel::Taken last = channel.take();
  EXPECT_TRUE(last.finished);
  EXPECT_FALSE(last.error);
}

// Reports that come by the hundred thousand a frame read the clock a few
// hundred times a frame, not at each report, and still wake every frame;
// when the pace drops to one report a frame, the wake comes within
// kMostUnread (256) reports, and from then on at each frame's report.
int g_reads = 0;
RunChannel::Clock::time_point counted_clock() {
  ++g_reads;
  return g_now;
}

TEST(RunChannelTest, ReadsTheClockLessWhenReportsComeFast) {
  int wakes = 0;
  RunChannel channel([&] { ++wakes; }, &counted_clock);
  g_reads = 0;
  constexpr int kFast = 100000;  // reports a frame
  constexpr std::int32_t kTotal = 1 << 30;
  std::int32_t position = 0;
  for (int frame = 0; frame < 10; ++frame) {
    for (int i = 0; i < kFast; ++i) {
      if (i % 1000 == 0) g_now += RunChannel::kFrame / (kFast / 1000);
      channel.sink().show_progress(++position, kTotal);
    }
    channel.take();
  }
  EXPECT_GE(wakes, 9);
  EXPECT_LE(g_reads, 10 * kFast / 100);  // at each report it would be 1,000,000
  int slow_reports = 0;
  const int wakes_before = wakes;
  while (wakes == wakes_before) {
    g_now += RunChannel::kFrame;
    channel.sink().show_progress(++position, kTotal);
    ASSERT_LE(++slow_reports, 256);
  }
  for (int frame = 0; frame < 3; ++frame) {
    channel.take();
    g_now += RunChannel::kFrame;
    channel.sink().show_progress(++position, kTotal);
  }
  EXPECT_EQ(wakes, wakes_before + 4);
  EXPECT_TRUE(same(channel.take().latest, {position, kTotal}));
}

// The default clock is the monotonic clock read coarsely: never ahead of
// it, and behind it by less than a frame.
TEST(RunChannelTest, CoarseClockFollowsTheMonotonicClock) {
  const auto before = RunChannel::Clock::now();
  const auto coarse = RunChannel::coarse_now();
  const auto after = RunChannel::Clock::now();
  EXPECT_LE(coarse, after);
  EXPECT_GE(coarse, before - RunChannel::kFrame);
}

// A real merge on a thread of its own: the showing side takes until the
// end, sees the count loaded and the last report, and the outcome handed
// over through the finish is whole. Asked to stop at its first wake, the
// same merge ends with RunStopped and leaves no work file.
TEST(RunChannelTest, AMergeOnItsOwnThreadFinishesOrStopsCleanly) {
  testing::TempDir dir;
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  const testing::ScopedTmpdir tmpdir(tmp);
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "user" + std::to_string(i % 150000) + "@x.example\n";
  const std::vector<std::string> lists{dir.write("a.txt", big), dir.write("b.txt", "late@x.example\n")};

  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "finished");
    Wakes wakes;
    RunChannel channel(wakes.wake());
    std::unique_ptr<RunOutcome> outcome;
    SeenSet seen;
    std::thread run([&] {
      std::exception_ptr error;
      try {
        RunOptions options;
        options.threads.workers = 2;
        options.temporaries = Temporaries::kNamed;  // so that a work file left would show
        options.loaded = [&](std::int32_t n) { channel.loaded(n); };
        outcome = run_lists(lists, seen, channel.sink(), channel.pump(), options);
      } catch (...) {
        error = std::current_exception();
      }
      channel.finish(error);
    });
    std::optional<std::int32_t> loaded;
    RunChannel::Taken taken;
    do {
      wakes.wait();
      if (stop) channel.request_stop();
      taken = channel.take();
      if (taken.loaded) loaded = taken.loaded;
    } while (!taken.finished);
    run.join();
    if (stop) {
      ASSERT_TRUE(taken.error);
      EXPECT_THROW(std::rethrow_exception(taken.error), RunStopped);
      EXPECT_EQ(outcome, nullptr);
    } else {
      EXPECT_FALSE(taken.error);
      ASSERT_NE(outcome, nullptr);
      EXPECT_EQ(outcome->lists.unique_count, 150001);
      EXPECT_EQ(outcome->lists.duplicate_count, 50000);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(*loaded, 200001);
      EXPECT_TRUE(same(taken.latest, {200001, 200001}));
    }
    EXPECT_TRUE(dir.names() == std::vector<std::string>({"a.txt", "b.txt", "tmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

}  // namespace
}  // namespace nimbrel
