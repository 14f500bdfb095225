/*
 * Blocks signals for the length of a scope, installs handlers for the ending signals, and ends the
 * process by a signal's default action.
 */
#include "nimbrel/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace nimbrel {

SignalsHeld::SignalsHeld(Which which) noexcept {
  sigset_t set;
  sigemptyset(&set);
  if (which == Which::kAll) sigfillset(&set);
  for (const int signo : kEndingSignals) sigaddset(&set, signo);
  if (which == Which::kEndingAndStopping) {
    for (const int signo : {SIGTSTP, SIGALRM, SIGUSR1, SIGUSR2}) sigaddset(&set, signo);
  }
  held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
}

SignalsHeld::~SignalsHeld() {
  // Restores the saved mask instead of unblocking the set, so signals blocked beforehand stay
  // blocked.
  if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void catch_ending_signals(void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  for (const int signo : kEndingSignals) {
    struct sigaction old {};
    // A signal already ignored, as nohup leaves SIGHUP, stays ignored.
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signo, &action, nullptr);
  }
}

void end_by_signal(int signo) noexcept {
  // Must come first: the process does not outlive the default action.
  remove_live_files();
  // The default action gives the status a shell expects; it runs as soon as
  // the signal is let through.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signo, &fallback, nullptr);
  // Inside its own handler the signal is normally blocked, and raise would only leave it pending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
  ::_exit(128 + signo);
}

}  // namespace nimbrel
