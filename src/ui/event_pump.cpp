/*
 * Compares a clock reading with the time of the last run to decide whether to dispatch Qt events,
 * and counts the dispatches in progress.
 */
#include "event_pump.h"

#include <QCoreApplication>

#if defined(__linux__)
#include <time.h>
#endif

namespace nimbrel::ui {

QtEventPump::Clock::time_point QtEventPump::coarse_now() noexcept {
#if defined(__linux__) && defined(CLOCK_MONOTONIC_COARSE)
  // The same clock as steady_clock, read at the resolution of the system tick.
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                                         std::chrono::nanoseconds(now.tv_nsec)));
  }
#endif
  return Clock::now();
}

QtEventPump::QtEventPump(NowFunction now) : now_(now), last_run_(now_()) {}

void QtEventPump::pump() {
  if (interval_ > Clock::duration::zero()) {
    const Clock::time_point now = now_();
    if (now - last_run_ < interval_) return;
    // Set before dispatching, so that a pump() called from a handler within the interval returns
    // at once.
    last_run_ = now;
  }
  // A count rather than a flag, so an inner pump() that ends leaves the outer one counted.
  struct Running {
    Running() noexcept { ++running_; }
    ~Running() { --running_; }
  } running;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace nimbrel::ui
