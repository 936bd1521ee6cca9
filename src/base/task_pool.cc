/*
 * Runs tasks on a fixed set of threads that the first Run starts, and counts the free tokens in an
 * atomic apart from the queue lock. Run queues a task and wakes one thread; the destructor lets
 * the threads drain the queue before it joins them.
 */
#include "base/task_pool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace nuvra {

int poolTokens(int perProcessor) {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) n = static_cast<long>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  // With perProcessor 2, eight processors give 16, and one gives the minimum of 4.
  return static_cast<int>(std::max<long>(4, n * perProcessor));
}

TaskPool::TaskPool(int tokens) : tokens_(std::max(1, tokens)), free_(tokens_) {}

TaskPool::~TaskPool() {
  std::vector<pthread_t> threads;
  {
    MutexLock lock(&mu_);
    stop_ = true;
    threads.swap(threads_);
  }
  cv_.SignalAll();
  // Joined without mu_, which the threads need to see stop_ and to empty the queue.
  for (pthread_t t : threads) pthread_join(t, nullptr);
}

bool TaskPool::TryAcquire() {
  int n = free_.load(std::memory_order_relaxed);
  while (n > 0) {
    // A failed exchange reloads n, so the loop tests the current count again. Acquire pairs with
    // the release in Release, making the previous holder's writes visible.
    if (free_.compare_exchange_weak(n, n - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void TaskPool::Release() { free_.fetch_add(1, std::memory_order_release); }

void TaskPool::Run(std::function<void()> fn) {
  {
    MutexLock lock(&mu_);
    // Checked under mu_, so two first callers cannot both start threads.
    if (threads_.empty()) startThreads();
    queue_.push_back(std::move(fn));
  }
  cv_.Signal();
}

void TaskPool::startThreads() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackSize);
  for (int i = 0; i < tokens_; ++i) {
    pthread_t t;
    if (pthread_create(&t, &attr, &TaskPool::threadMain, this) != 0) {
      // Without its threads the pool cannot keep its promise that a handed-over task runs.
      std::fprintf(stderr, "task pool: cannot start a thread\n");
      std::abort();
    }
    threads_.push_back(t);
  }
  pthread_attr_destroy(&attr);
}

void* TaskPool::threadMain(void* self) {
  auto* pool = static_cast<TaskPool*>(self);
  for (;;) {
    // Declared inside the loop but outside the lock, so each task and its captures are destroyed
    // before the next wait, without mu_ held.
    std::function<void()> fn;
    {
      MutexLock lock(&pool->mu_);
      while (!pool->stop_ && pool->queue_.empty()) pool->cv_.Wait();
      if (pool->queue_.empty()) return nullptr;  // stopping, and nothing left to run
      fn = std::move(pool->queue_.front());
      pool->queue_.pop_front();
    }
    fn();
  }
}

// Call this before starting the task that calls Done; otherwise Wait may see zero and return
// early.
void WaitGroup::Add(int n) {
  MutexLock lock(&mu_);
  pending_ += n;
}

void WaitGroup::Done() {
  MutexLock lock(&mu_);
  // Signalled under the lock, so a waiter cannot return and destroy cv_ while it is still in use.
  if (--pending_ == 0) cv_.SignalAll();
}

void WaitGroup::Wait() {
  MutexLock lock(&mu_);
  while (pending_ != 0) cv_.Wait();
}

}  // namespace nuvra
