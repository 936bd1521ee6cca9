// JobQueue: jobs run on at most `slots` threads of the queue's own, started only as the
// queue fills (a new thread only when every running one is busy).
//
// Post returns at once; Wait blocks until every job posted so far has ended and then throws
// the first exception that escaped a job, if any (the others are dropped). A job's function
// object, and what it captured, is destroyed before the job counts as ended. When no thread
// at all can be started, a job runs on the posting thread instead.
//
// Thread-safety: Post and Wait may be called from any thread, also from inside a job (Post
// only: a job that waits for its own queue never returns). The destructor waits for every
// job and joins the threads.
#ifndef NUVRA_BASE_JOB_QUEUE_H_
#define NUVRA_BASE_JOB_QUEUE_H_

#include <deque>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace nuvra {

class JobQueue {
 public:
  explicit JobQueue(int slots);
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  void Post(std::function<void()> job) EXCLUDES(mu_);
  void Wait() EXCLUDES(mu_);

 private:
  void workerLoop() EXCLUDES(mu_);
  // Runs job, keeps its fault and counts it as ended (and its worker as free again when
  // onWorker). Takes mu_ afterwards.
  void runOne(std::function<void()> job, bool onWorker) EXCLUDES(mu_);

  const int slots_;
  Mutex mu_;
  CondVar queued_{&mu_};  // a job was posted, or stop
  CondVar idle_{&mu_};    // pending_ reached 0
  std::deque<std::function<void()>> queue_ GUARDED_BY(mu_);
  std::vector<std::thread> workers_ GUARDED_BY(mu_);
  int pending_ GUARDED_BY(mu_) = 0;  // jobs posted and not yet ended
  int busy_ GUARDED_BY(mu_) = 0;     // workers running a job
  bool stop_ GUARDED_BY(mu_) = false;
  std::exception_ptr fault_ GUARDED_BY(mu_);  // the first fault of a job
};

}  // namespace nuvra

#endif  // NUVRA_BASE_JOB_QUEUE_H_
