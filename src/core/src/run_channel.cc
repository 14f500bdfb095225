#include "nimbrel/run_channel.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <time.h>
#endif

namespace nimbrel {

RunChannel::Clock::time_point RunChannel::coarse_now() noexcept {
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

RunChannel::RunChannel(Wake wake, NowFunction now)
    : wake_(std::move(wake)), now_(now), last_wake_(now_()), last_read_(last_wake_) {}

std::uint64_t RunChannel::packed(std::int32_t position, std::int32_t total) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(position)} << 32 | static_cast<std::uint32_t>(total);
}

RunChannel::Taken::Report RunChannel::unpacked(std::uint64_t report) noexcept {
  return {static_cast<std::int32_t>(report >> 32), static_cast<std::int32_t>(report & 0xffffffffu)};
}

void RunChannel::Sink::show_progress(std::int32_t position, std::int32_t total) {
  if (total <= 0 || position < 0) return;  // changes nothing on screen
  const std::uint64_t report = packed(position, total);
  // latest_ before text_, and text_ released: a take() that sees a text
  // report sees a latest report at least as recent.
  channel_.latest_.store(report, std::memory_order_relaxed);
  if (position > 0) channel_.text_.store(report, std::memory_order_release);
  RunChannel& c = channel_;
  if (++c.unread_ < c.stride_) return;
  c.unread_ = 0;
  const Clock::time_point now = c.now_();
  // Reads closer together than kReadEvery double the stride; farther apart,
  // it shrinks in proportion, so a pace that drops is followed at once.
  const Clock::duration since_read = now - c.last_read_;
  if (since_read < kReadEvery) {
    c.stride_ = std::min(c.stride_ * 2, kMostUnread);
  } else {
    c.stride_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(c.stride_ * kReadEvery / since_read));
  }
  c.last_read_ = now;
  if (now - c.last_wake_ >= kFrame) {
    c.last_wake_ = now;
    c.wake_once();
  }
}

void RunChannel::Pump::pump() {
  if (channel_.stop_.load(std::memory_order_relaxed)) throw RunStopped();
}

void RunChannel::wake_once() {
  if (!wake_waiting_.exchange(true, std::memory_order_acq_rel)) wake_();
}

void RunChannel::loaded(std::int32_t n) {
  {
    std::lock_guard lock(mutex_);
    loaded_ = n;
  }
  wake_once();
}

void RunChannel::finish(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = std::move(error);
  }
  wake_once();
}

RunChannel::Taken RunChannel::take() {
  // Cleared first: whatever the run adds from here on either is seen below
  // or wakes again.
  wake_waiting_.store(false, std::memory_order_release);
  Taken taken;
  {
    std::lock_guard lock(mutex_);
    taken.loaded = std::exchange(loaded_, std::nullopt);
    taken.finished = finished_;
    taken.error = error_;
  }
  if (const std::uint64_t text = text_.load(std::memory_order_acquire); text != kNone) taken.text = unpacked(text);
  if (const std::uint64_t latest = latest_.load(std::memory_order_relaxed); latest != kNone) {
    taken.latest = unpacked(latest);
  }
  return taken;
}

}  // namespace nimbrel
