// nimbrel-dedupe: the command-line front end of the engine. One list is
// scanned, two or more are merged, exactly as the wizard does it.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/list_sources.h"
#include "nimbrel/merge.h"
#include "nimbrel/misc.h"
#include "nimbrel/output.h"
#include "nimbrel/repeat_report.h"
#include "nimbrel/text.h"
#include "nimbrel/run.h"
#include "nimbrel/sheets.h"
#include "nimbrel/signals.h"
#include "nimbrel/start_up.h"
#include "options.h"

#ifndef NIMBREL_VERSION
#error "NIMBREL_VERSION must be defined by the build"
#endif
#ifndef NIMBREL_COPYRIGHT
#error "NIMBREL_COPYRIGHT must be defined by the build"
#endif

namespace {

using nimbrel::cli::Options;
using nimbrel::cli::UsageError;

constexpr const char* kProgram = "nimbrel-dedupe";
constexpr const char* kCopyright = NIMBREL_COPYRIGHT;

// An error as the user sees it: the file's name, then the reason, each with
// its control characters escaped, so that nothing a name, a header cell or a
// typed value holds can forge a line of its own or steer the terminal.
std::string shown(const nimbrel::Error& e, const char* separator = ": ") {
  const std::string reason = nimbrel::escaped_name(e.reason());
  return e.path().empty() ? reason : nimbrel::escaped_name(e.path()) + separator + reason;
}

// Set by SIGINT, SIGTERM, SIGHUP and SIGQUIT. The run then unwinds at the
// next event pump, output block or interrupted write, so that every temporary
// file and the work file are removed on the way; the program then ends by the
// same signal.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_signal(int signo) { g_signal = signo; }

struct Interrupted {
  int signo;
};

void throw_if_interrupted() {
  if (g_signal != 0) [[unlikely]] throw Interrupted{g_signal};
}

class InterruptPump final : public nimbrel::EventPump {
 public:
  void pump() override { throw_if_interrupted(); }
};

void install_signal_handlers() {
  // No SA_RESTART: a write blocked on a pipe or a device returns EINTR, so
  // that the signal is noticed there too.
  nimbrel::catch_ending_signals(on_signal, 0);
  // A closed pipe then shows as EPIPE from write(), so that the program can
  // remove its temporaries before it ends (quietly, see main()), and a
  // file-size limit as EFBIG ("File too large"), reported like any other
  // write error instead of ending the program with its temporaries left.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// The name under which the file behind a list can be compared with an
// output: "-" is whatever standard input is.
std::string file_of_list(const std::string& list) { return list == "-" ? "/dev/stdin" : list; }

// Writes all of text to standard output. Throws Error on failure.
void write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      nimbrel::Error failure = nimbrel::io_error("standard output", "cannot write", error);
      if (error == EPIPE) failure = nimbrel::Error(nimbrel::ErrorKind::kReaderGone, failure.path(), failure.reason());
      throw failure;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The option whose rows go to standard output ("-o" for the unique rows, its
// default), or null when rows go to none: one output may go there at most,
// and the report of repeats holds no rows.
const char* rows_to_standard_output(const Options& options) {
  const auto dash = [](const std::optional<std::string>& path) { return path && *path == "-"; };
  if (!options.rows || dash(options.report_path)) return nullptr;
  if (dash(options.set_aside_path)) return "--set-aside";
  if (dash(options.duplicates_path)) return "--duplicates";
  if (dash(options.left_out_path)) return "--left-out";
  return !options.unique_path || *options.unique_path == "-" ? "-o" : nullptr;
}

// Refuses rows of a spreadsheet that would go to a terminal: they are a zip
// archive's bytes, which no one can read there and which would steer the
// terminal. A pipe or a file on standard output takes them.
void refuse_sheet_to_terminal(const Options& options, const std::string& list) {
  const char* option = rows_to_standard_output(options);
  if (option == nullptr || ::isatty(STDOUT_FILENO) == 0) return;
  throw UsageError((list == "-" ? std::string("standard input") : list) +
                   ": the rows of a spreadsheet are written as a spreadsheet, which a terminal cannot show: give " +
                   option + " FILE");
}

// The run as the options ask for it. Unlike the wizard, this program sits in
// pipelines: "-" is standard input, and pipes, named pipes and process
// substitutions are lists too.
nimbrel::RunOptions run_options(const Options& options) {
  nimbrel::RunOptions run;
  run.reading = {options.addresses ? nimbrel::Reading::kAddresses : nimbrel::Reading::kClassic, options.columns,
                 options.delimiter, options.headers, options.sheet.value_or("")};
  run.sources = {.streams = true, .descriptor_name = "-", .descriptor = STDIN_FILENO,
                 .descriptor_label = "standard input"};
  if (options.rows) run.rows = nimbrel::RowKeeping::kRequire;
  // Do-not-mail lists are read by the run; where each entry stands is
  // kept only for --report.
  run.exclude = options.exclude;
  run.origins = options.report_path.has_value();
  return run;
}

// Scans the one list or merges the lists; a work file that cannot be
// removed afterwards is a warning, and the results stand.
std::unique_ptr<nimbrel::RunOutcome> run(const Options& options, nimbrel::SeenSet& seen,
                                         nimbrel::EventPump& pump) {
  std::unique_ptr<nimbrel::RunOutcome> outcome =
      nimbrel::run_lists(options.lists, seen, nimbrel::null_progress_sink(), pump, run_options(options));
  for (const nimbrel::Error& warning : outcome->warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, shown(warning).c_str());
  }
  for (nimbrel::ListWarning warning : outcome->list_warnings) {
    if (warning.list == "-") warning.list = "standard input";
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, nimbrel::escaped_name(nimbrel::warning_line(warning)).c_str());
  }
  return outcome;
}

int run_command_line(int argc, char** argv) {
  // With no list, a pipe or a redirected file is the list, as for sort or
  // uniq; a terminal is not, since a user who forgot the list would see the
  // program wait for typing instead of the usage error.
  const Options options = nimbrel::cli::parse_options(argc, argv, ::isatty(STDIN_FILENO) == 0);
  if (options.action == Options::Action::kHelp || options.action == Options::Action::kVersion) {
    write_standard_output(options.action == Options::Action::kHelp
                              ? nimbrel::cli::help_text()
                              : std::string(kProgram) + " " + NIMBREL_VERSION + "\n" + kCopyright + "\n");
    return 0;
  }
  // Every output is resolved, checked and opened before the lists are read,
  // so that one that cannot be written is reported before any work is done.
  // "-" is standard output, as it is for the unique addresses by default.
  const auto target_of = [](const std::optional<std::string>& path) {
    return !path || *path == "-" ? nimbrel::OutputTarget::standard() : nimbrel::OutputTarget::file(*path);
  };
  std::vector<nimbrel::OutputTarget> targets;
  if (options.set_aside_path) targets.push_back(target_of(options.set_aside_path));
  if (options.duplicates_path) targets.push_back(target_of(options.duplicates_path));
  if (options.left_out_path) targets.push_back(target_of(options.left_out_path));
  if (options.report_path) targets.push_back(target_of(options.report_path));
  targets.push_back(target_of(options.unique_path));
  // A spreadsheet is known by its name or its first bytes before it is read
  // (standard input only once read, below).
  for (const std::string& list : options.lists) {
    if (list != "-" && nimbrel::is_spreadsheet_file(list)) refuse_sheet_to_terminal(options, list);
  }
  std::vector<std::string> inputs;
  for (const std::string& list : options.lists) {
    // A closed standard input is taken over by /dev/null at start-up; read
    // as a list it would give an empty one, and replace the outputs with
    // nothing. It is an error, as a closed standard output is.
    if (list == "-" && !nimbrel::open_at_start(STDIN_FILENO)) {
      throw nimbrel::Error(nimbrel::ErrorKind::kIo, {}, "standard input was not open");
    }
    inputs.push_back(file_of_list(list));
  }
  // A do-not-mail list is read too: never an output.
  for (const std::string& list : options.exclude) {
    if (list == "-" && !nimbrel::open_at_start(STDIN_FILENO)) {
      throw nimbrel::Error(nimbrel::ErrorKind::kIo, {}, "standard input was not open");
    }
    inputs.push_back(file_of_list(list));
  }
  std::optional<nimbrel::OutputSet> outputs;
  try {
    outputs.emplace(targets, inputs);
  } catch (const nimbrel::Error& e) {
    if (e.kind() == nimbrel::ErrorKind::kSameFile) {
      const bool only_two = targets.size() == 2 && options.duplicates_path;
      throw UsageError(std::string(only_two ? "the unique addresses and the duplicates" : "two outputs") +
                       " cannot go to the same file (" + shown(e, " ") + ")");
    }
    throw;
  }
  for (const nimbrel::Error& leftover : outputs->leftovers()) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, shown(leftover).c_str());
  }

  nimbrel::SeenSet seen;
  InterruptPump pump;
  const std::unique_ptr<nimbrel::RunOutcome> outcome = run(options, seen, pump);
  const nimbrel::RunLists& store = outcome->lists;
  // Writing needs only the lists: the seen-set's tables go back to the
  // system before the outputs take their buffers, so that a run peaks while
  // it classifies, not while it writes.
  seen.clear();

  // With --rows the outputs are made of the lists' own records; the report
  // of repeats stays one of addresses.
  const nimbrel::KeptRows* rows = outcome->rows.get();
  if (rows != nullptr && rows->sheet() != nimbrel::SheetKind::kNone) {
    refuse_sheet_to_terminal(options, options.lists.front());
  }
  // One a target, in the order of `targets`.
  std::vector<nimbrel::Lines> lists;
  if (options.set_aside_path) {
    lists.push_back(rows != nullptr ? rows->set_aside_rows() : nimbrel::set_aside_lines(outcome->set_aside));
  }
  if (options.duplicates_path) {
    lists.push_back(rows != nullptr ? rows->duplicate_rows() : nimbrel::lines_of(store.duplicate_addresses));
  }
  if (options.left_out_path) {
    lists.push_back(rows != nullptr ? rows->left_out_rows() : nimbrel::lines_of(outcome->left_out));
  }
  // Standard input is named in the report as in every message and in the
  // set-aside lines.
  std::vector<std::string> report_names = outcome->inputs;
  for (std::string& name : report_names) {
    if (name == "-") name = "standard input";
  }
  if (options.report_path) lists.push_back(nimbrel::repeat_report_lines(store, outcome->origins, report_names));
  lists.push_back(rows != nullptr ? rows->unique_rows() : nimbrel::lines_of(store.unique_addresses));
  std::vector<nimbrel::Error> warnings;
  try {
    warnings = outputs->write_and_commit(lists, pump);
  } catch (const nimbrel::Error& e) {
    // No more output is wanted where the reader went away; but a file that
    // was asked for and is therefore not written is a failure to report.
    const std::vector<std::string> unwritten = outputs->unwritten_files();
    if (e.kind() != nimbrel::ErrorKind::kReaderGone || unwritten.empty() || g_signal != 0) throw;
    std::string names;
    for (const std::string& name : unwritten) names += (names.empty() ? "" : ", ") + nimbrel::escaped_name(name);
    throw nimbrel::Error(nimbrel::ErrorKind::kIo, {},
                         names + ": not written, since the reader of " + nimbrel::escaped_name(e.path()) +
                             " went away");
  }
  for (const nimbrel::Error& warning : warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, shown(warning).c_str());
  }

  if (!options.quiet) {
    std::string aside_total;
    if (!outcome->set_aside.empty()) aside_total = ", set aside " + std::to_string(outcome->set_aside.size());
    // --rows: what is set aside are the records without an address.
    std::string rows_total;
    if (rows != nullptr) {
      aside_total.clear();
      if (rows->set_aside_count() > 0) aside_total = ", set aside " + std::to_string(rows->set_aside_count());
      rows_total = ", rows " + std::to_string(rows->unique_count());
    }
    std::string left_out_total;
    if (!options.exclude.empty()) left_out_total = ", left out " + std::to_string(outcome->left_out.upper_bound());
    std::fprintf(stderr, "read %d, unique %d, duplicates %d%s%s%s\n",
                 static_cast<int>(store.entries.upper_bound()), static_cast<int>(store.unique_count),
                 static_cast<int>(store.duplicate_count), left_out_total.c_str(), aside_total.c_str(),
                 rows_total.c_str());
  }
  // A signal that came once the work was done still ends the program by it.
  if (g_signal != 0) nimbrel::end_by_signal(g_signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  nimbrel::note_start_up();
  install_signal_handlers();
  try {
    return run_command_line(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr,
                 "%s: %s\n"
                 "Usage: %s [OPTION]... LIST...\n"
                 "Try '%s --help' for more information.\n",
                 kProgram, nimbrel::escaped_name(e.what()).c_str(), kProgram, kProgram);
    return 2;
  } catch (const nimbrel::Error& e) {
    // A signal may end a wait with an error (EINTR) instead of at a pump.
    if (g_signal != 0) nimbrel::end_by_signal(g_signal);
    // As sort or awk before a closed pipe, but with the temporaries gone
    // (the unwinding removed them) and no signal death: no more output was
    // wanted, which is no failure.
    if (e.kind() == nimbrel::ErrorKind::kReaderGone) return 0;
    std::fprintf(stderr, "%s: %s\n", kProgram, shown(e).c_str());
    return 1;
  } catch (const Interrupted& interrupted) {
    // Temporaries are gone with the unwinding; end as the signal would.
    nimbrel::end_by_signal(interrupted.signo);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory for the lists\n", kProgram);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, nimbrel::escaped_name(e.what()).c_str());
    return 1;
  }
}
