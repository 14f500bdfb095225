// The signals that end a program, the same way for every front end: holding
// them off for a moment, catching them, and ending by one once the files the
// program must not leave behind are gone.
#ifndef NIMBREL_SIGNALS_H_
#define NIMBREL_SIGNALS_H_

#include <signal.h>

#include <array>

namespace nimbrel {

// The signals by which a user or the system asks a program to end.
inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Holds signals off the calling thread for the lifetime of the object; they
// stay pending and arrive when it ends. kEnding holds kEndingSignals, so that
// a step and its record are never cut apart by the program's own handler;
// kEndingAndStopping also holds those that stop a program or may be given a
// handler that ends it (SIGTSTP, SIGALRM, SIGUSR1, SIGUSR2), so that a set of
// renames and their undoing run to their end; kAll holds every signal that
// can be held, for a thread started meanwhile to inherit, so that signals
// reach only the threads that handle them.
class SignalsHeld {
 public:
  enum class Which { kEnding, kEndingAndStopping, kAll };
  explicit SignalsHeld(Which which) noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
  bool held_ = false;
};

// Makes `handler` the handler of every signal of kEndingSignals, with
// sa_flags `flags`, except those ignored when the program started (nohup),
// which stay ignored.
void catch_ending_signals(void (*handler)(int), int flags) noexcept;

// Removes every file that the engine created under a name and has not yet
// removed or put in place (a merge work file, the temporary of an output
// where the file system cannot make nameless files), as long as the name
// still leads to that file. Async-signal-safe: a signal handler may call it.
void remove_live_files() noexcept;

// Ends the program as the signal `signo` would had it not been caught: the
// files of remove_live_files() go first, then the signal's default action
// ends the process, with the status a shell expects (128 + signo should it
// not). Async-signal-safe; flushes no stream.
[[noreturn]] void end_by_signal(int signo) noexcept;

}  // namespace nimbrel

#endif  // NIMBREL_SIGNALS_H_
