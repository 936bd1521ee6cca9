#include "base/job_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace nuvra {

JobQueue::JobQueue(int slots) : slots_(std::max(1, slots)) {}

JobQueue::~JobQueue() {
  std::vector<std::thread> workers;
  {
    MutexLock lock(&mu_);
    while (pending_ != 0) idle_.Wait();
    stop_ = true;
    workers.swap(workers_);
  }
  queued_.SignalAll();
  for (std::thread& t : workers) t.join();
}

void JobQueue::Post(std::function<void()> job) {
  mu_.Lock();
  ++pending_;
  queue_.push_back(std::move(job));
  const int running = static_cast<int>(workers_.size());
  if (running < slots_ && busy_ + static_cast<int>(queue_.size()) > running) {
    try {
      workers_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      // No thread to spare: the job waits for a running thread, or, with none at all, runs
      // right here.
      if (workers_.empty()) {
        std::function<void()> mine = std::move(queue_.back());
        queue_.pop_back();
        mu_.Unlock();
        runOne(std::move(mine), false);
        return;
      }
    }
  }
  mu_.Unlock();
  queued_.Signal();
}

void JobQueue::Wait() {
  MutexLock lock(&mu_);
  while (pending_ != 0) idle_.Wait();
  if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
}

void JobQueue::runOne(std::function<void()> job, bool onWorker) {
  std::exception_ptr err;
  try {
    job();
  } catch (...) {
    err = std::current_exception();
  }
  job = nullptr;  // release what the job captured before it counts as ended
  MutexLock lock(&mu_);
  if (onWorker) --busy_;
  if (err && !fault_) fault_ = err;
  if (--pending_ == 0) idle_.SignalAll();
}

void JobQueue::workerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(&mu_);
      while (!stop_ && queue_.empty()) queued_.Wait();
      if (queue_.empty()) return;  // stopping, and nothing left to run
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    runOne(std::move(job), true);
  }
}

}  // namespace nuvra
