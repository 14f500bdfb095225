// End-to-end tests of nimbrel-dedupe: the built program is run as a user
// would run it, and its exit status, standard output, standard error and
// files are checked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nimbrel::testing::read_file;
using nimbrel::testing::ScopedTmpdir;
using nimbrel::testing::TempDir;
using Args = std::vector<std::string>;

struct Result {
  int status = -1;  // exit status; 128 + signal number when killed by one
  std::string out;
  std::string err;
};

// What the program's standard output is connected to.
enum class Stdout { kCaptured, kClosedPipe, kFullDevice };

// A list with mixed case, CR LF and LF line ends, a blank line, leading and
// trailing blanks, a quoted item holding a comma (text after its closing quote
// is dropped), and non-ASCII letters, which are not folded.
constexpr const char* kList =
    "Anna@Example.com\r\n"
    "  bob@example.org,CAROL@example.net\r\n"
    "\r\n"
    "\"d, e@example.com\"  trailing\n"
    "anna@example.com\n"
    "\tBOB@EXAMPLE.ORG  \n"
    "zo\xC3\xAB@example.com,Anna@example.COM,ZO\xC3\x8B@example.com";
constexpr const char* kUnique =
    "anna@example.com\n"
    "bob@example.org\n"
    "carol@example.net\n"
    "d, e@example.com\n"
    "zo\xC3\xAB@example.com\n"
    "zo\xC3\x8B@example.com\n";
constexpr const char* kDuplicates =
    "anna@example.com\n"
    "bob@example.org\n"
    "anna@example.com\n";
constexpr const char* kTotals = "read 9, unique 6, duplicates 3\n";

class CliTest : public ::testing::Test {
 protected:
  // Runs nimbrel-dedupe with args, standard input from /dev/null.
  Result run(const Args& args, Stdout stdout_to = Stdout::kCaptured) {
    Args argv{NIMBREL_DEDUPE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, stdout_to);
  }

  // Runs `script` with bash in the folder of the lists, where "$D" is
  // nimbrel-dedupe; standard input from /dev/null unless the script says
  // otherwise, as from an interactive shell.
  Result run_bash(const std::string& script) {
    return spawn({"/bin/bash", "-c", "set -o pipefail; cd \"$1\" || exit 99; D=$2; " + script, "bash",
                  dir_.path(), NIMBREL_DEDUPE_PATH});
  }

  Result spawn(const Args& command, Stdout stdout_to = Stdout::kCaptured) {
    const std::string out_path = capture_.file("stdout");
    const std::string err_path = capture_.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipe_fds[2] = {-1, -1};
    switch (stdout_to) {
      case Stdout::kCaptured:
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
      case Stdout::kClosedPipe:
        EXPECT_EQ(::pipe(pipe_fds), 0);
        ::close(pipe_fds[0]);  // nobody will ever read
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        break;
      case Stdout::kFullDevice:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Start the program with the default reaction to SIGPIPE, as from a shell.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_text = command;
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv_text.front().c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    Result result;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv_text.front();
      return result;
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdout_to == Stdout::kCaptured) result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
  }

  std::string list(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }
  std::string path(const std::string& name) const { return dir_.file(name); }

  // Fails unless the test folder holds exactly `names` (no temporary left
  // behind) and no merge work file is left in TMPDIR.
  void expect_only(std::vector<std::string> names) const {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir_.names(), names);
    EXPECT_TRUE(work_.names().empty()) << "work file left in TMPDIR";
  }

  TempDir dir_;      // lists and outputs
  TempDir work_;     // TMPDIR of the program
  TempDir capture_;  // standard output and error of the program
  ScopedTmpdir tmpdir_{work_.path()};
};

TEST_F(CliTest, ScanWritesEveryAddressOnceWhereverTheUniqueOutputIsDirected) {
  const std::string l = list("list.txt", kList);
  const std::string dash = list("-dash.txt", kList);
  const std::string u = path("u.txt");
  struct Case {
    Args args;
    bool to_file;
  };
  const std::vector<Case> cases = {
      {{l}, false},
      {{"-o", u, l}, true},
      {{l, "-o", u}, true},
      {{"-o" + u, l}, true},
      {{"--unique", u, l}, true},
      {{"--unique=" + u, l}, true},
      {{"--uni", u, l}, true},
      {{l, "--u=" + u}, true},
      {{"-o", u, "--", dash}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove(u);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kTotals);
    EXPECT_EQ(c.to_file ? read_file(u) : r.out, kUnique);
    if (c.to_file) {
      EXPECT_EQ(r.out, "");
    }
  }
  expect_only({"-dash.txt", "list.txt", "u.txt"});
}

TEST_F(CliTest, DuplicatesFileHoldsEveryRepeatInTheOrderMet) {
  const std::string l = list("list.txt", kList);
  const Result r = run({"--duplicates", path("d.txt"), l, "-o", path("u.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kTotals);
  EXPECT_EQ(read_file(path("u.txt")), kUnique);
  EXPECT_EQ(read_file(path("d.txt")), kDuplicates);
  expect_only({"d.txt", "list.txt", "u.txt"});
}

TEST_F(CliTest, ListWithoutAddressesGivesEmptyOutputFiles) {
  const std::string l = list("blank.txt", "\n  \r\n,,\"\"\n");
  const Result r = run({l, "-o", path("u.txt"), "--duplicates", path("d.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "read 0, unique 0, duplicates 0\n");
  EXPECT_EQ(read_file(path("u.txt")), "");
  EXPECT_EQ(read_file(path("d.txt")), "");
}

TEST_F(CliTest, MergeReadsTheListsOneAfterAnotherAsOneList) {
  // The first list does not end with a line end: its last item must not run
  // into the first item of the second.
  const std::string a = list("a.txt", "x@a.com\nY@b.com");
  const std::string b = list("b.txt", "z@c.com\ny@B.com\nX@A.COM\n");
  const Result r = run({a, b, "--duplicates", path("d.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x@a.com\ny@b.com\nz@c.com\n");
  EXPECT_EQ(read_file(path("d.txt")), "y@b.com\nx@a.com\n");
  EXPECT_EQ(r.err, "read 5, unique 3, duplicates 2\n");
  expect_only({"a.txt", "b.txt", "d.txt"});

  // A list given twice: the second copy is all repeats.
  const Result twice = run({a, a});
  EXPECT_EQ(twice.status, 0);
  EXPECT_EQ(twice.out, "x@a.com\ny@b.com\n");
  EXPECT_EQ(twice.err, "read 4, unique 2, duplicates 2\n");
}

TEST_F(CliTest, SampleListGivesItsKnownTotals) {
  const Result r = run({NIMBREL_SAMPLE_LIST});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "read 31, unique 23, duplicates 8\n");
  EXPECT_NE(r.out.find("smith,jon@example.net\n"), std::string::npos);
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const std::string l = list("list.txt", kList);
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{l, "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: nimbrel-dedupe [OPTION]... LIST...\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--duplicates=FILE"), std::string::npos);
    EXPECT_NE(r.out.find("-q, --quiet"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "nimbrel-dedupe " NIMBREL_VERSION "\n");
}

TEST_F(CliTest, UsageErrorsExitTwoAndWriteNothing) {
  const std::string l = list("list.txt", kList);
  const std::string u = path("u.txt");
  const std::vector<Args> cases = {
      {},
      {"-o", u},
      {"--", "-o", u, ""},
      {"--bogus", l},
      {"-x", l},
      {"--unique-addresses", u, l},
      {l, "-o"},
      {l, "--duplicates"},
      {l, "--unique="},
      {l, "-o", u, "-o", path("v.txt")},
      {l, "-o", u, "--duplicates", u},
      {l, "-o", u, "--duplicates", dir_.path() + "/./u.txt"},
      {l, "--quiet=yes"},
      {l, "--version=2"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nimbrel-dedupe: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage: nimbrel-dedupe [OPTION]... LIST...\n"), std::string::npos) << r.err;
  }
  expect_only({"list.txt"});
}

TEST_F(CliTest, UsageErrorsSayWhatIsWrong) {
  const std::string l = list("list.txt", kList);
  struct Case {
    Args args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus=1", l}, "unknown option '--bogus'"},
      {{"-qx", l}, "unknown option '-x'"},
      {{l, "--quiet=yes"}, "option '--quiet' takes no value"},
      {{l, "--dup"}, "option '--duplicates' needs a file name"},
      {{l, "-o", "a", "--uniq=b"}, "option '-o/--unique' given twice"},
      {{"--"}, "no list given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "nimbrel-dedupe: " + c.message);
  }
}

TEST_F(CliTest, UnreadableListExitsOneNamingItAndLeavesEveryOutputAsItWas) {
  const std::string l = list("list.txt", kList);
  const std::string old_unique = list("u.txt", "kept as it was\n");
  const std::string missing = path("missing.txt");
  fs::create_directory(path("folder"));
  struct Case {
    Args lists;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{missing}, missing},
      {{l, missing}, missing},
      {{missing, l}, missing},
      {{path("folder")}, path("folder")},
      {{l, path("folder")}, path("folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lists));
    Args args = c.lists;
    args.insert(args.end(), {"-o", old_unique, "--duplicates", path("d.txt")});
    const Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("nimbrel-dedupe: " + c.named + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("read "), std::string::npos) << "no totals after a failure";
    EXPECT_EQ(read_file(old_unique), "kept as it was\n");
    expect_only({"folder", "list.txt", "u.txt"});
  }
  // The system's reason is given.
  EXPECT_NE(run({missing}).err.find("No such file or directory"), std::string::npos);
}

TEST_F(CliTest, OutputThatCannotBeWrittenExitsOneAndLeavesNoFile) {
  const std::string l = list("list.txt", kList);
  const std::string u = path("u.txt");
  fs::create_directory(path("folder"));
  const std::string nowhere = path("no-such-folder/u.txt");
  struct Case {
    Args args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{l, "-o", nowhere}, nowhere + ": cannot create: No such file or directory"},
      {{l, "--duplicates", nowhere, "-o", u}, nowhere + ": cannot create: No such file or directory"},
      {{l, "-o", path("folder")}, path("folder") + ": cannot write: Is a directory"},
      {{l, "-o", "/dev/full"}, "/dev/full: cannot write: No space left on device"},
      // The unique output is complete but is not put in place when the
      // duplicates cannot be written.
      {{l, "--duplicates", "/dev/full", "-o", u}, "/dev/full: cannot write: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nimbrel-dedupe: " + c.message + "\n");
    expect_only({"folder", "list.txt"});
  }
}

TEST_F(CliTest, FullStandardOutputExitsOneWithTheReason) {
  const std::string l = list("list.txt", kList);
  const Result full = run({l, "--duplicates", path("d.txt")}, Stdout::kFullDevice);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "nimbrel-dedupe: standard output: cannot write: No space left on device\n");
  expect_only({"list.txt"});
}

// A reader that goes away (head, a closed pipe) ends the program as it ends
// sort: quietly, but with status 0, every temporary removed and no file
// replaced, since no more output was wanted.
TEST_F(CliTest, ClosedReaderEndsTheProgramQuietly) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "user" + std::to_string(i) + "@example.com\n";
  list("big.txt", big);
  list("other.txt", "user1@example.com\nnew@example.com\n");
  struct Case {
    std::string name;
    std::string pipeline;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"unique to head", R"("$D" big.txt | head -n1)", "user0@example.com\n"},
      {"merge, duplicates to a file that is not written",
       R"("$D" big.txt other.txt --duplicates d.txt | head -n1)", "user0@example.com\n"},
      {"duplicates to head, unique to a file that is not written",
       R"("$D" big.txt big.txt -o u.txt --duplicates /dev/stdout | head -n1)", "user0@example.com\n"},
      {"help to head", R"("$D" --help | head -c6)", "Usage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_bash(c.pipeline + "; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    expect_only({"big.txt", "other.txt"});
  }
  // A pipe that nobody ever reads, without a shell in between.
  const Result closed = run({path("big.txt")}, Stdout::kClosedPipe);
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
}

// Standard input, named pipes and process substitution are read as streams
// and give what the same list gives read from its file.
TEST_F(CliTest, StreamsGiveWhatTheirListGivesFromAFile) {
  const std::string a = list("a.txt", kList);
  const std::string b = list("b.txt", "new@example.com\nANNA@example.com\r\nother@example.org");
  // kList without its first line, which "read" takes off standard input.
  const std::string rest = list("rest.txt", std::string(kList).substr(std::string(kList).find('\n') + 1));
  struct Case {
    std::string name;
    std::string pipeline;
    Args same_as;
  };
  const std::vector<Case> cases = {
      {"- from a file", R"("$D" - < a.txt)", {a}},
      {"- from a pipe", R"(cat a.txt | "$D" -)", {a}},
      {"/dev/stdin from a pipe", R"(cat a.txt | "$D" /dev/stdin)", {a}},
      {"- read part-way: from where it stands", R"({ read -r first; "$D" -; } < a.txt)", {rest}},
      {"- twice, a file: the second reads nothing", R"("$D" - - < a.txt)", {a}},
      {"- twice, a pipe, after --: the second reads nothing", R"(cat a.txt | "$D" -- - -)", {a}},
      {"named pipe", R"(mkfifo p && { timeout 20 cat a.txt > p & } && "$D" p; s=$?; rm -f p; exit $s)", {a}},
      {"process substitution", R"("$D" <(cat a.txt))", {a}},
      {"merge of a file and -", R"("$D" b.txt - < a.txt)", {b, a}},
      {"merge of - and process substitution", R"(cat a.txt | "$D" - <(cat b.txt))", {a, b}},
      {"merge with - twice", R"("$D" - b.txt - < a.txt)", {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result expected = run(c.same_as);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const Result r = run_bash(c.pipeline);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
    expect_only({"a.txt", "b.txt", "rest.txt"});
  }

  // Standard input is still checked like any list: a folder is refused, and
  // the list it is cannot be written over.
  const Result folder = run_bash(R"("$D" - < .)");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "nimbrel-dedupe: standard input: is a folder, not a list file\n");
  const Result over = run_bash(R"("$D" - -o a.txt < a.txt)");
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("a.txt: is one of the lists read; refusing to write over it"), std::string::npos)
      << over.err;
  EXPECT_EQ(read_file(a), kList);
  expect_only({"a.txt", "b.txt", "rest.txt"});
}

TEST_F(CliTest, QuietDropsOnlyTheTotalsLine) {
  const std::string l = list("list.txt", kList);
  for (const Args& args : {Args{"-q", l}, Args{l, "--quiet"}, Args{"--qu", l}, Args{"-qo", path("u.txt"), l}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    fs::remove(path("u.txt"));
    const Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::exists(path("u.txt")) ? read_file(path("u.txt")) : r.out, kUnique);
  }
  // Errors are still told.
  const Result missing = run({"-q", path("missing.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.txt: cannot open"), std::string::npos) << missing.err;
}

TEST_F(CliTest, RefusesToWriteOverAListItReads) {
  const std::string l = list("list.txt", kList);
  const std::string other = list("other.txt", "q@example.com\n");
  fs::create_symlink(l, path("link.txt"));
  const std::vector<Args> cases = {
      {l, "-o", l},
      {l, "--duplicates", l},
      {l, "-o", dir_.path() + "/./list.txt"},
      {l, "-o", path("link.txt")},
      {path("link.txt"), "-o", l},
      {l, other, "--unique=" + other},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to write over it"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(l), kList);
    EXPECT_EQ(read_file(other), "q@example.com\n");
    expect_only({"link.txt", "list.txt", "other.txt"});
  }
}

TEST_F(CliTest, ReplacedOutputGetsTheWholeNewTextAndKeepsItsModeAndLink) {
  const std::string l = list("list.txt", kList);
  const std::string u = list("u.txt", std::string(10000, 'x'));  // longer than the result
  fs::permissions(u, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(u, path("link.txt"));
  const mode_t old_mask = ::umask(022);
  const Result r = run({l, "-o", path("link.txt"), "--duplicates", path("d.txt")});
  ::umask(old_mask);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(read_file(u), kUnique);
  EXPECT_EQ(fs::status(u).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(path("d.txt")).permissions(), fs::perms(0644)) << "a new file follows the umask";
  expect_only({"d.txt", "link.txt", "list.txt", "u.txt"});

  // Device names are written, never replaced.
  const Result to_null = run({l, "-o", "/dev/null", "--duplicates", "/dev/null"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  const Result to_stdout = run({l, "-o", "/dev/null", "--duplicates", "/dev/stdout"});
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, kDuplicates);
}

}  // namespace
