// Single-instance lock: at most one process of a user holds it at a time.
//
// The lock is an advisory flock(2) on a small file. The kernel drops it when the holder
// ends in any way (also kill -9), so a crashed instance cannot leave it stuck. The file
// stays on disk; only the lock on it matters. The descriptor is close-on-exec, so child
// processes (the web view's helpers, launched programs) never inherit the lock.
//
// Thread-safety: an InstanceLock is a plain owner of one descriptor; use it from one
// thread at a time.
#ifndef NUVRA_PLATFORM_INSTANCE_LOCK_H_
#define NUVRA_PLATFORM_INSTANCE_LOCK_H_

#include <string>

#include "base/status.h"

namespace nuvra {

class InstanceLock {
 public:
  // Opens (creating it with mode 0644, and its missing folders with 0755) the file at
  // path and tries to lock it without waiting. On success the result is either a held
  // lock, or, when another process holds it, a lock with held() false. An error means the
  // file could not be created, opened or locked for another reason.
  static Result<InstanceLock> Acquire(const std::string& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock if held.
  ~InstanceLock();

  // True when this process is the one instance.
  bool held() const { return fd_ >= 0; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_INSTANCE_LOCK_H_
