// nimbrel-dedupe: the command-line front end of the engine. One list is
// scanned, two or more are merged, exactly as the wizard does it.
#include <signal.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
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
#include "nimbrel/merge.h"
#include "nimbrel/misc.h"
#include "nimbrel/run.h"
#include "options.h"
#include "output_file.h"

#ifndef NIMBREL_VERSION
#error "NIMBREL_VERSION must be defined by the build"
#endif

namespace {

using nimbrel::cli::Options;
using nimbrel::cli::Output;
using nimbrel::cli::UsageError;

constexpr const char* kProgram = "nimbrel-dedupe";

// Set by SIGINT, SIGTERM and SIGHUP. The run then unwinds at the next event
// pump or output block, so that every temporary file is removed on the way.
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
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // A second signal ends the program at once, should a blocked read or
  // write keep the first from being noticed.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup
    sigaction(signo, &action, nullptr);
  }
  // A closed pipe then shows as EPIPE from write(), reported like any other
  // write error, instead of ending the program silently.
  std::signal(SIGPIPE, SIG_IGN);
}

bool same_existing_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

bool is_device_or_pipe(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// True when both names lead to the same file, existing or not.
bool same_destination(const std::string& a, const std::string& b) {
  if (same_existing_file(a, b)) return true;
  std::error_code ec_a;
  std::error_code ec_b;
  const auto ca = std::filesystem::weakly_canonical(a, ec_a);
  const auto cb = std::filesystem::weakly_canonical(b, ec_b);
  return !ec_a && !ec_b && ca == cb;
}

void check_outputs(const Options& options) {
  std::vector<const std::string*> outputs;
  if (options.unique_path) outputs.push_back(&*options.unique_path);
  if (options.duplicates_path) outputs.push_back(&*options.duplicates_path);
  if (outputs.size() == 2 && !is_device_or_pipe(*outputs[0]) &&
      same_destination(*outputs[0], *outputs[1])) {
    throw UsageError("the unique addresses and the duplicates cannot go to the same file");
  }
  // We never overwrite a list we read.
  for (const std::string* output : outputs) {
    for (const std::string& list : options.lists) {
      if (same_existing_file(*output, list)) {
        throw nimbrel::Error(nimbrel::ErrorKind::kIo, *output,
                             "is one of the lists read; refusing to write over it");
      }
    }
  }
}

// Scans the one list or merges the lists; a work file that cannot be
// removed afterwards is a warning, and the results stand.
std::unique_ptr<nimbrel::RunOutcome> run(const Options& options, nimbrel::SeenSet& seen,
                                         nimbrel::EventPump& pump) {
  std::unique_ptr<nimbrel::RunOutcome> outcome =
      nimbrel::run_lists(options.lists, seen, nimbrel::null_progress_sink(), pump);
  for (const nimbrel::Error& warning : outcome->warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.what());
  }
  return outcome;
}

// Writes each text of list and a LF, gathered into blocks of 1 MiB.
void write_lines(const nimbrel::EntryRefList& list, Output& out) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<char> block(kBlock);
  std::size_t used = 0;
  const std::int32_t count = list.upper_bound();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string_view text = list.read(i);
    if (used + text.size() + 1 > kBlock) {
      out.write({block.data(), used});
      used = 0;
      throw_if_interrupted();
      if (text.size() + 1 > kBlock) {  // an item larger than a block
        out.write(text);
        out.write("\n");
        continue;
      }
    }
    std::memcpy(block.data() + used, text.data(), text.size());
    used += text.size();
    block[used++] = '\n';
  }
  if (used > 0) out.write({block.data(), used});
}

int run_command_line(int argc, char** argv) {
  const Options options = nimbrel::cli::parse_options(argc, argv);
  if (options.action == Options::Action::kHelp || options.action == Options::Action::kVersion) {
    Output out = Output::standard_output();
    out.write(options.action == Options::Action::kHelp
                  ? nimbrel::cli::help_text()
                  : std::string(kProgram) + " " + NIMBREL_VERSION + "\n");
    return 0;
  }
  check_outputs(options);

  // Open the destinations first, so that one that cannot be written is
  // reported before the lists are read.
  std::optional<Output> duplicates_out;
  if (options.duplicates_path) duplicates_out.emplace(Output::open_file(*options.duplicates_path));
  Output unique_out = options.unique_path ? Output::open_file(*options.unique_path)
                                          : Output::standard_output();

  nimbrel::SeenSet seen;
  InterruptPump pump;
  const std::unique_ptr<nimbrel::RunOutcome> outcome = run(options, seen, pump);
  const nimbrel::RunLists& store = outcome->lists;

  // Every file is complete before any is committed: a failure leaves all
  // targets as they were.
  if (duplicates_out) write_lines(store.duplicate_addresses, *duplicates_out);
  write_lines(store.unique_addresses, unique_out);
  throw_if_interrupted();
  if (duplicates_out) duplicates_out->commit();
  unique_out.commit();

  std::fprintf(stderr, "read %d, unique %d, duplicates %d\n",
               static_cast<int>(store.entries.upper_bound()), static_cast<int>(store.unique_count),
               static_cast<int>(store.duplicate_count));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  install_signal_handlers();
  try {
    return run_command_line(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr,
                 "%s: %s\n"
                 "Usage: %s [OPTION]... LIST...\n"
                 "Try '%s --help' for more information.\n",
                 kProgram, e.what(), kProgram, kProgram);
    return 2;
  } catch (const nimbrel::Error& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  } catch (const Interrupted& interrupted) {
    // Temporaries are gone with the unwinding; end as the signal would.
    nimbrel::remove_live_work_files();
    std::signal(interrupted.signo, SIG_DFL);
    std::raise(interrupted.signo);
    return 128 + interrupted.signo;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory for the lists\n", kProgram);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
