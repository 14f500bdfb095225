#include "background_job.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <utility>

#include "nimbrel/signals.h"

namespace nimbrel::ui {

BackgroundJob::BackgroundJob(Work work, Show show, QObject* parent)
    : QObject(parent),
      show_(std::move(show)),
      // Posted to this object's thread, the window thread; a wake-up still
      // queued when the job goes is dropped with it.
      channel_([this] { QMetaObject::invokeMethod(this, &BackgroundJob::serve, Qt::QueuedConnection); }),
      work_(std::move(work)) {
  thread_ = QThread::create([this] {
    std::exception_ptr error;
    try {
      work_(channel_);
    } catch (...) {
      error = std::current_exception();
    }
    channel_.finish(error);
  });
  thread_->setParent(this);
  // Signals are the window thread's: the job's thread takes none of them.
  const SignalsHeld blocked(SignalsHeld::Which::kAll);
  thread_->start();
}

BackgroundJob::~BackgroundJob() { stop(-1); }

bool BackgroundJob::stop(int wait_ms) {
  channel_.request_stop();
  going_ = false;
  if (wait_ms < 0) return thread_->wait(QDeadlineTimer(QDeadlineTimer::Forever));
  return thread_->wait(QDeadlineTimer(wait_ms));
}

void BackgroundJob::serve() {
  if (!going_) return;
  const RunChannel::Taken taken = channel_.take();
  if (taken.finished) {
    thread_->wait();  // it has nothing left to do but return
    deleteLater();
  }
  show_(taken);
  if (taken.finished) going_ = false;
}

}  // namespace nimbrel::ui
