// TaskPool: a fixed set of threads with exactly as many tokens, for work that must never wait
// for a free thread.
//
// A caller takes a token with TryAcquire (never blocks); only then may it hand a task to Run.
// The task gives its token back with Release as soon as its main work is done, which may be
// before the task itself returns. Because there are never more tokens than threads, a task
// handed over always finds a thread soon, and the number of extra tasks at once is bounded by
// the token count. Without a token the caller does the work itself.
//
// Threads are started on first use and have a 512 KiB stack (the smallest default of the
// supported systems), so code run on them must not recurse by data-controlled depth. The
// destructor waits for every task handed over and joins the threads.
//
// Thread-safety: all members may be called from any thread.
#ifndef NUVRA_BASE_TASK_POOL_H_
#define NUVRA_BASE_TASK_POOL_H_

#include <pthread.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "base/mutex.h"

namespace nuvra {

class TaskPool {
 public:
  static constexpr size_t kStackSize = 512 * 1024;

  explicit TaskPool(int tokens);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int size() const { return tokens_; }

  // Takes a token if one is free. Never blocks.
  bool TryAcquire();
  // Returns a token taken with TryAcquire.
  void Release();
  // Runs fn on a pool thread. REQUIRES: the caller holds a token taken with TryAcquire, which
  // fn gives back with Release.
  void Run(std::function<void()> fn) EXCLUDES(mu_);

 private:
  static void* threadMain(void* self);
  void startThreads() REQUIRES(mu_);

  const int tokens_;
  std::atomic<int> free_;
  Mutex mu_;
  CondVar cv_{&mu_};
  std::deque<std::function<void()>> queue_ GUARDED_BY(mu_);
  std::vector<pthread_t> threads_ GUARDED_BY(mu_);
  bool stop_ GUARDED_BY(mu_) = false;
};

// Counts tasks started and waits until all have signed off. Like a Go wait group.
class WaitGroup {
 public:
  void Add(int n = 1) EXCLUDES(mu_);
  void Done() EXCLUDES(mu_);
  void Wait() EXCLUDES(mu_);

 private:
  Mutex mu_;
  CondVar cv_{&mu_};
  int pending_ GUARDED_BY(mu_) = 0;
};

// max(4, n x logical processors).
int poolTokens(int perProcessor);

}  // namespace nuvra

#endif  // NUVRA_BASE_TASK_POOL_H_
