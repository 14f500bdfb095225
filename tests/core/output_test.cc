// The output layer where the command-line tests cannot reach: a rename that
// fails after the set was opened (an immutable target), descriptors that the
// program opened itself, links that another user planted in a sticky folder,
// new files that have no name before their commit, writing stopped before
// the commit, and lines longer than a write block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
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

// When the second target can no longer take its new file (made immutable
// after the set was opened), the set fails as a whole: the targets are
// checked again before any of them changes, so the first keeps its old file,
// or stays absent, and no temporary is left beside either. (A rename that
// fails after the first is in place, past that check, is made by fault
// injection in the command-line tests.)
TEST(OutputSet, SecondTargetRefusedAtCommitChangesNeither) {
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
        EXPECT_EQ(e.reason(), "cannot write: Operation not permitted");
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

// A symbolic link in a sticky, world-writable folder (/tmp) is followed only
// where the kernel's protected links would follow it: when it belongs to the
// user or to the folder's owner. Another user's link to a file only root may
// write is refused, naming the link, and the file stays as it was; nothing
// is left in the folder.
TEST(OutputSet, LinkOfAnotherUserInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own the link as another user";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    uid_t link_owner;
    uid_t folder_owner;
    bool followed;
  } cases[] = {
      {"link of another user", kNobody, 0, false},
      {"link of the user", 0, 0, true},
      {"link of the folder's owner", kNobody, kNobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string secret = dir.write("root-only.txt", "secret\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string sticky = dir.file("sticky");
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chown(sticky.c_str(), c.folder_owner, c.folder_owner), 0);
    const std::string link = sticky + "/report.txt";
    fs::create_symlink(secret, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const std::vector<std::string> texts = {"a@x.com"};
    try {
      write_lines_to(link, lines(texts), {});
      EXPECT_TRUE(c.followed) << "no error";
    } catch (const Error& e) {
      EXPECT_FALSE(c.followed) << e.what();
      EXPECT_EQ(e.path(), link);
      EXPECT_EQ(e.reason(), "cannot write: refusing to follow the symbolic link " + link +
                                ", which another user owns in a sticky, world-writable folder");
    }
    EXPECT_EQ(read_file(secret), c.followed ? "a@x.com\n" : "secret\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"root-only.txt", "sticky"}));
    std::vector<std::string> in_sticky;
    for (const auto& e : fs::directory_iterator(sticky)) in_sticky.push_back(e.path().filename().string());
    EXPECT_EQ(in_sticky, std::vector<std::string>{"report.txt"});
  }
}

// An output's new file has no name beside its target before the commit
// where the file system allows it, so that no end of the program leaves it
// behind. Where it must have one (nameless files off, as on a file system
// without them), it is made only when its writing begins, not when the set
// is opened before the lists are read.
TEST(OutputSet, NewFileHasNoNameBeforeItsCommit) {
  struct NamesPump final : EventPump {
    explicit NamesPump(const TempDir& dir) : dir(dir) {}
    void pump() override { seen.push_back(dir.names()); }
    const TempDir& dir;
    std::vector<std::vector<std::string>> seen;
  };
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named");
    TempDir dir;
    const std::string u = dir.write("u.txt", "old\n");
    const std::vector<std::string> texts = {"a@x.com", "b@x.com"};
    OutputSet set({OutputTarget::file(u)}, {}, OutputKinds::kAny,
                  nameless ? Temporaries::kNameless : Temporaries::kNamed);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"u.txt"}) << "made when the set was opened";
    NamesPump pump(dir);
    set.write_and_commit({lines(texts)}, pump);
    ASSERT_FALSE(pump.seen.empty());
    for (const auto& names : pump.seen) {
      if (nameless) {
        EXPECT_EQ(names, std::vector<std::string>{"u.txt"});
      } else {
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names.front().rfind(".nimbrel-", 0), 0u) << names.front();
      }
    }
    EXPECT_EQ(read_file(u), "a@x.com\nb@x.com\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"u.txt"});
  }
}

// A pump that throws stops the writing wherever it is called, up to the
// last call before the commit: the target is left as it was (absent when it
// was new), with no temporary beside it, whether the temporary has a name
// or not. This is how a front end stops a save as the program ends.
TEST(OutputSet, WritingStoppedByThePumpNeverCommits) {
  struct StoppingPump final : EventPump {
    int calls = 0;
    int stop_at = 0;  // 0: never
    void pump() override {
      if (++calls == stop_at) throw std::runtime_error("stopped");
    }
  };
  // Three blocks' worth at least, so that the pump runs between blocks.
  const std::vector<std::string> texts = {"a@x.com", std::string(3 << 20, 'x'), "b@x.com"};
  int calls = 0;
  {
    TempDir dir;
    StoppingPump counting;
    write_lines_to(dir.file("out.txt"), lines(texts), {}, OutputKinds::kAny, Temporaries::kNameless, counting);
    calls = counting.calls;
  }
  ASSERT_GE(calls, 3);
  for (const bool existing : {false, true}) {
    for (const Temporaries temporaries : {Temporaries::kNameless, Temporaries::kNamed}) {
      for (int stop_at = 1; stop_at <= calls; ++stop_at) {
        SCOPED_TRACE(std::string(existing ? "over a file" : "new file") +
                     (temporaries == Temporaries::kNamed ? ", named" : ", nameless") + ", stopped at pump " +
                     std::to_string(stop_at));
        TempDir dir;
        if (existing) dir.write("out.txt", "old\n");
        StoppingPump pump;
        pump.stop_at = stop_at;
        EXPECT_THROW(write_lines_to(dir.file("out.txt"), lines(texts), {}, OutputKinds::kAny, temporaries, pump),
                     std::runtime_error);
        EXPECT_EQ(dir.names(), existing ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
        if (existing) EXPECT_EQ(read_file(dir.file("out.txt")), "old\n");
      }
    }
  }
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
