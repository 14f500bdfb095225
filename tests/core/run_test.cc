// run_lists: one run from the lists chosen to the outcome, the files its
// failures name, and the faults a run meets while it reads: a work file
// swapped by name, a sparse list of any size, a list that changes while it
// is read, a work file that cannot be removed, and threads that cannot be
// started; and the options of a run reaching each of its steps.
#include "nimbrel/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine_doubles.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::Items;
using testing::items_of;
using testing::RecordingSink;

// A pump that runs `action` once, at its first call that `when` accepts.
class ActingPump : public EventPump {
 public:
  ActingPump(std::function<bool()> when, std::function<void()> action)
      : when_(std::move(when)), action_(std::move(action)) {}
  void pump() override {
    ++calls;
    if (!done && when_()) {
      done = true;
      action_();
    }
  }
  int calls = 0;
  bool done = false;

 private:
  std::function<bool()> when_;
  std::function<void()> action_;
};

class RunTest : public ::testing::Test {
 protected:
  RunTest() : tmp_(dir_.file("tmp")), tmpdir_(tmp_) { std::filesystem::create_directory(tmp_); }

  // Names in the temporary folder that begin with "nbl".
  std::vector<std::string> work_files_left() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("nbl", 0) == 0) left.push_back(name);
    }
    return left;
  }

  // The path of the work file while one exists, else empty.
  std::string work_file() const {
    const auto left = work_files_left();
    return left.empty() ? std::string() : tmp_ + "/" + left.front();
  }

  testing::TempDir dir_;
  std::string tmp_;
  testing::ScopedTmpdir tmpdir_;
  SeenSet seen_;
  RecordingSink sink_;
};

TEST_F(RunTest, ScanAndMergeGiveTheOutcomeAndLeaveNoWorkFile) {
  const std::string a = dir_.write("a.txt", "Ann@x.com\nbob@x.com\nANN@X.COM\n");
  const std::string b = dir_.write("b.txt", "bob@x.com,cy@x.com");
  struct Case {
    const char* name;
    std::vector<std::string> lists;
    Items unique, duplicates;
  } cases[] = {
      {"scan", {a}, {"ann@x.com", "bob@x.com"}, {"ann@x.com"}},
      {"merge", {a, b}, {"ann@x.com", "bob@x.com", "cy@x.com"}, {"ann@x.com", "bob@x.com"}},
      {"the same list twice", {b, b}, {"bob@x.com", "cy@x.com"}, {"bob@x.com", "cy@x.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t loaded = -1;
    testing::CountingPump pump;
    const auto outcome = run_lists(c.lists, seen_, sink_, pump, {.loaded = [&](std::int32_t n) { loaded = n; }});
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(items_of(outcome->lists.unique_addresses), c.unique);
    EXPECT_EQ(items_of(outcome->lists.duplicate_addresses), c.duplicates);
    EXPECT_EQ(outcome->lists.unique_count, static_cast<std::int32_t>(c.unique.size()));
    EXPECT_EQ(outcome->lists.duplicate_count, static_cast<std::int32_t>(c.duplicates.size()));
    EXPECT_EQ(loaded, outcome->lists.entries.upper_bound());
    EXPECT_EQ(outcome->inputs, c.lists);
    EXPECT_TRUE(outcome->warnings.empty());
    EXPECT_TRUE(work_files_left().empty());
  }
}

// Each run owns fresh lists: an outcome handed over stays as it was while
// later runs go, finish or fail.
TEST_F(RunTest, AnOutcomeIsUntouchedByLaterRuns) {
  const std::string a = dir_.write("a.txt", "a@x.com\nb@x.com\na@x.com\n");
  const auto first = run_lists({a}, seen_, sink_, null_event_pump());
  const auto second = run_lists({dir_.write("c.txt", "c@x.com\n")}, seen_, sink_, null_event_pump());
  EXPECT_THROW(run_lists({dir_.file("missing.txt")}, seen_, sink_, null_event_pump()), RunError);
  EXPECT_EQ(items_of(first->lists.unique_addresses), (Items{"a@x.com", "b@x.com"}));
  EXPECT_EQ(items_of(first->lists.duplicate_addresses), (Items{"a@x.com"}));
  EXPECT_EQ(items_of(second->lists.unique_addresses), (Items{"c@x.com"}));
}

// A run that cannot finish names the files it concerns: the failing file
// itself, or, for memory and counts, the lists the user chose, never the
// work file of a merge.
TEST_F(RunTest, FailuresNameTheFilesConcerned) {
  const std::string a = dir_.write("a.txt", "a@x.com\nb@x.com\n");
  const std::string b = dir_.write("b.txt", "c@x.com\n");
  const std::string missing = dir_.file("missing.txt");
  struct Case {
    const char* name;
    std::vector<std::string> lists;
    std::int32_t max_count;
    bool memory_runs_out;  // the pump throws bad_alloc at its first call
    ErrorKind kind;
    std::vector<std::string> paths;
    const char* reason_part;
  } cases[] = {
      {"scan: missing list", {missing}, kMaxCount, false, ErrorKind::kIo, {missing}, "No such file"},
      {"merge: missing second list", {a, missing}, kMaxCount, false, ErrorKind::kIo, {missing}, "No such file"},
      {"scan: count overflow", {a}, 1, false, ErrorKind::kOverflow, {a}, "more than 1 addresses"},
      {"merge: count overflow", {a, b}, 2, false, ErrorKind::kOverflow, {a, b}, "more than 2 addresses"},
      {"scan: out of memory", {a}, kMaxCount, true, ErrorKind::kMemory, {a}, "not enough memory for this list"},
      {"merge: out of memory", {a, b}, kMaxCount, true, ErrorKind::kMemory, {a, b},
       "not enough memory for these lists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    ActingPump pump([&] { return c.memory_runs_out; }, [] { throw std::bad_alloc(); });
    try {
      run_lists(c.lists, seen_, sink_, pump, {.max_count = c.max_count, .loaded = [&](std::int32_t) { loaded = true; }});
      ADD_FAILURE() << "the run finished";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.paths(), c.paths);
      EXPECT_NE(e.reason().find(c.reason_part), std::string::npos) << e.reason();
      std::string joined = c.paths.front();
      for (std::size_t i = 1; i < c.paths.size(); ++i) joined += ", " + c.paths[i];
      EXPECT_EQ(std::string(e.what()), joined + ": " + e.reason());
    }
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(work_files_left().empty());
  }
}

// A run whose work file has a name, as on a file system without nameless
// files.
RunOptions named_work_file() {
  RunOptions options;
  options.temporaries = Temporaries::kNamed;
  return options;
}

// The work file is read back through the descriptor that created it. Where
// it has a name, a file put in its place by name (as another user could in a
// temporary folder without the sticky bit) is never read, and is not this
// run's to remove.
TEST_F(RunTest, AWorkFileSwappedByNameIsNeverRead) {
  const std::string a = dir_.write("a.txt", "a@x.com\n");
  const std::string b = dir_.write("b.txt", "b@x.com\n");
  const std::string foreign = dir_.write("foreign.txt", "intruder@evil.example\n");
  std::string swapped;
  ActingPump pump([&] { return !work_file().empty(); },
                  [&] {
                    swapped = work_file();
                    ASSERT_EQ(std::rename(foreign.c_str(), swapped.c_str()), 0);
                  });
  const auto outcome = run_lists({a, b}, seen_, sink_, pump, named_work_file());
  ASSERT_TRUE(pump.done);
  EXPECT_EQ(items_of(outcome->lists.unique_addresses), (Items{"a@x.com", "b@x.com"}));
  EXPECT_TRUE(outcome->warnings.empty());
  EXPECT_EQ(testing::read_file(swapped), "intruder@evil.example\n");
}

// A list that changes size or modification time while it is read stops the
// run naming it: what was read may be part old, part new, or cut short.
TEST_F(RunTest, AListThatChangesWhileReadStopsTheRun) {
  struct Case {
    const char* name;
    bool merge;
    const char* change;
  } cases[] = {
      {"scan: grows", false, "grow"},    {"scan: shrinks", false, "shrink"},
      {"scan: rewritten", false, "touch"}, {"merge: grows", true, "grow"},
      {"merge: shrinks", true, "shrink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += "user" + std::to_string(i) + "@x.com\n";
    const std::string list = dir_.write("list.txt", bytes);
    const std::string other = dir_.write("other.txt", "o@x.com\n");
    const std::string change = c.change;
    ActingPump pump([] { return true; },
                    [&] {
                      if (change == "grow") {
                        std::FILE* out = std::fopen(list.c_str(), "ab");
                        ASSERT_NE(out, nullptr);
                        std::fputs("late@x.com\n", out);
                        std::fclose(out);
                      } else if (change == "shrink") {
                        ASSERT_EQ(::truncate(list.c_str(), 100), 0);
                      } else {
                        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                        ASSERT_EQ(::utimensat(AT_FDCWD, list.c_str(), times, 0), 0);
                      }
                    });
    const std::vector<std::string> lists = c.merge ? std::vector<std::string>{list, other} : std::vector{list};
    try {
      run_lists(lists, seen_, sink_, pump);
      ADD_FAILURE() << "the run finished";
    } catch (const RunError& e) {
      EXPECT_EQ(e.paths(), std::vector<std::string>{list});
      EXPECT_EQ(e.reason(), "changed while it was read");
    }
    EXPECT_TRUE(pump.done);
    EXPECT_TRUE(work_files_left().empty());
  }
}

// A list of 100 GB that is all hole after one address and a Ctrl-Z is read
// for what it holds, scanned and merged, with memory limited to far less
// than its size. Runs in a child whose address space is limited; an alarm
// ends it should the copy read the whole hole (a hang guard).
TEST_F(RunTest, ASparseListEndingAtCtrlZCostsWhatItHolds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string sparse = dir_.write("sparse.txt", "Sparse@X.com\r\n\x1A");
  if (::truncate(sparse.c_str(), std::int64_t{100} << 30) != 0) GTEST_SKIP() << "no sparse file of 100 GB here";
  const std::string other = dir_.write("other.txt", "sparse@x.com\n");
  auto run_in_limit = [&](const std::vector<std::string>& lists, Items duplicates) {
    ::alarm(60);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // AddressSanitizer and ThreadSanitizer map terabytes of shadow memory,
    // so only a plain build can be held to an address-space limit; there a
    // reservation of 100 GB still fails.
    const rlimit limit{std::uint64_t{768} << 20, std::uint64_t{768} << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
#endif
    try {
      SeenSet seen;
      const auto outcome = run_lists(lists, seen, null_progress_sink(), null_event_pump());
      std::vector<std::string> got;
      for (std::int32_t i = 0; i < outcome->lists.duplicate_count; ++i) {
        got.emplace_back(outcome->lists.duplicate_addresses.read(i));
      }
      std::_Exit(outcome->lists.unique_count == 1 && got == duplicates ? 0 : 2);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::_Exit(3);
    }
  };
  EXPECT_EXIT(run_in_limit({sparse}, {}), ::testing::ExitedWithCode(0), "") << "scan";
  EXPECT_EXIT(run_in_limit({sparse, other}, {"sparse@x.com"}), ::testing::ExitedWithCode(0), "") << "merge";
}

// A work file that cannot be removed once the merge has finished leaves the
// outcome standing, with a warning naming it and the reason; it is emptied
// so that no copy of the lists stays. The temporary folder turns read-only
// (a read-only bind mount over it) while the lists are copied.
// (A file without a name needs no removal: the work file here has one.)
TEST_F(RunTest, AWorkFileThatCannotBeRemovedLeavesTheOutcomeWithAWarning) {
  const std::string a = dir_.write("a.txt", "a@x.com\nb@x.com\n");
  const std::string b = dir_.write("b.txt", "a@x.com\n");
  bool mounted = false;
  std::string work;
  ActingPump pump([&] { return !work_file().empty(); },
                  [&] {
                    work = work_file();
                    mounted = ::mount(tmp_.c_str(), tmp_.c_str(), nullptr, MS_BIND, nullptr) == 0;
                    if (mounted &&
                        ::mount(nullptr, tmp_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                      ::umount(tmp_.c_str());
                      mounted = false;
                    }
                  });
  const auto outcome = run_lists({a, b}, seen_, sink_, pump, named_work_file());
  if (!mounted) GTEST_SKIP() << "cannot make the temporary folder read-only here";
  ASSERT_EQ(::umount(tmp_.c_str()), 0);
  EXPECT_EQ(items_of(outcome->lists.unique_addresses), (Items{"a@x.com", "b@x.com"}));
  EXPECT_EQ(items_of(outcome->lists.duplicate_addresses), (Items{"a@x.com"}));
  ASSERT_EQ(outcome->warnings.size(), 1u);
  EXPECT_EQ(outcome->warnings.front().path(), work);
  EXPECT_EQ(outcome->warnings.front().reason(), "cannot remove: Read-only file system");
  EXPECT_EQ(testing::read_file(work), "");
  std::filesystem::remove(work);
}

// A starter that counts the threads asked of it and starts only the first
// `allowed` of them; the others fail as the system fails when it has no
// thread to give (EAGAIN, as under `ulimit -u`).
class LimitedStarter {
 public:
  explicit LimitedStarter(int allowed) : allowed_(allowed) {}
  ThreadOptions options(unsigned workers) {
    return {.workers = workers, .start = [this](std::function<void()> body) {
              ++asked;
              if (asked > allowed_) throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
              return std::thread(std::move(body));
            }};
  }
  int asked = 0;

 private:
  int allowed_;
};

// A thread that cannot be started means fewer threads, never a failed run:
// with no helper to be had, or only some, a run gives what it gives on one
// thread, reports and passes included, on the caller's thread.
TEST_F(RunTest, AThreadThatCannotStartGivesTheOneThreadOutcome) {
  std::string bytes;
  for (int k = 0; k < 120000; ++k) bytes += "U" + std::to_string(k * 7919 % 50021) + "@x.org\n";
  const std::string a = dir_.write("a.txt", bytes);
  const std::string b = dir_.write("b.txt", bytes.substr(0, bytes.size() / 3));
  for (const std::vector<std::string>& lists : {std::vector<std::string>{a}, std::vector<std::string>{a, b}}) {
    RecordingSink one_sink;
    SeenSet one_seen;
    const auto one = run_lists(lists, one_seen, one_sink, null_event_pump(), {.threads = {.workers = 1}});
    for (const int allowed : {0, 1}) {
      SCOPED_TRACE(std::to_string(lists.size()) + " lists, " + std::to_string(allowed) + " helper may start");
      LimitedStarter starter(allowed);
      RecordingSink sink;
      const auto outcome = run_lists(lists, seen_, sink, null_event_pump(), {.threads = starter.options(4)});
      EXPECT_GT(starter.asked, allowed) << "no thread was refused";
      EXPECT_EQ(items_of(outcome->lists.entries), items_of(one->lists.entries));
      EXPECT_EQ(items_of(outcome->lists.unique_addresses), items_of(one->lists.unique_addresses));
      EXPECT_EQ(items_of(outcome->lists.duplicate_addresses), items_of(one->lists.duplicate_addresses));
      EXPECT_TRUE(sink.reports == one_sink.reports) << sink.reports.size() << " reports";
      EXPECT_TRUE(work_files_left().empty());
    }
  }
}

// Each option of a run reaches every step that uses it: the reading picks
// the reader; the sources reach the loader, the merge's copy and the
// addresses-only reader alike ("-" is a bound descriptor, or a missing
// file); the threads reach loading (classic) and classification, each
// asking the starter for its helpers; the count limit and the loaded handler
// reach the run whatever the rest.
TEST_F(RunTest, TheOptionsReachEveryStep) {
  const std::string a = dir_.write("a.txt", "\"Ann\" <Ann@x.com>\nbob@x.com\n");
  const std::string piped = dir_.write("piped.txt", "ann@x.com\nCy <cy@x.com>\n");
  struct Case {
    const char* name;
    Reading reading;
    unsigned workers;
    bool bound;  // "-" is read from a descriptor open on piped.txt
    std::vector<std::string> lists;
    Items unique;           // empty with error_path set
    int helpers_asked;      // of the starter: the loader's one (classic) and classification's workers - 1
    std::string error_path;
  };
  const std::vector<Case> cases = {
      {"classic scan, 1 thread", Reading::kClassic, 1, false, {a}, {"ann", "bob@x.com"}, 0, ""},
      {"classic scan, 3 threads", Reading::kClassic, 3, false, {a}, {"ann", "bob@x.com"}, 1 + 2, ""},
      {"classic scan of -, bound", Reading::kClassic, 3, true, {"-"}, {"ann@x.com", "cy <cy@x.com>"}, 1 + 2, ""},
      {"classic scan of -, files only", Reading::kClassic, 1, false, {"-"}, {}, 0, "-"},
      {"classic merge with -, bound, 1 thread", Reading::kClassic, 1, true, {a, "-"},
       {"ann", "bob@x.com", "ann@x.com", "cy <cy@x.com>"}, 0, ""},
      {"classic merge with -, bound, 2 threads", Reading::kClassic, 2, true, {a, "-"},
       {"ann", "bob@x.com", "ann@x.com", "cy <cy@x.com>"}, 1 + 1, ""},
      {"classic merge with -, files only", Reading::kClassic, 2, false, {a, "-"}, {}, 0, "-"},
      {"addresses scan, 1 thread", Reading::kAddresses, 1, false, {a}, {"ann@x.com", "bob@x.com"}, 0, ""},
      {"addresses scan, 3 threads", Reading::kAddresses, 3, false, {a}, {"ann@x.com", "bob@x.com"}, 2, ""},
      {"addresses merge with -, bound, 2 threads", Reading::kAddresses, 2, true, {a, "-"},
       {"ann@x.com", "bob@x.com", "cy@x.com"}, 1, ""},
      {"addresses scan of -, files only", Reading::kAddresses, 1, false, {"-"}, {}, 0, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(piped.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    LimitedStarter starter(100);
    RunOptions options{.reading = {c.reading, {}, 0}, .threads = starter.options(c.workers)};
    if (c.bound) options.sources = {.streams = true, .descriptor_name = "-", .descriptor = fd, .descriptor_label = "standard input"};
    std::int32_t loaded = -1;
    options.loaded = [&](std::int32_t n) { loaded = n; };
    try {
      const auto outcome = run_lists(c.lists, seen_, sink_, null_event_pump(), options);
      EXPECT_TRUE(c.error_path.empty()) << "the run finished";
      EXPECT_EQ(items_of(outcome->lists.unique_addresses), c.unique);
      EXPECT_EQ(loaded, outcome->lists.entries.upper_bound());
      EXPECT_EQ(starter.asked, c.helpers_asked);
      // The same run, its lists limited to fewer entries than it holds.
      options.max_count = outcome->lists.entries.upper_bound() - 1;
      ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
      EXPECT_THROW(run_lists(c.lists, seen_, sink_, null_event_pump(), options), RunError);
    } catch (const RunError& e) {
      EXPECT_EQ(e.path(), c.error_path);
      EXPECT_EQ(e.kind(), ErrorKind::kIo);
      EXPECT_EQ(loaded, -1);
    }
    ::close(fd);
    EXPECT_TRUE(work_files_left().empty());
  }
}

}  // namespace
}  // namespace nimbrel
