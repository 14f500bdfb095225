// Helper threads that run one task at a time together with the caller, with
// events and progress kept on the caller's thread.
#ifndef NIMBREL_WORKER_POOL_H_
#define NIMBREL_WORKER_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "buffers.h"
#include "nimbrel/engine.h"

namespace nimbrel {

class WorkerPool {
 public:
  using Task = std::function<void(unsigned worker)>;

  // Starts min(workers, config::kMostWorkers) - 1 helpers through threads.start (std::thread when it is
  // empty), each with every signal blocked, so that a signal reaches the
  // caller's thread as it would without helpers. A helper that cannot be
  // started (the system has no thread to give) means fewer helpers, never a
  // failure: size() tells how many workers there are.
  WorkerPool(unsigned workers, const ThreadOptions& threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // The number of workers, the caller's thread included: at least 1.
  unsigned size() const noexcept { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Returns true once any worker has failed; a task checks it to stop early.
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

  // Runs task(w) for every worker w < size(), task(0) on the calling thread,
  // and returns when every one has finished. While it waits for the helpers
  // it runs pump on the calling thread every config::kWaitSlice; pump runs
  // nowhere else.
  // Throws the first exception the caller's share, the pump or a helper
  // threw, once no helper is running the task any more; cancelled() is then
  // true.
  void run(const Task& task, EventPump& pump);

 private:
  void serve(unsigned w);
  void stop() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;  // a new task or the end, for the helpers
  std::condition_variable done_;  // the last helper finished, for the caller
  std::uint64_t generation_ = 0;  // counts the tasks handed out
  std::size_t pending_ = 0;       // helpers still running the task
  const Task* task_ = nullptr;
  bool quit_ = false;
  // Per helper, from its last task; each on lines of its own, as a helper
  // writes its own while the others may be writing theirs.
  std::vector<Padded<std::exception_ptr>> errors_;
  std::atomic<bool> cancelled_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace nimbrel

#endif  // NIMBREL_WORKER_POOL_H_
