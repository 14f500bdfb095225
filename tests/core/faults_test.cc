// Faults met while reading lists and writing the merge work file, beyond the
// missing, folder, UTF-16 and temporary-folder cases of the engine and merge
// tests: a file whose read() fails, a file that reports no size, a named pipe
// that no one writes, and a disk that is full at each kind of write. Each
// ends in an Error naming the file and the system's reason, with nothing
// loaded and no work file left, or in the same entries as reading alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_doubles.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::entries_of;
using testing::Items;

// A kernel attribute that stat() calls an ordinary file and that opens for
// reading, but whose read() fails: write-only attributes fail so even for
// root, whom permission bits do not stop. Empty when this system has none.
std::string unreadable_attribute() {
  for (const char* path : {"/sys/bus/pci/rescan", "/sys/fs/cgroup/memory/memory.force_empty",
                           "/sys/fs/cgroup/blkio/blkio.reset_stats", "/sys/fs/cgroup/devices/devices.allow"}) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char byte;
    const bool fails = ::read(fd, &byte, 1) < 0;
    ::close(fd);
    if (fails) return path;
  }
  return {};
}

class FaultsTest : public ::testing::Test {
 protected:
  FaultsTest() : tmp_(dir_.file("tmp")), tmpdir_(tmp_) { std::filesystem::create_directory(tmp_); }

  // Merges the lists at paths into a work file.
  WorkFile merge(const std::vector<std::string>& paths) {
    return build_work_file(paths, null_progress_sink(), null_event_pump());
  }

  // Names in folder that begin with "nbl".
  static std::vector<std::string> work_files_in(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("nbl", 0) == 0) left.push_back(name);
    }
    return left;
  }

  testing::TempDir dir_;
  std::string tmp_;
  testing::ScopedTmpdir tmpdir_;
};

TEST_F(FaultsTest, ReadErrorStopsScanAndMergeNamingTheFile) {
  const std::string attribute = unreadable_attribute();
  if (attribute.empty()) GTEST_SKIP() << "no kernel attribute here whose read fails";

  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  try {
    load_entries(store, attribute, null_event_pump());
    ADD_FAILURE() << "load succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kIo);
    EXPECT_EQ(e.path(), attribute);
    EXPECT_EQ(e.reason().rfind("cannot read: ", 0), 0u) << e.reason();
  }
  EXPECT_EQ(store.entries.upper_bound(), 0);

  // In a merge, after a list that copies well.
  try {
    merge({dir_.write("good.txt", "a@x.com\n"), attribute});
    ADD_FAILURE() << "merge succeeded: the unreadable list was taken as empty";
  } catch (const Error& e) {
    EXPECT_EQ(e.path(), attribute);
    EXPECT_EQ(e.reason().rfind("cannot read: ", 0), 0u) << e.reason();
  }
  EXPECT_TRUE(work_files_in(tmp_).empty());
}

// Files of the kernel, and of some network and user-space file systems,
// report a size of 0 whatever they hold. Reading such a list alone gives
// its entries; a merge must give the same ones.
TEST_F(FaultsTest, MergeCopiesAListThatReportsNoSize) {
  const std::string path = "/proc/version";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size != 0) GTEST_SKIP() << path << " is missing or reports a size";
  const Items alone = entries_of(path);
  ASSERT_FALSE(alone.empty());

  const std::string before = dir_.write("before.txt", "first@x.com");
  WorkFile work = merge({before, path});
  Items expected = {"first@x.com"};
  expected.insert(expected.end(), alone.begin(), alone.end());
  EXPECT_EQ(entries_of("/proc/self/fd/" + std::to_string(work.descriptor())), expected);
}

// A named pipe put where a list was: opening it for reading waits for a
// writer that never comes, so the run would hang. It must be refused as not
// an ordinary file instead. Each call runs in a child process that an
// alarm ends if it waits (a hang guard, not a measurement); the child's
// files stay inside this test's folder, which TMPDIR names.
TEST_F(FaultsTest, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fifo = dir_.file("list.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = dir_.write("good.txt", "a@x.com\n");

  auto refused = [&](auto&& call) {
    ::alarm(10);
    try {
      call();
    } catch (const Error& e) {
      if (e.path() == fifo && e.reason() == "is not an ordinary file") std::_Exit(0);
      std::_Exit(2);
    }
    std::_Exit(3);
  };
  EXPECT_EXIT(refused([&] {
                RunLists store;
                SeenSet seen;
                reset_run(store, seen);
                load_entries(store, fifo, null_event_pump());
              }),
              ::testing::ExitedWithCode(0), "")
      << "scan";
  EXPECT_EXIT(refused([&] { merge({good, fifo}); }), ::testing::ExitedWithCode(0), "") << "merge";
}

// A full disk at each kind of write of the work file: its creation, its
// own byte-order mark, and the line end put after a list that lacks one.
// (A disk that fills while a list is copied is in the merge tests.)
TEST_F(FaultsTest, FullDiskAtEachWriteOfTheWorkFile) {
  struct Case {
    const char* name;
    const char* options;
    std::size_t filler;      // bytes taken before the merge
    std::size_t list_bytes;  // of the one list, which has no line end
    bool names_folder;       // the folder rather than the work file
  } cases[] = {
      {"no_inode_for_the_work_file", "size=16k,nr_inodes=1", 0, 1, true},
      {"no_room_for_the_mark", "size=16k", 16384, 1, false},
      // 3 bytes of mark and 16381 of list fill the 16 KiB exactly.
      {"no_room_for_the_line_end", "size=16k", 0, 16381, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string small = dir_.file(std::string("small-") + c.name);
    testing::ScopedTmpfs tmpfs(small, c.options);
    if (!tmpfs.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string filler = small + "/filler";
    if (c.filler > 0) {
      std::FILE* out = std::fopen(filler.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(std::string(c.filler, 'f').data(), 1, c.filler, out), c.filler);
      ASSERT_EQ(std::fclose(out), 0);
    }
    const std::string list = dir_.write("list.txt", std::string(c.list_bytes, 'a'));
    testing::ScopedTmpdir env(small);
    try {
      merge({list});
      ADD_FAILURE() << "merge succeeded on a full disk";
    } catch (const Error& e) {
      if (c.names_folder) {
        EXPECT_EQ(e.path(), small + "/");
      } else {
        EXPECT_EQ(e.path().rfind(small + "/nbl", 0), 0u) << e.path();
      }
      EXPECT_NE(e.reason().find("No space left on device"), std::string::npos) << e.reason();
    }
    EXPECT_TRUE(work_files_in(small).empty());
    if (c.filler > 0) {
      EXPECT_EQ(std::filesystem::file_size(filler), c.filler);
    }
  }
}

}  // namespace
}  // namespace nimbrel
