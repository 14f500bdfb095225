/*
 * Shares one task at a time between the calling thread and its helpers. Under the mutex, run
 * publishes the task, sets the pending count and raises the generation; each helper in serve wakes
 * on the new generation, runs its share, stores its error and counts itself off. The caller pumps
 * events until the count is zero, then rethrows the first error found.
 */
#include "worker_pool.h"

#include <algorithm>
#include <system_error>

#include "config.h"
#include "nimbrel/signals.h"

namespace nimbrel {

// Asking for 0 or 1 workers gives no helpers. The slots are sized before any thread starts and
// never resized, so helpers can index them safely even if fewer start.
WorkerPool::WorkerPool(unsigned workers, const ThreadOptions& threads)
    : errors_(std::clamp(workers, 1u, config::kMostWorkers) - 1) {
  helpers_.reserve(errors_.size());
  // The helpers inherit the mask: every signal stays the caller's.
  const SignalsHeld blocked(SignalsHeld::Which::kAll);
  for (unsigned w = 1; w <= errors_.size(); ++w) {
    std::function<void()> body = [this, w] { serve(w); };
    try {
      helpers_.push_back(threads.start ? threads.start(std::move(body)) : std::thread(std::move(body)));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the work goes on with those started
    }
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::run(const Task& task, EventPump& pump) {
  if (helpers_.empty()) {
    task(0);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    pending_ = helpers_.size();
    ++generation_;
  }
  wake_.notify_all();
  std::exception_ptr error;
  try {
    task(0);
  } catch (...) {
    error = std::current_exception();
    cancelled_ = true;
  }
  std::unique_lock lock(mutex_);
  while (pending_ > 0) {
    // After a failure the pump is not run again, but the helpers must still finish, as they use
    // the caller's task.
    if (error) {
      done_.wait(lock, [this] { return pending_ == 0; });
      break;
    }
    if (done_.wait_for(lock, config::kWaitSlice, [this] { return pending_ == 0; })) break;
    // Released so that helpers can count themselves off while the pump runs.
    lock.unlock();
    try {
      pump.pump();
    } catch (...) {
      error = std::current_exception();
      cancelled_ = true;
    }
    lock.lock();
  }
  task_ = nullptr;
  for (Padded<std::exception_ptr>& e : errors_) {
    // An error of the caller or the pump wins, then that of the lowest-numbered helper.
    if (e.value && !error) error = e.value;
    e.value = nullptr;
  }
  lock.unlock();
  if (error) {
    cancelled_ = true;
    std::rethrow_exception(error);
  }
}

void WorkerPool::serve(unsigned w) {
  std::uint64_t served = 0;
  for (;;) {
    const Task* task = nullptr;
    {
      std::unique_lock lock(mutex_);
      // A helper that starts waiting after the notification still sees the changed generation and
      // misses no task.
      wake_.wait(lock, [&] { return generation_ != served; });
      served = generation_;
      if (quit_) return;
      task = task_;
    }
    std::exception_ptr error;
    try {
      (*task)(w);
    } catch (...) {
      error = std::current_exception();
      cancelled_ = true;
    }
    std::lock_guard lock(mutex_);
    errors_[w - 1].value = error;
    if (--pending_ == 0) done_.notify_one();
  }
}

void WorkerPool::stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // Helpers wait for a new generation, not for quit_, so without this step they would sleep on
    // and join would hang.
    ++generation_;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
  helpers_.clear();
}

}  // namespace nimbrel
