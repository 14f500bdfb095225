// The output layer where the command-line tests cannot reach: a rename that
// fails after the set was opened (an immutable target), descriptors that the
// program opened itself, and lines longer than a write block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel/error.h"
#include "nimbrel/output.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

Lines lines(const std::vector<std::string>& texts) {
  return Lines{static_cast<std::int64_t>(texts.size()), [&texts](std::int64_t i) { return std::string_view(texts[i]); }};
}

// Returns true iff the immutable flag could be set (or cleared) on path.
bool set_immutable(const std::string& path, bool on) {
  const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// When the second target cannot take its new file, the first, already in
// place, is put back: the old file where there was one, no file where there
// was none, and no temporary left beside either.
TEST(OutputSet, SecondTargetFailingPutsTheFirstBack) {
  struct Case {
    const char* name;
    std::optional<std::string> first_before;  // absent: no file
  } cases[] = {
      {"first replaces a file", std::string("old first\n")},
      {"first is a new file", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string first = dir.file("first.txt");
    const std::string second = dir.write("second.txt", "old second\n");
    if (c.first_before) dir.write("first.txt", *c.first_before);
    const std::vector<std::string> one = {"a@x.com"};
    const std::vector<std::string> two = {"b@x.com", "c@x.com"};
    {
      OutputSet set({OutputTarget::file(first), OutputTarget::file(second)}, {});
      if (!set_immutable(second, true)) GTEST_SKIP() << "this file system cannot make a file immutable";
      try {
        set.write_and_commit({lines(one), lines(two)}, null_event_pump());
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kIo);
        EXPECT_EQ(e.path(), second);
        EXPECT_EQ(e.reason(), "cannot replace: Operation not permitted");
      }
      set_immutable(second, false);
    }
    EXPECT_EQ(read_file(second), "old second\n");
    if (c.first_before) {
      EXPECT_EQ(read_file(first), *c.first_before);
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"first.txt", "second.txt"}));
    } else {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"second.txt"});
    }
  }
}

// /dev/fd/N and its other spellings mean the descriptors the program was
// started with; one it opened itself is refused, and the file behind it is
// left alone.
TEST(OutputSet, DescriptorsTheProgramOpenedItselfAreRefused) {
  TempDir dir;
  const std::string file = dir.write("own.txt", "untouched\n");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 3);
  const std::string n = std::to_string(fd);
  for (const std::string& target : {"/dev/fd/" + n, "/proc/self/fd/" + n, "/proc/thread-self/fd/" + n,
                                    "/dev/fd/../fd/" + n}) {
    SCOPED_TRACE(target);
    try {
      OutputSet set({OutputTarget::file(target)}, {});
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.path(), target);
      EXPECT_EQ(e.reason(), "cannot write: descriptor " + n + " was not opened by the caller");
    }
  }
  ::close(fd);
  EXPECT_EQ(read_file(file), "untouched\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"own.txt"});
}

// A line longer than a write block goes out whole, between its neighbours.
TEST(OutputSet, LineLongerThanAWriteBlockIsWrittenWhole) {
  TempDir dir;
  const std::vector<std::string> texts = {"a@x.com", std::string(3 << 20, 'x'), "b@x.com"};
  write_lines_to(dir.file("out.txt"), lines(texts), {});
  EXPECT_EQ(read_file(dir.file("out.txt")), "a@x.com\n" + texts[1] + "\nb@x.com\n");
}

}  // namespace
}  // namespace nimbrel
