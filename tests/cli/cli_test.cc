// End-to-end tests of nimbrel-dedupe: the built program is run as a user
// would run it, and its exit status, standard output, standard error and
// files are checked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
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
enum class Stdout { kCaptured, kClosedPipe, kFullDevice, kFile, kTerminal };

// What the program's standard input is connected to.
enum class Stdin { kNull, kTerminal };

// How the program is started, beyond its arguments.
struct How {
  Stdin stdin_from = Stdin::kNull;
  Stdout stdout_to = Stdout::kCaptured;
  std::string stdout_file;  // kFile: opened as `> FILE` opens it
  std::string fd3_file;     // non-empty: descriptor 3 opened as `3> FILE` opens it
  int stdin_fd = -1;        // standard input when stdin_from is kNull; -1: /dev/null
  std::string cwd;          // non-empty: the folder it starts in
  Args wrapper;             // a command that starts it (setpriv, prlimit), absolute path first
};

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
    How how;
    how.stdout_to = stdout_to;
    return run(args, how);
  }
  Result run(const Args& args, const How& how) { return finish(start(dedupe(args, how), how), how); }

  // The command that starts nimbrel-dedupe with args, as `how` says.
  static Args dedupe(const Args& args, const How& how) {
    Args command = how.wrapper;
    command.push_back(NIMBREL_DEDUPE_PATH);
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  // Runs `script` with bash in the folder of the lists, where "$D" is
  // nimbrel-dedupe; standard input from /dev/null unless the script says
  // otherwise, as from an interactive shell.
  Result run_bash(const std::string& script) {
    const How how;
    return finish(start({"/bin/bash", "-c", "set -o pipefail; cd \"$1\" || exit 99; D=$2; " + script, "bash",
                         dir_.path(), NIMBREL_DEDUPE_PATH},
                        how),
                  how);
  }

  // Starts `command` (absolute path first) as nimbrel-dedupe is started;
  // returns its process id, or -1.
  pid_t start(const Args& command, const How& how) {
    const std::string out_path = capture_.file("stdout");
    const std::string err_path = capture_.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A pseudo-terminal, open on this side until finish(): a terminal whose
    // other side is closed no longer answers as one.
    std::string terminal = "/dev/null";
    if (how.stdin_from == Stdin::kTerminal || how.stdout_to == Stdout::kTerminal) {
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(terminal_, 0);
      EXPECT_EQ(::grantpt(terminal_), 0);
      EXPECT_EQ(::unlockpt(terminal_), 0);
      const char* name = terminal_ >= 0 ? ::ptsname(terminal_) : nullptr;
      if (name != nullptr) terminal = name;
    }
    if (how.stdin_from == Stdin::kTerminal) {
      posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    } else if (how.stdin_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, how.stdin_fd, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    int pipe_fds[2] = {-1, -1};
    switch (how.stdout_to) {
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
      case Stdout::kFile:
        posix_spawn_file_actions_addopen(&actions, 1, how.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        break;
      case Stdout::kTerminal:
        posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Only the descriptors given here, whatever this test inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!how.fd3_file.empty()) {
      posix_spawn_file_actions_addopen(&actions, 3, how.fd3_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (!how.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());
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
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv_text.front();
      return -1;
    }
    return pid;
  }

  // Waits for the program started by start() and collects what it wrote.
  Result finish(pid_t pid, const How& how) {
    Result result;
    int status = 0;
    if (pid >= 0) {
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    }
    if (terminal_ >= 0) ::close(terminal_);
    terminal_ = -1;
    if (pid < 0) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (how.stdout_to == Stdout::kCaptured) result.out = read_file(capture_.file("stdout"));
    result.err = read_file(capture_.file("stderr"));
    return result;
  }

  std::string list(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }
  std::string path(const std::string& name) const { return dir_.file(name); }

  // Fails unless the test folder holds exactly `names` (no temporary left
  // behind) and no merge work file is left in TMPDIR.
  void expect_only(std::vector<std::string> names) const {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir_.names(), names);
    EXPECT_EQ(work_files(), std::vector<std::string>{}) << "work file left in TMPDIR";
  }

  // What the program left in its TMPDIR. ThreadSanitizer's runtime keeps a
  // file of its own there ("tsan.rodata.PID") that a process ended by a
  // signal cannot remove; it is not the program's.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names = work_.names();
    std::erase_if(names, [](const std::string& name) { return name.starts_with("tsan."); });
    return names;
  }

  int terminal_ = -1;  // the pseudo-terminal of Stdin/Stdout::kTerminal while the program runs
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
      {{l, "-o", "-"}, false},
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

// "-" is standard output for whichever output names it; the others go to
// their files.
TEST_F(CliTest, DashIsStandardOutputForAnyOneOutput) {
  const std::string l = list("list.txt", kList);
  const std::string u = path("u.txt");
  struct Case {
    Args args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{l, "--duplicates", "-", "-o", u}, kDuplicates},
      {{l, "--report", "-", "-o", u},
       "address,list,line,first_list,first_line\n"
       "anna@example.com," + l + ",5," + l + ",1\n"
       "bob@example.org," + l + ",6," + l + ",2\n"
       "anna@example.com," + l + ",7," + l + ",1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove(u);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(read_file(u), kUnique);
  }
  expect_only({"list.txt", "u.txt"});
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

// Do-not-mail lists and the report of repeats, as a list owner runs them:
// a merge of exports with every kind of line end, an unsubscribe export of a
// mailing service, and a pipeline.
TEST_F(CliTest, DoNotMailListsLeaveAddressesOutAndTheReportSaysWhereRepeatsCameFrom) {
  const std::string a = list("shop.txt", "Anna@x.org\r\nbob@x.org, carol@x.org\r\n\r\n-dash@x.org");
  const std::string b = list("fair, 2024.txt", "BOB@x.org\rdora@x.org,anna@X.org\r-Dash@x.org\r");
  const std::string unsubscribed =
      list("unsubscribed.csv", "Email Address,First Name\r\nCAROL@x.org,Carol\r\nanna@x.org,Anna\r\n");
  const std::string bounced = list("bounced.txt", "dora@x.org\n");

  const Result r = run({"--addresses", a, b, "--exclude", unsubscribed, "--exclude=" + bounced, "--left-out",
                        path("left.txt"), "--report", path("report.csv"), "--duplicates", path("d.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bob@x.org\n-dash@x.org\n");
  EXPECT_EQ(read_file(path("d.txt")), "bob@x.org\nanna@x.org\n-dash@x.org\n");
  EXPECT_EQ(read_file(path("left.txt")), "anna@x.org\ncarol@x.org\ndora@x.org\n");
  EXPECT_EQ(read_file(path("report.csv")),
            "address,list,line,first_list,first_line\n"
            "bob@x.org,\"" + b + "\",1," + a + ",2\n"
            "anna@x.org,\"" + b + "\",2," + a + ",1\n"
            "'-dash@x.org,\"" + b + "\",3," + a + ",4\n");
  EXPECT_EQ(r.err, "read 8, unique 2, duplicates 3, left out 3\n");
  expect_only({"bounced.txt", "d.txt", "fair, 2024.txt", "left.txt", "report.csv", "shop.txt", "unsubscribed.csv"});

  // In a pipeline: the report names standard input "standard input", as
  // the messages and the set-aside lines do, and the totals say "left out 0"
  // when nothing was left out.
  const Result piped = run_bash("printf 'x@y.org\\nX@Y.ORG\\n' | $D - --exclude bounced.txt --report r.csv");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "x@y.org\n");
  EXPECT_EQ(piped.err, "read 2, unique 1, duplicates 1, left out 0\n");
  EXPECT_EQ(read_file(path("r.csv")),
            "address,list,line,first_list,first_line\nx@y.org,standard input,2,standard input,1\n");

  // A subscriber cannot plant a formula that a spreadsheet runs: every
  // field that starts as one does (here the addresses, and a list named so)
  // reads back as text, with a leading '.
  list("=list.txt", "=1+1\n=1+1\n+cmd|'/C calc'!A0\n+CMD|'/C CALC'!A0\n@SUM(A1)\n@sum(a1)\n-2+3\n-2+3\n");
  const Result formulas = run_bash("$D =list.txt --report formulas.csv -o f.txt");
  EXPECT_EQ(formulas.status, 0) << formulas.err;
  EXPECT_EQ(read_file(path("formulas.csv")),
            "address,list,line,first_list,first_line\n"
            "'=1+1,'=list.txt,2,'=list.txt,1\n"
            "'+cmd|'/c calc'!a0,'=list.txt,4,'=list.txt,3\n"
            "'@sum(a1),'=list.txt,6,'=list.txt,5\n"
            "'-2+3,'=list.txt,8,'=list.txt,7\n");

  // With --rows, a record holding a do-not-mail address goes to --left-out
  // whole, also beside an address to keep; the report stays one of addresses.
  const std::string members = list("members.csv",
                                   "Email,Work Email,Name\r\nanna@x.org,,Anna\r\nbob@x.org,eve@x.org,Bob\r\n"
                                   "ANNA@x.org,,Anna B\r\nzed@x.org,,Zed\r\n");
  const std::string unsub = list("unsub.txt", "bob@x.org\n");
  const Result rows = run({"--rows", members, "--exclude", unsub, "--left-out", path("rows-left.csv"), "--report",
                           path("rows-report.csv"), "-o", path("rows-unique.csv")});
  EXPECT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(read_file(path("rows-unique.csv")), "Email,Work Email,Name\r\nanna@x.org,,Anna\r\nzed@x.org,,Zed\r\n");
  EXPECT_EQ(read_file(path("rows-left.csv")), "Email,Work Email,Name\r\nbob@x.org,eve@x.org,Bob\r\n");
  EXPECT_EQ(read_file(path("rows-report.csv")),
            "address,list,line,first_list,first_line\nanna@x.org," + members + ",4," + members + ",2\n");
  EXPECT_EQ(rows.err, "read 5, unique 3, duplicates 1, left out 1, rows 2\n");
}

TEST_F(CliTest, SampleListGivesItsKnownTotals) {
  const Result r = run({NIMBREL_SAMPLE_LIST});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "read 31, unique 23, duplicates 8\n");
  EXPECT_NE(r.out.find("smith,jon@example.net\n"), std::string::npos);
}

// The addresses-only reading: a contacts export, "Name <address>" lines and
// a headerless table, with the set-aside items and the totals they give.
TEST_F(CliTest, AddressesOnlyReadingTakesTheAddressesAndSetsTheRestAside) {
  const std::string contacts = list("contacts.csv",
                                    "Email Address,First Name,Last Name\r\n"
                                    "Anna@Example.org,Anna,\"Berg, A\"\r\n"
                                    "Bo Lind,Bo,Lind\r\n");
  const std::string named = list("named.txt", "\"Anna Berg\" <anna@example.org>\nmailto:carl@example.org\n");
  const std::string headerless = list("rows.csv", "Anna,anna@example.org\nDora,dora at home\n");
  const std::string mbox = list("inbox",
                                "From anna@example.org Thu Dec 17 10:00:00 2026\nDelivered-To: me@example.org\n"
                                "From: Anna <Anna@Example.org>\nTo: \"Lind, Bo\" <bo@example.org>\n\n"
                                "From bo@example.org Thu Dec 17 11:00:00 2026\nFrom: bo@example.org\n\n");
  struct Case {
    Args args;
    std::string out;
    std::string err;
    std::string aside;  // what --set-aside wrote, when given
  };
  const std::vector<Case> cases = {
      {{"--addresses", contacts, named},
       "anna@example.org\ncarl@example.org\n",
       "read 3, unique 2, duplicates 1, set aside 1\n",
       ""},
      {{"--addr", "--set-aside", path("aside.txt"), contacts, named},
       "anna@example.org\ncarl@example.org\n",
       "read 3, unique 2, duplicates 1, set aside 1\n",
       contacts + ":3: Bo Lind\n"},
      {{"--column", "2", "--set-aside=" + path("aside.txt"), headerless},
       "anna@example.org\n",
       "read 1, unique 1, duplicates 0, set aside 1\n",
       headerless + ":2: dora at home\n"},
      {{"--column=first name", "--set-aside", path("aside.txt"), contacts},
       "",
       "read 0, unique 0, duplicates 0, set aside 2\n",
       contacts + ":2: Anna\n" + contacts + ":3: Bo\n"},
      // Mail: the address headers, or the headers chosen.
      {{"--addresses", mbox}, "anna@example.org\nbo@example.org\n", "read 3, unique 2, duplicates 1\n", ""},
      {{"--header", "delivered-to", "--set-aside", path("aside.txt"), mbox},
       "me@example.org\n",
       "read 1, unique 1, duplicates 0, set aside 1\n",
       mbox + ":6: a message without an address in the delivered-to header\n"},
      // Nothing set aside: the totals line is as ever, the file empty.
      {{"--addresses", "--set-aside", path("aside.txt"), named},
       "anna@example.org\ncarl@example.org\n",
       "read 2, unique 2, duplicates 0\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove(path("aside.txt"));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    const bool with_file = std::find_if(c.args.begin(), c.args.end(), [](const std::string& a) {
                             return a.starts_with("--set-aside");
                           }) != c.args.end();
    EXPECT_EQ(fs::exists(path("aside.txt")), with_file);
    if (with_file) {
      EXPECT_EQ(read_file(path("aside.txt")), c.aside);
    }
  }
  // Read from standard input, a list is named so.
  const Result piped = run_bash("printf 'x\\na@b\\n' | \"$D\" --addresses --set-aside /dev/stderr -q -");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "a@b\n");
  EXPECT_EQ(piped.err, "standard input:1: x\n");
}

TEST_F(CliTest, SetAsideOutputChangesTogetherWithTheOthers) {
  const std::string l = list("list.txt", "a@b\nnot one\n");
  const std::string u = list("u.txt", "old unique\n");
  // The set-aside file cannot be made (its folder is missing): no output
  // changes, and the message names it.
  const Result r = run({"--addresses", "-o", u, "--set-aside", path("missing/aside.txt"), l});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing/aside.txt"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(u), "old unique\n");
  // Nor when the list cannot be read.
  const Result unreadable = run({"--column", "Email", "-o", u, "--set-aside", path("aside.txt"), l});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "nimbrel-dedupe: " + l + ": has no column \"Email\": its first line holds \"a@b\"\n");
  EXPECT_EQ(read_file(u), "old unique\n");
  expect_only({"list.txt", "u.txt"});
}

// --rows: every output is made of the lists' own records, header first;
// the totals add the rows written as unique. A merge of tables under other
// headers writes nothing and names both lists.
TEST_F(CliTest, RowsGiveTheListsOwnRecordsInEveryOutput) {
  const std::string january = list("january.csv",
                                   "Email Address,First Name,Phone\r\n"
                                   "Anna@Example.org,Anna,\"555 1\"\r\n"
                                   "\"bo@example.org\",\"Lind, Bo\",555 2\r\n"
                                   ",Nobody,555 3\r\n");
  const std::string february = list("february.csv",
                                    "Email Address,First Name,Phone\n"
                                    "anna@example.org,Anna B,555 4\n"
                                    "carl@example.org,Carl,555 5\n");
  const Result r = run({"--rows", january, february, "--duplicates", path("d.csv"), "--set-aside", path("s.csv")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Email Address,First Name,Phone\r\n"
            "Anna@Example.org,Anna,\"555 1\"\r\n"
            "\"bo@example.org\",\"Lind, Bo\",555 2\r\n"
            "carl@example.org,Carl,555 5\n");
  EXPECT_EQ(read_file(path("d.csv")), "Email Address,First Name,Phone\r\nanna@example.org,Anna B,555 4\n");
  EXPECT_EQ(read_file(path("s.csv")), "Email Address,First Name,Phone\r\n,Nobody,555 3\r\n");
  EXPECT_EQ(r.err, "read 4, unique 3, duplicates 1, set aside 1, rows 3\n");

  // Read from standard input, and "Name <address>" items as written.
  const Result piped =
      run_bash("printf 'Anna <anna@example.org>, bo@example.org\\nANNA@example.org\\n' | \"$D\" --rows -");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "Anna <anna@example.org>\nbo@example.org\n");
  EXPECT_EQ(piped.err, "read 3, unique 2, duplicates 1, rows 2\n");

  const std::string other = list("other.csv", "E-mail,First Name,Phone\nzoe@example.org,Zoe,555 6\n");
  const std::string u = list("u.csv", "old\n");
  const Result refused = run({"--rows", january, other, "-o", u, "--duplicates", path("d2.csv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(other + ": "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(january), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(u), "old\n");
  EXPECT_FALSE(fs::exists(path("d2.csv")));
}

// --column may be given several times, and a column that the list lacks
// stops the run naming the list and what it has, with nothing written; a
// quote never closed is a warning naming the list and line.
TEST_F(CliTest, TableColumnsAndTheirErrors) {
  const std::string t = list("t.csv", "Name;Email;Work Email;Phone\nAnna;anna@x.org;anna@w.org;1\nBo;bo@x.org;;2\n");
  const std::string u = list("u.txt", "old unique\n");
  const Result both = run({"--column", "Work Email", "--column=2", "-o", u, t});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(read_file(u), "anna@w.org\nanna@x.org\nbo@x.org\n");
  EXPECT_EQ(both.err, "read 3, unique 3, duplicates 0\n");
  struct Case {
    Args args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--column", "99", "-o", u, t}, t + ": has no column 99: its first line holds 4 columns"},
      {{"--column", "2", "--column", "Fax", "-o", u, t},
       t + ": has no column \"Fax\": its first line holds \"Name\", \"Email\", \"Work Email\", \"Phone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    list("u.txt", "old unique\n");
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nimbrel-dedupe: " + c.err + "\n");
    EXPECT_EQ(read_file(u), "old unique\n");
  }
  const std::string q = list("q.csv", "Name,Email\n\"Smith,a@x.org\nBo,bo@x.org\n");
  const Result warned = run({"--addresses", q});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, "bo@x.org\n");
  EXPECT_EQ(warned.err, "nimbrel-dedupe: warning: " + q +
                            ":2: a quote opened on this line is never closed; the field ends at the line's end\n"
                            "read 1, unique 1, duplicates 0, set aside 1\n");
}

// Nothing a list or a command line holds reaches the terminal raw: a header
// cell with an escape sequence or a quoted line break, and a typed column
// name, are shown escaped, so the message stays one line and cannot steer
// the terminal or forge a totals line.
TEST_F(CliTest, MessagesShowControlCharactersEscaped) {
  list("h.csv", "Name,\"\x1b]0;PWNED\x07\x1b[2J\",\"a\nnimbrel-dedupe: read 0, unique 0, duplicates 0 (all fine)\"\r\n"
                "x,y,z\r\n");
  const std::string cells =
      "its first line holds \"Name\", \"\\x1b]0;PWNED\\x07\\x1b[2J\", \"a\\nnimbrel-dedupe: read 0, unique 0, "
      "duplicates 0 (all fine)\"\n";
  struct Case {
    Args args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"h.csv", "--column", "Email"}, "nimbrel-dedupe: h.csv: has no column \"Email\": " + cells},
      {{"h.csv", "--column", "E\x1b[2Jmail"}, "nimbrel-dedupe: h.csv: has no column \"E\\x1b[2Jmail\": " + cells},
  };
  How how;
  how.cwd = dir_.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = run(c.args, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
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
    EXPECT_NE(r.out.find("--set-aside=FILE"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "nimbrel-dedupe " NIMBREL_VERSION "\nCopyright (C) Corvanth Technologies. All rights reserved.\n");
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
  // From a terminal, as typed: there, no list is an error, not standard input.
  How typed;
  typed.stdin_from = Stdin::kTerminal;
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = run(args, typed);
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
      {{l, "--d=x"}, "option '--d' is ambiguous; it could mean --duplicates or --delimiter"},
      {{"--r", l}, "option '--r' is ambiguous; it could mean --rows or --report"},
      {{"-qx", l}, "unknown option '-x'"},
      {{l, "--quiet=yes"}, "option '--quiet' takes no value"},
      {{l, "--dup"}, "option '--duplicates' needs a file name"},
      {{l, "-o", "a", "--uniq=b"}, "option '-o/--unique' given twice"},
      {{"--"}, "no list given"},
      {{l, "--column="}, "option '--column' needs a column name or number"},
      {{l, "--header="}, "option '--header' needs a header name"},
      {{l, "--addresses=yes"}, "option '--addresses' takes no value"},
      {{l, "--set-aside", "x"}, "option '--set-aside' needs --addresses, --column or --delimiter"},
      {{l, "--delimiter", ";;"}, "option '--delimiter' needs one character, or 'tab', not ';;'"},
      {{l, "--delimiter=;", "--delimiter=,"}, "option '--delimiter' given twice"},
      {{l, "--addresses", "--set-aside", "x", "-o", "x"}, "two outputs cannot go to the same file (x is the same file as x)"},
      {{l, "--left-out", "x"}, "option '--left-out' needs --exclude"},
      {{l, "--exclude="}, "option '--exclude' needs a file name"},
      {{l, "--report", "a", "--report", "b"}, "option '--report' given twice"},
      {{l, "--exclude", l, "--report", "x", "--left-out", "x"},
       "two outputs cannot go to the same file (x is the same file as x)"},
      {{l, "--duplicates", "-"},
       "only one output can go to standard output ('-'); give -o a file for the unique addresses"},
      {{l, "-o", "-", "--report", "-"}, "only one output can go to standard output ('-')"},
      {{"-", "--exclude", "-"}, "'--exclude -' cannot read standard input while a list is read from it"},
      // A typed value cannot steer the terminal.
      {{l, "--delimiter", "\x1b[2J"}, "option '--delimiter' needs one character, or 'tab', not '\\x1b[2J'"},
  };
  How typed;
  typed.stdin_from = Stdin::kTerminal;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = run(c.args, typed);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nimbrel-dedupe: " + c.message + "\n");
    expect_only({"folder", "list.txt"});
  }
  // A device cannot be taken back, so it is written last, once the files
  // are in place: they stand when it then fails.
  const Result r = run({l, "--duplicates", "/dev/full", "-o", u});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nimbrel-dedupe: /dev/full: cannot write: No space left on device\n");
  EXPECT_EQ(read_file(u), kUnique);
  expect_only({"folder", "list.txt", "u.txt"});
}

TEST_F(CliTest, FullStandardOutputExitsOneWithTheReason) {
  const std::string l = list("list.txt", kList);
  const Result full = run({l, "--duplicates", path("d.txt")}, Stdout::kFullDevice);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "nimbrel-dedupe: standard output: cannot write: No space left on device\n");
  EXPECT_EQ(read_file(path("d.txt")), kDuplicates);
  expect_only({"d.txt", "list.txt"});
}

// A reader that goes away (head, a closed pipe) ends the program as it ends
// sort: quietly, but with status 0, every temporary removed, since no more
// output was wanted. (Where a file output is therefore not written, see
// CallersWaysOfStartingItLoseNothing.)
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
      {"merge, unique to head", R"("$D" big.txt other.txt | head -n1)", "user0@example.com\n"},
      {"duplicates to head, unique to a device", R"("$D" big.txt big.txt -o /dev/null --duplicates /dev/stdout | head -n1)",
       "user0@example.com\n"},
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
      {"no list, a pipe", R"(cat a.txt | "$D")", {a}},
      {"no list, a file", R"("$D" < a.txt)", {a}},
      {"no list after options and --", R"(cat a.txt | "$D" --addresses -- )", {"--addresses", a}},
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
      {l, "--exclude", other, "--left-out", other},
      {l, "--exclude", other, "--report", path("link.txt")},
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


// Root and another user, as the program is started to run as the latter.
constexpr uid_t kNobody = 65534;
const Args kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
// The program on a file system without RENAME_EXCHANGE, whose rename number
// `failing` fails. LeakSanitizer cannot run under strace, so a sanitized
// build runs without it there.
Args without_swaps(int failing) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
          "-E", std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
          "-e", "trace=renameat2,rename,renameat",
          "-e", "inject=renameat2:error=EINVAL",
          "-e", "inject=rename,renameat:error=EPERM:when=" + std::to_string(failing), "--"};
}

// True while the process has not ended; never reaps it.
bool running(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Returns the first line of a /proc file, or "" when it cannot be read (the
// process gone, or not yet what it will be).
std::string proc_line(const std::string& path) {
  char text[256] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Returns the first process that pid started, or -1 when it has none yet.
pid_t child_of(pid_t pid) {
  const std::string list = proc_line("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return list.empty() ? -1 : static_cast<pid_t>(std::stol(list));
}

// Returns the number of the system call pid is in, or -1 when it is in none
// (running, or gone).
long system_call_of(pid_t pid) {
  const std::string text = proc_line("/proc/" + std::to_string(pid) + "/syscall");
  return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::stol(text);
}

// Returns how many descriptors of the process lead into folder: its files
// there, named or not (a file without a name shows as "folder/#N (deleted)");
// stores the size of the largest of them in *largest when asked.
int files_held_in(pid_t pid, const std::string& folder, std::uintmax_t* largest = nullptr) {
  int held = 0;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    std::error_code error;
    const std::string target = fs::read_symlink(e.path(), error).string();
    if (error || target.rfind(folder + "/", 0) != 0) continue;
    ++held;
    // The descriptor's entry leads to the file, named or not.
    const std::uintmax_t size = fs::file_size(e.path(), error);
    if (largest != nullptr && !error) *largest = std::max(*largest, size);
  }
  return held;
}

// A list of `count` distinct addresses, one a line.
std::string distinct_addresses(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "user" + std::to_string(i) + "@example.com\n";
  return text;
}

std::string lines_of_x(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "old line " + std::to_string(i) + "\n";
  return text;
}

// Every output, given as a user would give it (relative to the folder the
// program starts in), ends as expected: the exit status, the message, each
// target's content afterwards (or its absence) and everything in the folder.
TEST_F(CliTest, OutputsEndAsAUserExpects) {
  using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: no such file
  struct Case {
    const char* name;
    std::function<void(const TempDir&, How&)> setup;  // also the list.txt of kList is there
    Args args;                                        // "{}" stands for the folder
    int status;
    std::string message;  // the whole standard error, "{}" for the folder; "*" for any
    Files after;
    std::vector<std::string> left;
    std::function<void(const TempDir&)> also = nullptr;
    bool needs_root = false;  // changes owners, or runs the program as another user
  };
  const auto none = [](const TempDir&, How&) {};
  const auto nobody_may_enter = [](const TempDir& d) { fs::permissions(d.path(), fs::perms(01777)); };
  std::vector<Case> cases = {
      // Two names of one file, which does not exist yet.
      {"same new file as ./out.txt", none, {"list.txt", "--duplicates", "out.txt", "-o", "./out.txt"}, 2, "*",
       {{"out.txt", std::nullopt}}, {"list.txt"}},
      {"same new file as $PWD/out.txt", none, {"list.txt", "--duplicates", "out.txt", "-o", "{}/out.txt"}, 2, "*",
       {{"out.txt", std::nullopt}}, {"list.txt"}},
      {"same new file as sub/../out.txt", [](const TempDir& d, How&) { fs::create_directory(d.file("sub")); },
       {"list.txt", "--duplicates", "out.txt", "-o", "sub/../out.txt"}, 2, "*", {{"out.txt", std::nullopt}},
       {"list.txt", "sub"}},
      {"duplicates to the file standard output goes to",
       [](const TempDir& d, How& how) {
         how.stdout_to = Stdout::kFile;
         how.stdout_file = d.file("out.txt");
       },
       {"list.txt", "--duplicates", "out.txt"}, 2,
       "nimbrel-dedupe: the unique addresses and the duplicates cannot go to the same file (standard output is "
       "the same file as out.txt)\nUsage: nimbrel-dedupe [OPTION]... LIST...\nTry 'nimbrel-dedupe --help' for "
       "more information.\n",
       {{"out.txt", ""}}, {"list.txt", "out.txt"}},
      // Descriptors are the caller's, never the program's own.
      {"/dev/fd/3 that the caller did not open", none, {"list.txt", "--duplicates", "d.txt", "-o", "/dev/fd/3"}, 1,
       "nimbrel-dedupe: /dev/fd/3: cannot write: descriptor 3 was not opened by the caller\n",
       {{"d.txt", std::nullopt}}, {"list.txt"}},
      {"/proc/self/fd/3 that the caller did not open", none,
       {"list.txt", "--duplicates", "d.txt", "-o", "/proc/self/fd/3"}, 1,
       "nimbrel-dedupe: /proc/self/fd/3: cannot write: descriptor 3 was not opened by the caller\n",
       {{"d.txt", std::nullopt}}, {"list.txt"}},
      {"/dev/fd/3 that the caller opened", [](const TempDir& d, How& how) { how.fd3_file = d.file("f3.txt"); },
       {"list.txt", "-o", "/dev/fd/3", "--duplicates", "d.txt"}, 0, kTotals,
       {{"f3.txt", kUnique}, {"d.txt", kDuplicates}}, {"d.txt", "f3.txt", "list.txt"}},
      // An ordinary file is replaced whole, however its name is spelled.
      {"/proc/self/cwd/old.txt over a longer file",
       [](const TempDir& d, How&) { d.write("old.txt", lines_of_x(1000)); },
       {"list.txt", "-o", "/proc/self/cwd/old.txt"}, 0, kTotals, {{"old.txt", kUnique}}, {"list.txt", "old.txt"}},
      // Targets as a user expects them.
      {"dangling link: the file it names is written, the link kept",
       [](const TempDir& d, How&) { fs::create_symlink("new.txt", d.file("link.txt")); },
       {"list.txt", "-o", "link.txt"}, 0, kTotals, {{"new.txt", kUnique}}, {"link.txt", "list.txt", "new.txt"},
       [](const TempDir& d) { EXPECT_TRUE(fs::is_symlink(d.file("link.txt"))); }},
      {"replaced file keeps its mode and owner",
       [](const TempDir& d, How&) {
         d.write("u.txt", "old\n");
         fs::permissions(d.file("u.txt"), fs::perms(0604));
         EXPECT_EQ(::chown(d.file("u.txt").c_str(), kNobody, kNobody), 0);
       },
       {"list.txt", "-o", "u.txt"}, 0, kTotals, {{"u.txt", kUnique}}, {"list.txt", "u.txt"},
       [](const TempDir& d) {
         struct stat st {};
         ASSERT_EQ(::stat(d.file("u.txt").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0604u);
         EXPECT_EQ(st.st_uid, kNobody);
         EXPECT_EQ(st.st_gid, kNobody);
       },
       true},
      {"read-only file of the user is refused",
       [&](const TempDir& d, How& how) {
         nobody_may_enter(d);
         d.write("u.txt", "old\n");
         EXPECT_EQ(::chown(d.file("u.txt").c_str(), kNobody, kNobody), 0);
         fs::permissions(d.file("u.txt"), fs::perms(0444));
         how.wrapper = kAsNobody;
       },
       {"list.txt", "-o", "u.txt"}, 1, "nimbrel-dedupe: u.txt: cannot write: Permission denied\n",
       {{"u.txt", "old\n"}}, {"list.txt", "u.txt"}, nullptr, true},
      {"new file in a folder the user may not write",
       [&](const TempDir& d, How& how) {
         nobody_may_enter(d);
         fs::create_directory(d.file("ro"));
         how.wrapper = kAsNobody;
       },
       {"list.txt", "-o", "ro/u.txt"}, 1, "nimbrel-dedupe: ro/u.txt: cannot create: Permission denied\n",
       {{"ro/u.txt", std::nullopt}}, {"list.txt", "ro"}, nullptr, true},
      // The second target cannot be replaced (a sticky folder, and a file
      // of another owner): the first is put back.
      {"second rename fails, first replaced a file",
       [&](const TempDir& d, How& how) {
         nobody_may_enter(d);
         d.write("d.txt", "old d\n");
         EXPECT_EQ(::chown(d.file("d.txt").c_str(), kNobody, kNobody), 0);
         d.write("u.txt", "old u\n");
         fs::permissions(d.file("u.txt"), fs::perms(0666));
         how.wrapper = kAsNobody;
       },
       {"list.txt", "--duplicates", "d.txt", "-o", "u.txt"}, 1,
       "nimbrel-dedupe: u.txt: cannot replace: Operation not permitted\n", {{"d.txt", "old d\n"}, {"u.txt", "old u\n"}},
       {"d.txt", "list.txt", "u.txt"}, nullptr, true},
      {"second rename fails, first was a new file",
       [&](const TempDir& d, How& how) {
         nobody_may_enter(d);
         d.write("u.txt", "old u\n");
         fs::permissions(d.file("u.txt"), fs::perms(0666));
         how.wrapper = kAsNobody;
       },
       {"list.txt", "--duplicates", "d.txt", "-o", "u.txt"}, 1,
       "nimbrel-dedupe: u.txt: cannot replace: Operation not permitted\n", {{"d.txt", std::nullopt}, {"u.txt", "old u\n"}},
       {"list.txt", "u.txt"}, nullptr, true},
      // The same where the file system cannot swap two files: the old file
      // is kept under a second name instead (renameat2 made to fail with
      // EINVAL, the rename of u.txt with EPERM, by strace; a new file takes
      // its name by a link, without a rename).
      {"second rename fails without swaps, first replaced a file",
       [](const TempDir& d, How& how) {
         d.write("d.txt", "old d\n");
         d.write("u.txt", "old u\n");
         how.wrapper = without_swaps(2);
       },
       {"list.txt", "--duplicates", "d.txt", "-o", "u.txt"}, 1,
       "nimbrel-dedupe: u.txt: cannot replace: Operation not permitted\n", {{"d.txt", "old d\n"}, {"u.txt", "old u\n"}},
       {"d.txt", "list.txt", "u.txt"}},
      {"second rename fails without swaps, first was a new file",
       [](const TempDir& d, How& how) {
         d.write("u.txt", "old u\n");
         how.wrapper = without_swaps(1);
       },
       {"list.txt", "--duplicates", "d.txt", "-o", "u.txt"}, 1,
       "nimbrel-dedupe: u.txt: cannot replace: Operation not permitted\n", {{"d.txt", std::nullopt}, {"u.txt", "old u\n"}},
       {"list.txt", "u.txt"}},
      // A file-size limit is a write error like any other.
      {"file-size limit while an output is written",
       [](const TempDir& d, How& how) {
         d.write("big.txt", distinct_addresses(2000));
         how.wrapper = {"/usr/bin/prlimit", "--fsize=4096", "--"};
       },
       {"big.txt", "-o", "u.txt"}, 1, "nimbrel-dedupe: u.txt: cannot write: File too large\n",
       {{"u.txt", std::nullopt}}, {"big.txt", "list.txt"}},
      {"file-size limit while the merge work file is written",
       [](const TempDir& d, How& how) {
         d.write("big.txt", distinct_addresses(2000));
         how.wrapper = {"/usr/bin/prlimit", "--fsize=4096", "--"};
       },
       {"big.txt", "big.txt", "-o", "u.txt"}, 1, "*", {{"u.txt", std::nullopt}}, {"big.txt", "list.txt"},
       [this](const TempDir&) { EXPECT_EQ(work_files(), std::vector<std::string>{}) << "work file left in TMPDIR"; }},
      // A name cannot forge a line of a message.
      {"control characters in a name", none, {"gone\nnimbrel-dedupe: \x1b[2Jfake.txt"}, 1,
       "nimbrel-dedupe: gone\\nnimbrel-dedupe: \\x1b[2Jfake.txt: cannot open: No such file or directory\n", {},
       {"list.txt"}},
      // In a sticky, world-writable folder, what another user left there
      // steers nothing: as root, the program follows no link of theirs (in
      // the middle of the path as at its end) and writes to no named pipe
      // or file of theirs.
      {"another user's named pipe in a sticky folder",
       [&](const TempDir& d, How&) {
         nobody_may_enter(d);
         ASSERT_EQ(::mkfifo(d.file("report.txt").c_str(), 0666), 0);
         ASSERT_EQ(::chmod(d.file("report.txt").c_str(), 0666), 0);
         ASSERT_EQ(::chown(d.file("report.txt").c_str(), kNobody, kNobody), 0);
       },
       {"list.txt", "-o", "report.txt"}, 1,
       "nimbrel-dedupe: report.txt: cannot write: refusing to write to {}/report.txt, a named pipe that another "
       "user owns in a sticky, world-writable folder\n",
       {}, {"list.txt", "report.txt"}, nullptr, true},
      {"another user's file in a sticky folder",
       [&](const TempDir& d, How&) {
         nobody_may_enter(d);
         d.write("report.txt", "theirs\n");
         ASSERT_EQ(::chmod(d.file("report.txt").c_str(), 0666), 0);
         ASSERT_EQ(::chown(d.file("report.txt").c_str(), kNobody, kNobody), 0);
       },
       {"list.txt", "--duplicates", "report.txt"}, 1,
       "nimbrel-dedupe: report.txt: cannot write: refusing to write to {}/report.txt, a file that another user "
       "owns in a sticky, world-writable folder\n",
       {{"report.txt", "theirs\n"}}, {"list.txt", "report.txt"}, nullptr, true},
  };
  for (const char* option : {"-o", "--duplicates", "--report"}) {
    cases.push_back(
        {"another user's link as a folder in the path", [&](const TempDir& d, How&) {
           nobody_may_enter(d);
           fs::create_directory(d.file("private"));
           d.write("private/notes.txt", "secret\n");
           fs::permissions(d.file("private"), fs::perms(0700));
           fs::create_symlink(d.file("private"), d.file("dir"));
           ASSERT_EQ(::lchown(d.file("dir").c_str(), kNobody, kNobody), 0);
         },
         {"list.txt", option, "dir/notes.txt"}, 1,
         "nimbrel-dedupe: dir/notes.txt: cannot write: refusing to follow the symbolic link {}/dir, which another "
         "user owns in a sticky, world-writable folder\n",
         {{"private/notes.txt", "secret\n"}}, {"dir", "list.txt", "private"}, nullptr, true});
  }
  // Each case has a folder of its own, in one that another user can pass
  // through.
  fs::permissions(dir_.path(), fs::perms(0711));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    TempDir folder(dir_.path());
    folder.write("list.txt", kList);
    How how;
    how.cwd = folder.path();
    c.setup(folder, how);
    Args args = c.args;
    for (std::string& arg : args) {
      if (const auto at = arg.find("{}"); at != std::string::npos) arg.replace(at, 2, folder.path());
    }
    const Result r = run(args, how);
    std::string message = c.message;
    for (auto at = message.find("{}"); at != std::string::npos; at = message.find("{}", at)) {
      message.replace(at, 2, folder.path());
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.message == "*") {
      EXPECT_EQ(r.err.rfind("nimbrel-dedupe: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 3 : 1) << r.err;
    } else {
      EXPECT_EQ(r.err, message);
    }
    for (const auto& [name, content] : c.after) {
      SCOPED_TRACE(name);
      if (content) {
        EXPECT_EQ(read_file(folder.file(name)), *content);
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.file(name))));
      }
    }
    EXPECT_EQ(folder.names(), c.left) << "a temporary left behind?";
    if (c.also) c.also(folder);
  }
  EXPECT_EQ(work_files(), std::vector<std::string>{}) << "work file left in TMPDIR";
}

// A signal while temporaries or the merge work file exist: the program
// removes them, leaves every target as it was and ends by that signal.
TEST_F(CliTest, SignalLeavesNothingBehindAndEndsTheProgramByIt) {
  // No core file from SIGQUIT.
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  const std::string big = list("big.txt", distinct_addresses(300000));
  const std::string big2 = list("big2.txt", distinct_addresses(300000));
  for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const bool merging : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signo)) + (merging ? ", merging" : ", writing"));
      const std::string d = list("d.txt", "old d\n");
      How how;
      int reader = -1;
      pid_t pid = -1;
      if (merging) {
        // Signalled as soon as the work file is there (held open: it has no
        // name where the file system allows).
        pid = start(dedupe({big, big2, "--duplicates", d, "-o", path("u.txt")}, how), how);
        while (files_held_in(pid, work_.path()) == 0 && running(pid)) ::usleep(100);
      } else {
        // Signalled while the unique list waits for a reader who never
        // reads: a pipe is written last, so the duplicates are in place.
        const std::string fifo = path("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        pid = start(dedupe({big, "--duplicates", d, "-o", fifo}, how), how);
        int pending = 0;
        while ((::ioctl(reader, FIONREAD, &pending) != 0 || pending == 0) && running(pid)) {
          ::usleep(1000);
        }
      }
      ASSERT_GT(pid, 0);
      ::kill(pid, signo);
      // A signal that is never noticed must fail the test, not hang it.
      for (int waited = 0; running(pid) && waited < 20000; ++waited) ::usleep(1000);
      if (running(pid)) {
        ADD_FAILURE() << "still running 20 s after the signal";
        ::kill(pid, SIGKILL);
      }
      const Result r = finish(pid, how);
      if (reader >= 0) ::close(reader);
      fs::remove(path("fifo"));
      EXPECT_EQ(r.status, 128 + signo) << r.err;
      EXPECT_EQ(read_file(d), merging ? "old d\n" : "");
      expect_only({"big.txt", "big2.txt", "d.txt"});
    }
  }
}

// How a caller may start the program beyond its arguments, and what must
// come of it: a closed standard input is an error, not an empty list; a
// reader that goes away while a file output waits is a failure named in one
// line; an ordinary file reached through a descriptor ends up holding
// exactly what was written; the program's own file is never a target.
TEST_F(CliTest, CallersWaysOfStartingItLoseNothing) {
  list("list.txt", kList);
  list("big.txt", distinct_addresses(200000));
  using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: no such file
  struct Case {
    const char* name;
    std::string script;  // run in the lists' folder; ends with the program's status
    int status;
    std::string err;
    std::string out;
    Files after;  // every file beside the lists afterwards
  };
  const std::string head_out = "user0@example.com\n";
  const std::vector<Case> cases = {
      {"- with standard input closed", R"(printf 'old\n' > subs.txt; "$D" - -o subs.txt <&-)", 1,
       "nimbrel-dedupe: standard input was not open\n", "", {{"subs.txt", "old\n"}}},
      {"- among other lists, standard input closed", R"("$D" list.txt - <&-)", 1,
       "nimbrel-dedupe: standard input was not open\n", "", {}},
      {"- with standard input open", R"("$D" - -o subs.txt < list.txt)", 0, kTotals, "", {{"subs.txt", kUnique}}},
      // What is written directly comes last, once the files are in place:
      // a reader that then goes away wanted no more, and the files stand.
      {"duplicates to a file, the reader of standard output gone",
       R"("$D" big.txt big.txt --duplicates d.txt | head -n1; s=${PIPESTATUS[0]}; wc -l < d.txt; rm d.txt; exit $s)", 0,
       "", head_out + "200000\n", {}},
      {"an output pipe whose reader leaves",
       R"(mkfifo f; head -c1 f > /dev/null & "$D" big.txt --duplicates d.txt -o f; s=$?; wait; rm f; exit $s)", 0, "",
       "", {{"d.txt", ""}}},
      // A file reached through a descriptor after the pipe is not written.
      {"a file by descriptor, the reader of the duplicates gone",
       R"(printf 'old\n' > u.txt; "$D" big.txt big.txt -o /dev/fd/5 --duplicates /dev/stdout 5<>u.txt | head -n1; exit ${PIPESTATUS[0]})",
       1, "nimbrel-dedupe: /dev/fd/5: not written, since the reader of /dev/stdout went away\n", head_out,
       {{"u.txt", "old\n"}}},
      // A file output that cannot be put in place (every link and rename
      // made to fail by strace) leaves a descriptor output as it was.
      {"a descriptor beside a file that cannot be put in place",
       R"(seq 1 100 > old.txt; strace -f -qq -o /dev/null -E "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0" )"
       R"(-e trace=linkat,renameat2,renameat,rename -e inject=linkat,renameat2,renameat,rename:error=EROFS )"
       R"("$D" list.txt --duplicates d.txt -o /dev/fd/5 5<>old.txt; s=$?; seq 1 100 | cmp -s - old.txt && echo kept; )"
       R"(rm old.txt; exit $s)",
       1, "nimbrel-dedupe: d.txt: cannot replace: Read-only file system\n", "kept\n", {}},
      {"a file through a descriptor open for reading and writing",
       R"(seq 1 1000 > old.txt; "$D" list.txt -o /dev/fd/5 5<>old.txt)", 0, kTotals, "", {{"old.txt", kUnique}}},
      {"a file through a descriptor open for appending",
       R"(printf 'first\n' > app.txt; "$D" list.txt -o /dev/fd/5 5>>app.txt)", 0, kTotals, "",
       {{"app.txt", std::string("first\n") + kUnique}}},
      {"standard output to a file after the caller's own line",
       R"(seq 1 1000 > hdr.txt; { echo header; "$D" list.txt; } 1<>hdr.txt)", 0, kTotals, "",
       {{"hdr.txt", std::string("header\n") + kUnique}}},
      {"the running program's file", R"("$D" list.txt -o /proc/self/exe)", 1,
       "nimbrel-dedupe: /proc/self/exe: cannot write: Text file busy\n", "", {}},
      {"a copy of the program writing over itself",
       R"(cp "$D" prog; ./prog list.txt --duplicates prog; s=$?; cmp -s prog "$D" && echo unchanged; rm prog; exit $s)",
       1, "nimbrel-dedupe: prog: cannot write: Text file busy\n", "unchanged\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_bash(c.script);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    std::vector<std::string> names = {"big.txt", "list.txt"};
    for (const auto& [name, content] : c.after) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(content) << "absent files are those not listed";
      EXPECT_EQ(read_file(path(name)), *content);
      names.push_back(name);
    }
    expect_only(names);
    for (const auto& [name, content] : c.after) fs::remove(path(name));
  }
}

// A run killed by SIGKILL, as the OOM killer kills, can clean nothing up:
// wherever it is stopped (reading a list, merging, an output waiting for
// its reader) it must leave nothing beside its outputs and nothing in the
// temporary folder, and every file output as it was until it is in place.
TEST_F(CliTest, KilledRunLeavesNothingBehind) {
  const std::string big = list("big.txt", distinct_addresses(300000));
  const std::string big2 = list("big2.txt", distinct_addresses(300000));
  const std::string d = path("d.txt");
  const std::string u = path("u.txt");
  const std::string fifo = path("fifo");
  enum class Point { kReading, kMerging, kWaitingForReader };
  for (const Point point : {Point::kReading, Point::kMerging, Point::kWaitingForReader}) {
    SCOPED_TRACE(static_cast<int>(point));
    list("d.txt", "old d\n");
    How how;
    int feed[2] = {-1, -1};
    int reader = -1;
    Args args;
    if (point == Point::kReading) {
      // Standard input is a pipe that stays open: the run reads on.
      ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
      ASSERT_EQ(::write(feed[1], "a@x.com\n", 8), 8);
      how.stdin_fd = feed[0];
      args = {"-", "--duplicates", d, "-o", u};
    } else if (point == Point::kMerging) {
      args = {big, big2, "--duplicates", d, "-o", u};
    } else {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      args = {big, "--duplicates", d, "-o", fifo};
    }
    const pid_t pid = start(dedupe(args, how), how);
    ASSERT_GT(pid, 0);
    // Killed once the files it must not leave exist: both outputs'
    // temporaries, the work file, or the unique list on its way.
    auto ready = [&] {
      if (point == Point::kReading) return files_held_in(pid, dir_.path()) >= 2;
      if (point == Point::kMerging) return files_held_in(pid, work_.path()) >= 1;
      int pending = 0;
      return ::ioctl(reader, FIONREAD, &pending) == 0 && pending > 0;
    };
    for (int waited = 0; !ready() && running(pid) && waited < 20000; ++waited) ::usleep(1000);
    EXPECT_TRUE(ready()) << "the point was never reached";
    ::kill(pid, SIGKILL);
    const Result r = finish(pid, how);
    if (feed[0] >= 0) ::close(feed[0]);
    if (feed[1] >= 0) ::close(feed[1]);
    if (reader >= 0) ::close(reader);
    fs::remove(fifo);
    EXPECT_EQ(r.status, 128 + SIGKILL);
    // A pipe is written last: the duplicates (none) are in place by then.
    EXPECT_EQ(read_file(d), point == Point::kWaitingForReader ? "" : "old d\n");
    expect_only({"big.txt", "big2.txt", "d.txt"});
  }
}

// Killed by SIGKILL while it puts its files in place (strace holds a link
// or a rename for seconds, and the program is killed in it). A new file
// takes its name in one step, so no other name is ever left; where old files
// are replaced, each stays under a hidden name until every output is in
// place, so that it can be put back, and what such a kill leaves is named by
// the next run that writes there.
TEST_F(CliTest, KillWhileFilesArePutInPlaceLeavesOnlyWhatTheNextRunNames) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  struct Case {
    const char* name;
    bool existing;               // the outputs exist before the run
    std::vector<long> held_in;   // the system calls strace holds
    Args injections;
  };
  const std::vector<Case> cases = {
      // The second link: the unique addresses' new file taking its name.
      {"new files", false, {SYS_linkat}, {"-e", "inject=linkat:delay_enter=2000000:when=2"}},
      // The unique addresses' rename over the old file, the duplicates
      // already swapped in.
      {"existing files", true, {SYS_renameat2
#ifdef SYS_renameat
                                , SYS_renameat
#endif
                               },
       {"-e", "inject=renameat:delay_enter=2000000", "-e", "inject=renameat2:delay_enter=2000000:when=2"}},
  };
  const std::string l = list("list.txt", kList);
  const std::string d = path("d.txt");
  const std::string u = path("u.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing) {
      list("d.txt", "old d\n");
      list("u.txt", "old u\n");
    }
    How how;
    how.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-E",
                   std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
                   "-e", "trace=linkat,renameat,renameat2"};
    how.wrapper.insert(how.wrapper.end(), c.injections.begin(), c.injections.end());
    how.wrapper.push_back("--");
    const pid_t strace = start(dedupe({l, "--duplicates", d, "-o", u}, how), how);
    ASSERT_GT(strace, 0);
    // Killed once it has been in a held call for a while: the calls before
    // it pass through quickly.
    pid_t program = -1;
    int held_for = 0;
    for (int waited = 0; held_for < 100 && running(strace) && waited < 20000; ++waited) {
      program = child_of(strace);
      const long call = program > 0 ? system_call_of(program) : -1;
      held_for = std::find(c.held_in.begin(), c.held_in.end(), call) != c.held_in.end() ? held_for + 1 : 0;
      ::usleep(1000);
    }
    ASSERT_EQ(held_for, 100) << "the held call was never reached";
    ::kill(program, SIGKILL);
    const Result r = finish(strace, how);
    EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;

    std::vector<std::string> leftovers;
    for (const std::string& name : dir_.names()) {
      if (name == "list.txt") continue;
      if (name == "d.txt") {
        EXPECT_EQ(read_file(d), kDuplicates) << "placed before the hold";
      } else if (name == "u.txt") {
        EXPECT_TRUE(c.existing) << "placed in the hold";
        EXPECT_EQ(read_file(u), "old u\n");
      } else {
        EXPECT_EQ(name.rfind(".nimbrel-", 0), 0u) << name;
        leftovers.push_back(name);
      }
    }
    std::sort(leftovers.begin(), leftovers.end());
    if (!c.existing) {
      EXPECT_EQ(leftovers, std::vector<std::string>{});
    } else {
      // The old duplicates and the new unique addresses.
      EXPECT_EQ(leftovers.size(), 2u);
    }
    const Result next = run({l, "--duplicates", d, "-o", u});
    EXPECT_EQ(next.status, 0) << next.err;
    std::string named;
    for (const std::string& name : leftovers) {
      named += "nimbrel-dedupe: warning: " + path(name) +
               ": left behind by a run that was ended while it replaced files here (or in use by one running "
               "now); it holds an old or a new copy of one of them\n";
    }
    EXPECT_EQ(next.err, named + kTotals);
    EXPECT_EQ(read_file(d), kDuplicates);
    EXPECT_EQ(read_file(u), kUnique);
    for (const std::string& name : leftovers) fs::remove(path(name));
    fs::remove(d);
    fs::remove(u);
  }
  expect_only({"list.txt"});
}

// The old file is kept beside its target while the other outputs are put
// in place. When it cannot be removed afterwards (unlink made to fail by
// strace), the outputs stand and a warning names the copy and what it holds;
// the next run writing there names it again, until it is gone.
TEST_F(CliTest, KeptOldCopyThatCannotBeRemovedIsNamedInAWarning) {
  const std::string l = list("list.txt", kList);
  const std::string d = list("d.txt", "old d\n");
  const std::string u = list("u.txt", "old u\n");
  const char* asan = std::getenv("ASAN_OPTIONS");
  How how;
  how.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                 "-E", std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
                 "-e", "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:error=EPERM", "--"};
  const Result r = run({l, "--duplicates", d, "-o", u}, how);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(d), kDuplicates);
  EXPECT_EQ(read_file(u), kUnique);
  std::vector<std::string> names = dir_.names();
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  const std::string kept = names.front();  // hidden: sorts first
  EXPECT_EQ(kept.rfind(".nimbrel-", 0), 0u) << kept;
  EXPECT_EQ(read_file(path(kept)), "old d\n");
  EXPECT_EQ(r.err, "nimbrel-dedupe: warning: " + path(kept) +
                       ": cannot remove: Operation not permitted; it holds the old content of " + d + "\n" + kTotals);

  const Result next = run({l, "-o", u});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "nimbrel-dedupe: warning: " + path(kept) +
                          ": left behind by a run that was ended while it replaced files here (or in use by one "
                          "running now); it holds an old or a new copy of one of them\n" + kTotals);
  fs::remove(path(kept));
}

TEST_F(CliTest, SpreadsheetsAreReadByRowAndWrittenBackAsSpreadsheets) {
  for (const std::string kind : {"xlsx", "ods"}) {
    SCOPED_TRACE(kind);
    const std::string sheet = list("members." + kind, read_file(NIMBREL_SHEET_FIXTURES "/libreoffice." + kind));
    Result r = run({sheet, "--report", path("report.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ann@example.org\nbo@example.org\ndee@example.org\n");
    // A repeat's line is its row.
    EXPECT_NE(read_file(path("report.csv")).find("ann@example.org," + sheet + ",4," + sheet + ",2"),
              std::string::npos);
    r = run({"--sheet", "Notes", sheet});
    EXPECT_EQ(r.out, "see@example.org\n");
    // The rows come back as a spreadsheet of the same kind, which reads
    // back to the same addresses; the repeat goes to the duplicates.
    const std::string unique = path("unique." + kind);
    const std::string duplicates = path("duplicates." + kind);
    r = run({"--rows", sheet, "-o", unique, "--duplicates", duplicates});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(unique).rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(run({unique}).out, "ann@example.org\nbo@example.org\ndee@example.org\n");
    EXPECT_EQ(run({duplicates}).out, "ann@example.org\n");
  }
}

// The rows of a spreadsheet are written as a spreadsheet, a zip archive's
// bytes: refused where they would go to a terminal, whichever output goes
// there, before anything is written. Addresses are text, and go there.
TEST_F(CliTest, SpreadsheetRowsAreRefusedOnATerminal) {
  const std::string sheet = list("members.xlsx", read_file(NIMBREL_SHEET_FIXTURES "/libreoffice.xlsx"));
  const std::string usage =
      "Usage: nimbrel-dedupe [OPTION]... LIST...\nTry 'nimbrel-dedupe --help' for more information.\n";
  const std::string refused = ": the rows of a spreadsheet are written as a spreadsheet, which a terminal cannot "
                              "show: give ";
  struct Case {
    const char* name;
    Args args;
    bool from_standard_input;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the unique rows by default", {"--rows", sheet}, false, 2,
       "nimbrel-dedupe: " + sheet + refused + "-o FILE\n" + usage},
      {"the duplicates to -", {"--rows", sheet, "-o", path("u.xlsx"), "--duplicates", "-"}, false, 2,
       "nimbrel-dedupe: " + sheet + refused + "--duplicates FILE\n" + usage},
      {"known as a spreadsheet once read", {"--rows", "-"}, true, 2,
       "nimbrel-dedupe: standard input" + refused + "-o FILE\n" + usage},
      {"addresses", {sheet}, false, 0, "read 4, unique 3, duplicates 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    How how;
    how.stdout_to = Stdout::kTerminal;
    const int in = c.from_standard_input ? ::open(sheet.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    how.stdin_fd = in;
    const Result r = run(c.args, how);
    if (in >= 0) ::close(in);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    expect_only({"members.xlsx"});
  }
}

// A workbook of `rows` rows of one address each under a header, written at
// path.
void write_big_workbook(const std::string& path, int rows) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Members");
  worksheet_write_string(sheet, 0, 0, "Email", nullptr);
  for (int i = 1; i <= rows; ++i) {
    worksheet_write_string(sheet, static_cast<lxw_row_t>(i), 0, ("user" + std::to_string(i) + "@example.com").c_str(),
                           nullptr);
  }
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Ended while the rows are written as a workbook, which is made in TMPDIR
// before it is copied to its target: by a signal, the program's own ending
// removes what it made; killed, the workbook's file has no name to leave.
TEST_F(CliTest, EndedWhileASpreadsheetIsWrittenLeavesNothingBehind) {
  const std::string big = path("big.xlsx");
  write_big_workbook(big, 100000);
  for (const int signo : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signo));
    How how;
    const pid_t pid = start(dedupe({"--rows", big, "-o", path("u.xlsx")}, how), how);
    ASSERT_GT(pid, 0);
    // Ended while rows are added, once the workbook's files in TMPDIR have
    // grown: the library's own temporaries lose their names as soon as they
    // are made, and are only as safe as that.
    std::uintmax_t largest = 0;
    for (int waited = 0; largest < 64 * 1024 && running(pid) && waited < 20000; ++waited) {
      files_held_in(pid, work_.path(), &largest);
      ::usleep(500);
    }
    EXPECT_TRUE(running(pid)) << "the rows were never seen being written";
    ::kill(pid, signo);
    const Result r = finish(pid, how);
    EXPECT_EQ(r.status, 128 + signo) << r.err;
    expect_only({"big.xlsx"});
  }
}

TEST_F(CliTest, ADamagedSpreadsheetExitsOneNamingItAndWritesNothing) {
  const std::string whole = read_file(NIMBREL_SHEET_FIXTURES "/libreoffice.xlsx");
  const std::string cut = list("cut.xlsx", whole.substr(0, whole.size() - 200));
  const std::string old_unique = list("u.txt", "kept as it was\n");
  for (const Args& args : {Args{cut}, Args{"--rows", cut}, Args{"--sheet", "Elsewhere", list("m.xlsx", whole)}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Args with_outputs = args;
    with_outputs.insert(with_outputs.end(), {"-o", old_unique, "--duplicates", path("d.xlsx")});
    const Result r = run(with_outputs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("nimbrel-dedupe: " + args.back() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(read_file(old_unique), "kept as it was\n");
    EXPECT_FALSE(fs::exists(path("d.xlsx")));
  }
  EXPECT_NE(run({cut}).err.find("is a damaged zip archive"), std::string::npos);
}

}  // namespace
