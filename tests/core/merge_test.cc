// The merge work file: what is copied, the progress reports, and the failures.
#include "nimbrel/merge.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/signals.h"
#include "engine_doubles.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::CountingPump;
using testing::entries_of;
using testing::Items;
using testing::RecordingSink;
using testing::Reports;

// The work file as a path that any reader can open: through its
// descriptor, since it may have no name.
std::string opened(const WorkFile& work) { return "/proc/self/fd/" + std::to_string(work.descriptor()); }

// Gives each test a temporary folder of its own. The lists are written beside it and not into it,
// so whatever turns up in tmp_ comes from the merge.
class MergeTest : public ::testing::Test {
 protected:
  MergeTest() : tmp_(dir_.file("tmp")), tmpdir_(tmp_) { std::filesystem::create_directory(tmp_); }

  // Chooses the lists to merge.
  void choose(const std::vector<std::string>& paths) { chosen_ = paths; }

  // Merges the lists last given to choose(). The caller owns the result, and a work file that is
  // not kept in a variable is gone at the end of the statement.
  WorkFile merge(Temporaries temporaries = Temporaries::kNameless) {
    return build_work_file(chosen_, sink_, pump_, {}, nullptr, temporaries);
  }

  // Names in the temporary folder that begin with "nbl".
  std::vector<std::string> work_files_left() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
      const std::string name = e.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      if (name.rfind("nbl", 0) == 0) left.push_back(name);
    }
    return left;
  }

  // The order of these members matters: tmp_ is built from dir_ and tmpdir_ from tmp_. They are
  // destroyed the other way round, so tmpdir_ goes before the folder it points to.
  testing::TempDir dir_;
  std::string tmp_;
  testing::ScopedTmpdir tmpdir_;
  std::vector<std::string> chosen_;
  RecordingSink sink_;
  CountingPump pump_;
};

// The work file is new, readable only by its owner and gone after use.
// Where the file system allows it has no name at all, so that nothing can
// leave it behind; where it has one (nameless files off, as on a file
// system without them) the name begins with "nbl" and goes with the file,
// also when the program ends.
TEST_F(MergeTest, WorkFileIsNewPrivateAndRemovedAfterUse) {
  choose({dir_.write("a.txt", "a@x.com\n"), dir_.write("b.txt", "b@x.com\n")});
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named");
    const Temporaries temporaries = nameless ? Temporaries::kNameless : Temporaries::kNamed;
    {
      WorkFile work = merge(temporaries);
      // A nameless work file still reports a path of this form, although the folder has no such
      // entry.
      EXPECT_EQ(work.path().rfind(tmp_ + "/nbl", 0), 0u) << work.path();
      EXPECT_EQ(work.named(), !nameless);
      EXPECT_EQ(work_files_left().size(), nameless ? 0u : 1u);
      if (!nameless) EXPECT_EQ(tmp_ + "/" + work_files_left().front(), work.path());
      struct stat st {};
      // Asked through the descriptor, since a nameless file has no path to give to stat.
      ASSERT_EQ(::fstat(work.descriptor(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      // The work file starts with a UTF-8 byte order mark. The literal is split because the "a"
      // after it would otherwise be read as part of the hex escape.
      EXPECT_EQ(testing::read_file(opened(work)), "\xEF\xBB\xBF" "a@x.com\nb@x.com\n");
      EXPECT_EQ(entries_of(opened(work)), (Items{"a@x.com", "b@x.com"}));
      work.remove();
      EXPECT_TRUE(work.empty());
    }
    EXPECT_TRUE(work_files_left().empty());
    // Dropped without remove(), and left to the program's ending: gone too.
    { WorkFile dropped = merge(temporaries); }
    EXPECT_TRUE(work_files_left().empty());
    WorkFile kept = merge(temporaries);
    // Stands for the program's ending while kept is still alive, so the file goes before its
    // owner's destructor runs.
    remove_live_files();
    EXPECT_TRUE(work_files_left().empty());
  }
}

// Lists are copied in chunks of up to 4096 bytes, with one report and one pump call for each. The
// list of 4096 bytes takes one chunk and that of 4097 takes two, the second of a single byte,
// which makes three. Each report holds the bytes done and the size of the current list, not of all
// lists together. Empty lists give neither report nor pump call.
TEST_F(MergeTest, ChunksAndReports) {
  const std::string empty = dir_.write("empty.txt", "");
  const std::string exact = dir_.write("4096.txt", std::string(4095, 'a') + "\n");
  const std::string over = dir_.write("4097.txt", std::string(4096, 'b') + "\n");
  choose({empty, exact, over, empty});
  WorkFile work = merge();
  EXPECT_EQ(sink_.reports, (Reports{{4096, 4096}, {4096, 4097}, {4097, 4097}}));
  EXPECT_EQ(pump_.calls, 3);
  // 3 bytes of byte order mark and the two lists; both end in a line end, so nothing is added.
  EXPECT_EQ(testing::read_file(opened(work)).size(), 3u + 4096u + 4097u);
  EXPECT_EQ(entries_of(opened(work)), (Items{std::string(4095, 'a'), std::string(4096, 'b')}));
}

// A list that ends in neither a line end nor a comma gets a line end, so that its last entry
// cannot run into the next list: "a" and "b" must not become "ab". A comma inside an open quote
// separates nothing, so a line end is added there too. The last list is treated in the same way.
TEST_F(MergeTest, WhatIsWrittenBetweenLists) {
  struct Case {
    const char* name;
    std::string first, second, work;
  } cases[] = {
      {"line_end_kept", "a\n", "b\n", "a\nb\n"},
      {"line_end_added", "a", "b", "a\nb\n"},
      {"comma_is_enough", "a,", "b", "a,b\n"},
      {"cr_is_enough", "a\r", "\nb", "a\r\nb\n"},
      {"trailing_blank_gets_line_end", "a ", "b", "a \nb\n"},
      {"open_quote_closed_by_line_end", "\"a,", "b\"", "\"a,\nb\"\n"},
      {"empty_list_adds_nothing", "", "b", "b\n"},
      {"utf8_bom_dropped_from_each", "\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "b", "a\nb\n"},
      {"ctrl_z_ends_a_list", "a\x1A" "junk", "b", "a\nb\n"},
      {"ctrl_z_first_adds_nothing", "\x1A" "junk", "b", "b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir_.write("first.txt", c.first);
    const std::string second = dir_.write("second.txt", c.second);
    choose({first, second});
    WorkFile work = merge();
    // One byte order mark stands at the front, whether or not the lists had their own.
    EXPECT_EQ(testing::read_file(opened(work)), "\xEF\xBB\xBF" + c.work);
    // The merged entries are those of each list alone, in order.
    Items expected = entries_of(first);
    for (auto& e : entries_of(second)) expected.push_back(e);
    EXPECT_EQ(entries_of(opened(work)), expected);
  }
}

// Merging drops no duplicates, neither lists nor entries.
TEST_F(MergeTest, SameListTwiceIsCopiedTwice) {
  const std::string a = dir_.write("a.txt", "x@y.com,z@y.com");
  choose({a, a});
  WorkFile work = merge();
  EXPECT_EQ(entries_of(opened(work)), (Items{"x@y.com", "z@y.com", "x@y.com", "z@y.com"}));
}

TEST_F(MergeTest, UnreadableListFailsNamingItAndLeavesNoWorkFile) {
  const std::string good = dir_.write("good.txt", "a\n");
  const std::string missing = dir_.file("missing.txt");
  // The length is given because the text holds a NUL, at which a plain C string would end.
  const std::string utf16 = dir_.write("utf16.txt", std::string("\xFF\xFE" "a\0", 4));
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"missing", missing}, {"folder", dir_.path()}, {"utf16", utf16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad list comes second, so the error has to name the list at fault and not just the first
    // one.
    choose({good, c.path});
    try {
      merge();
      ADD_FAILURE() << "merge succeeded";
    } catch (const Error& e) {
      EXPECT_EQ(e.path(), c.path);
    }
    EXPECT_TRUE(work_files_left().empty());
  }
  // A missing list is never created by the merge.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(MergeTest, TemporaryFolderProblems) {
  choose({dir_.write("a.txt", "a\n"), dir_.write("b.txt", "b\n")});
  {
    const std::string gone = dir_.file("no-such-folder");
    // Takes the place of the fixture's folder until the end of this block.
    testing::ScopedTmpdir env(gone);
    try {
      merge();
      ADD_FAILURE() << "merge succeeded";
    } catch (const Error& e) {
      EXPECT_EQ(e.path(), gone);
      EXPECT_NE(e.reason().find("No such file"), std::string::npos) << e.reason();
    }
  }
  {
    const std::string file = dir_.write("plain-file", "");
    testing::ScopedTmpdir env(file);
    EXPECT_THROW(merge(), Error);
  }
}

TEST_F(MergeTest, ReadOnlyTemporaryFolder) {
  const std::string ro = dir_.file("ro");
  testing::ScopedTmpfs mount(ro, "size=64k,mode=0777");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The mount is made writable and then turned read-only. That stops root as well, which
  // permission bits would not.
  ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  choose({dir_.write("a.txt", "a\n"), dir_.write("b.txt", "b\n")});
  testing::ScopedTmpdir env(ro);
  try {
    merge();
    ADD_FAILURE() << "merge succeeded";
  } catch (const Error& e) {
    // No work file was made, so the error names the folder, with a slash at its end.
    EXPECT_EQ(e.path(), ro + "/");
    EXPECT_NE(e.reason().find("Read-only"), std::string::npos) << e.reason();
  }
}

TEST_F(MergeTest, FullDiskFailsNamingTheWorkFileAndRemovesIt) {
  const std::string small = dir_.file("small");
  testing::ScopedTmpfs mount(small, "size=16k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // 100001 bytes cannot fit into 16 KiB, so the failure comes while the work file is being written
  // and the error names that file.
  choose({dir_.write("big.txt", std::string(100000, 'a') + "\n"), dir_.write("b.txt", "b\n")});
  testing::ScopedTmpdir env(small);
  try {
    merge();
    ADD_FAILURE() << "merge succeeded on a full disk";
  } catch (const Error& e) {
    EXPECT_EQ(e.path().rfind(small + "/nbl", 0), 0u) << e.path();
    EXPECT_NE(e.reason().find("No space left"), std::string::npos) << e.reason();
  }
  // Looked at while the small file system is still mounted, and for any name at all, not only
  // those beginning with "nbl".
  EXPECT_TRUE(std::filesystem::is_empty(small));
}

}  // namespace
}  // namespace nimbrel
