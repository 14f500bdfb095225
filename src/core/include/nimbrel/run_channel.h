// What a run on a thread of its own shares with the thread that shows it:
// a stop flag that the run reads between blocks, and the run's progress,
// kept until the showing thread takes it. The run's thread never touches
// what the showing thread owns; it only wakes it, at most once a frame.
#ifndef NIMBREL_RUN_CHANNEL_H_
#define NIMBREL_RUN_CHANNEL_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "nimbrel/engine.h"

namespace nimbrel {

// Thrown by RunChannel::pump() once a stop has been asked for: the run
// unwinds as from any failure (its work file removed) and gives nothing.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "the run was stopped"; }
};

// One run's link between its own thread (the run side: sink(), pump(),
// loaded(), finish()) and the thread that shows it (the showing side:
// take(), request_stop()). Every member may be called from either side
// unless it says otherwise.
class RunChannel {
 public:
  using Clock = std::chrono::steady_clock;
  // Reads the clock; a test hands in one it moves by hand.
  using NowFunction = Clock::time_point (*)();

  // About one frame: as often as a page paints, so that the bar moves
  // smoothly and the showing thread spends nothing measurable on it.
  static constexpr Clock::duration kFrame = std::chrono::milliseconds(15);

  // Called on the run's thread when the showing side has something new to
  // take: at most once a frame for progress, always after loaded() and
  // finish(), and never again until take() has run. It must only post a
  // wake-up to the showing thread (a queued event), never wait for it.
  using Wake = std::function<void()>;

  explicit RunChannel(Wake wake, NowFunction now = &coarse_now);
  RunChannel(const RunChannel&) = delete;
  RunChannel& operator=(const RunChannel&) = delete;

  // The monotonic clock at the resolution the system keeps without asking
  // the hardware: a read costs a few nanoseconds, so the run may read it
  // after every item. Where the system has no such clock, steady_clock.
  static Clock::time_point coarse_now() noexcept;

  // Run side. The sink keeps the reports for take() and wakes the showing
  // side when a frame has passed since it last did; the pump throws
  // RunStopped once request_stop() has been called. Both cost an atomic
  // access or two per call. The sink reads the clock at every report while
  // reports are rare, and about every sixteenth of a frame (every
  // kMostUnread reports at most) when they come by the million: a run that
  // reports every entry spends nothing measurable on the clock, and a wake
  // comes about a sixteenth of a frame late while the pace holds.
  ProgressSink& sink() noexcept { return sink_; }
  EventPump& pump() noexcept { return pump_; }
  // The entries are loaded: `n` of them. Wakes the showing side.
  void loaded(std::int32_t n);
  // The run has ended: whatever it wrote before this call is visible to the
  // showing side once take() reports finished. `error` is what stopped it
  // (null when it finished). Wakes the showing side.
  void finish(std::exception_ptr error = nullptr);

  // Showing side. Asks the run to stop at its next pump().
  void request_stop() noexcept { stop_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const noexcept { return stop_.load(std::memory_order_relaxed); }

  // What has happened since the last take(). Shown in this order, the
  // reports leave on screen exactly what showing every report in turn
  // would: `text` is the latest report with a position and a total above
  // 0 (the one that last set a percentage), `latest` the latest with a
  // total above 0; a report with a total of 0 changes nothing.
  struct Taken {
    struct Report {
      std::int32_t position;
      std::int32_t total;
    };
    std::optional<Report> text;
    std::optional<Report> latest;
    std::optional<std::int32_t> loaded;  // once, at the take after loaded()
    bool finished = false;               // from the take after finish() on
    std::exception_ptr error;            // with finished
  };
  Taken take();

 private:
  class Sink final : public ProgressSink {
   public:
    explicit Sink(RunChannel& channel) : channel_(channel) {}
    void show_progress(std::int32_t position, std::int32_t total) override;

   private:
    RunChannel& channel_;
  };
  class Pump final : public EventPump {
   public:
    explicit Pump(RunChannel& channel) : channel_(channel) {}
    void pump() override;

   private:
    RunChannel& channel_;
  };

  static std::uint64_t packed(std::int32_t position, std::int32_t total) noexcept;
  static Taken::Report unpacked(std::uint64_t report) noexcept;
  // Wakes the showing side unless a wake is already waiting for take().
  void wake_once();

  Wake wake_;
  NowFunction now_;
  Sink sink_{*this};
  Pump pump_{*this};
  std::atomic<bool> stop_{false};
  // Reports, packed as position << 32 | total; kNone while none came.
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::atomic<std::uint64_t> text_{kNone};
  std::atomic<std::uint64_t> latest_{kNone};
  std::atomic<bool> wake_waiting_{false};
  // The sink aims to read the clock this often, and lets at most
  // kMostUnread reports go by without reading it.
  static constexpr Clock::duration kReadEvery = kFrame / 16;
  static constexpr std::uint32_t kMostUnread = 256;
  // Only the run's thread reads and writes these.
  Clock::time_point last_wake_;
  Clock::time_point last_read_;
  std::uint32_t stride_ = 1;      // reports between two reads of the clock
  std::uint32_t unread_ = 0;      // reports since the last read

  std::mutex mutex_;  // guards what follows
  std::optional<std::int32_t> loaded_;
  bool finished_ = false;
  std::exception_ptr error_;
};

}  // namespace nimbrel

#endif  // NIMBREL_RUN_CHANNEL_H_
