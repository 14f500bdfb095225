// Inputs found by fuzzing, kept so that the faults they showed stay fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/merge.h"
#include "engine_doubles.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::entries_of;
using testing::Items;

// Merging must give each list's entries, in order, exactly as reading the
// list alone does, even when what a list copies into the work file starts
// with bytes that look like a byte-order mark there.
TEST(Regressions, MergedEntriesMatchEachListReadAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> lists;
    Items entries;
  } cases[] = {
      // Only the first mark is skipped; the second is part of the item.
      {"utf8_bom_twice", {"\xEF\xBB\xBF\xEF\xBB\xBF" "a@x.com\n"}, {"\xEF\xBB\xBF" "a@x.com"}},
      // After a UTF-8 mark, FF FE are ordinary bytes, not a UTF-16 mark.
      {"utf16_mark_after_utf8_bom", {"\xEF\xBB\xBF\xFF\xFE" "a@x.com\n"}, {"\xFF\xFE" "a@x.com"}},
      {"utf8_bom_twice_after_empty_list", {"", "\xEF\xBB\xBF\xEF\xBB\xBF" "b@x.com"}, {"\xEF\xBB\xBF" "b@x.com"}},
      {"utf8_bom_twice_after_ctrl_z_list",
       {"\x1A" "a@x.com", "\xEF\xBB\xBF\xEF\xBB\xBF" "b@x.com"},
       {"\xEF\xBB\xBF" "b@x.com"}},
      {"utf8_bom_twice_after_entries", {"a@x.com", "\xEF\xBB\xBF\xEF\xBB\xBF" "b@x.com"}, {"a@x.com", "\xEF\xBB\xBF" "b@x.com"}},
  };
  testing::TempDir dir;
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  testing::ScopedTmpdir tmpdir(tmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lists;
    Items alone;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      const std::string path = dir.write("list" + std::to_string(i) + ".txt", c.lists[i]);
      lists.push_back(path);
      for (auto& e : entries_of(path)) alone.push_back(e);
    }
    ASSERT_EQ(alone, c.entries);
    WorkFile work = build_work_file(lists, null_progress_sink(), null_event_pump());
    try {
      EXPECT_EQ(entries_of("/proc/self/fd/" + std::to_string(work.descriptor())), c.entries);
    } catch (const Error& e) {
      ADD_FAILURE() << "reading the work file failed: " << e.what();
    }
  }
}

}  // namespace
}  // namespace nimbrel
