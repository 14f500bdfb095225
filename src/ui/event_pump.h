// The event pump that the engine calls after every item it handles. It is
// called millions of times in a long run, so a call costs one read of a
// coarse monotonic clock unless a frame's time has passed, when it runs every
// waiting event (painting, clicks, window closes) and returns.
#ifndef NIMBREL_UI_EVENT_PUMP_H_
#define NIMBREL_UI_EVENT_PUMP_H_

#include <chrono>

#include "nimbrel/engine.h"

namespace nimbrel::ui {

class QtEventPump final : public EventPump {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = Clock::time_point (*)();

  // About one frame: often enough that the window keeps painting and a
  // close is acted on at once, seldom enough to cost nothing measurable.
  static constexpr Clock::duration kFrame = std::chrono::milliseconds(15);

  // `now` is the clock read; tests hand in a clock they move by hand.
  explicit QtEventPump(NowFunction now = &coarse_now);

  // The monotonic clock at the few milliseconds' resolution that the
  // system keeps without asking the hardware: a read costs a few
  // nanoseconds and, unlike a precise read, does not stall the work around
  // it. Where the system has no such clock, the precise one.
  static Clock::time_point coarse_now() noexcept;

  // Runs the waiting events iff at least interval() has passed since the
  // last time they were run here (or since construction).
  void pump() override;

  // True while a pump() of any QtEventPump is running the waiting events,
  // that is, while a handler runs in the middle of a run: a handler that
  // waited there (in a modal loop of its own) would hold the run up until
  // it returned.
  static bool running_events() noexcept { return running_ > 0; }

  // Zero makes every call run the waiting events.
  void set_interval(Clock::duration interval) noexcept { interval_ = interval; }
  Clock::duration interval() const noexcept { return interval_; }

 private:
  NowFunction now_;
  Clock::duration interval_ = kFrame;
  Clock::time_point last_run_;
  static inline int running_ = 0;  // pumps running the events; one UI thread
};

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_EVENT_PUMP_H_
