/*
 * Runs JobQueue on real threads to check its slot limit, fault reporting, release of captures and
 * draining on destruction. Counters the jobs update are declared before the queue, so they outlive
 * its threads. Final checks follow Wait or the destructor, when the posted jobs have ended.
 */
#include "base/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "base/mutex.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

// A gate jobs wait at until the test opens it.
class Gate {
 public:
  void Pass() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    while (!open_) cv_.Wait();
  }
  void Open() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    open_ = true;
    cv_.SignalAll();
  }

 private:
  Mutex mu_;
  CondVar cv_{&mu_};
  bool open_ GUARDED_BY(mu_) = false;
};

TEST(JobQueue, RunsEveryJobWithNoMoreThanItsSlotsAtOnce) {
  Gate gate;
  std::atomic<int> running{0}, most{0}, ran{0};
  JobQueue q(3);
  for (int i = 0; i < 20; ++i) {
    q.Post([&] {
      int now = running.fetch_add(1) + 1;
      // A failed exchange reloads m, so the loop also ends when another job recorded as much: now
      // 2 against most 3 stops.
      for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
      }
      gate.Pass();
      running.fetch_sub(1);
      ran.fetch_add(1);
    });
  }
  // Opening the gate sooner could let jobs finish before three overlap, leaving most below 3.
  ASSERT_TRUE(testing::WaitUntil([&] { return running.load() == 3; }));
  gate.Open();
  q.Wait();
  EXPECT_EQ(ran.load(), 20);
  EXPECT_EQ(most.load(), 3);
}

TEST(JobQueue, FaultsAreKeptUntilWaitAndTheOtherJobsStillRun) {
  std::atomic<int> ran{0};
  JobQueue q(1);  // one slot: the jobs run in the order they were posted
  q.Post([] { throw std::runtime_error("first"); });
  q.Post([&] { ran.fetch_add(1); });
  q.Post([] { throw std::runtime_error("second"); });
  q.Post([&] { ran.fetch_add(1); });
  try {
    q.Wait();
    ADD_FAILURE() << "no fault";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(ran.load(), 2);
  q.Wait();  // a fault is thrown once
}

TEST(JobQueue, ReleasesWhatAJobCapturedBeforeItCountsAsEnded) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  JobQueue q(2);
  // The closure takes the only strong reference, so watch expires once the job is destroyed.
  q.Post([held = std::move(held)] {});
  q.Wait();
  EXPECT_TRUE(watch.expired());
}

TEST(JobQueue, JobsMayPostMoreJobsAndTheDestructorWaitsForAll) {
  std::atomic<int> ran{0};
  {
    JobQueue q(2);
    for (int i = 0; i < 4; ++i) {
      q.Post([&] {
        ran.fetch_add(1);
        // Posted while the outer job is still pending, so the count cannot reach 0 between them: 4
        // + 4 = 8.
        q.Post([&] { ran.fetch_add(1); });
      });
    }
  }
  EXPECT_EQ(ran.load(), 8);
}

}  // namespace
}  // namespace nuvra
