// Long work on a thread of its own, shown on the window thread: a run of
// the engine, the reading of do-not-mail lists, or the writing of a list
// saved. The window thread only shows what the job reports, at most once a
// frame, as queued events, so any modal dialog may be open meanwhile and
// the work goes on.
#ifndef NIMBREL_UI_BACKGROUND_JOB_H_
#define NIMBREL_UI_BACKGROUND_JOB_H_

#include <QObject>
#include <functional>
#include <memory>

#include "nimbrel/run_channel.h"

class QThread;

namespace nimbrel::ui {

class BackgroundJob final : public QObject {
 public:
  // Runs on the job's thread with the job's channel: its sink and pump go
  // to the engine, and its pump throws RunStopped once a stop is asked
  // for. What it throws ends the job with that error. What it writes for
  // the window thread is visible there once Show sees `finished`.
  using Work = std::function<void(RunChannel& channel)>;
  // Runs on the window thread each time the job has something new to show;
  // the last time with `finished` set (and `error` when the work threw).
  // The job deletes itself (later) once that call has returned.
  using Show = std::function<void(const RunChannel::Taken& taken)>;

  // Starts `work` on a thread of its own at once. `parent` owns the job
  // until it has finished.
  BackgroundJob(Work work, Show show, QObject* parent);
  // Asks the work to stop and waits for its thread.
  ~BackgroundJob() override;

  // False once the last Show has returned, or once stop() was called.
  bool going() const noexcept { return going_; }

  // Asks the work to stop at its next pump and waits up to `wait_ms` for
  // its thread to end (negative: as long as it takes). Returns true iff it
  // has ended. No Show follows.
  bool stop(int wait_ms);

 private:
  // Takes what the channel holds and shows it.
  void serve();

  Show show_;
  RunChannel channel_;
  Work work_;
  QThread* thread_ = nullptr;  // a child of this
  bool going_ = true;
};

}  // namespace nimbrel::ui

#endif  // NIMBREL_UI_BACKGROUND_JOB_H_
