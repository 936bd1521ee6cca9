/*
 * Takes the single-instance lock with a non-blocking flock and ties it to the life of one
 * descriptor. Acquire creates the parent folders, opens the file and tries the lock; a descriptor
 * of -1 stands for a lock held elsewhere. Moves hand the descriptor on and leave -1 behind, so it
 * is closed once.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace nuvra {
namespace {

// mkdir -p with mode 0755; an existing folder is fine.
Status makeParents(const std::string& path) {
  // Starts at 1 to skip the root slash: /a/b/app.lock creates /a, then /a/b.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return PosixError("create " + dir, errno);
  }
  return Status::Ok();
}

}  // namespace

Result<InstanceLock> InstanceLock::Acquire(const std::string& path) {
  if (Status s = makeParents(path); !s.ok()) return s;
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PosixError("open " + path, errno);
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return InstanceLock(fd);
  // Saved first, because close may overwrite errno.
  int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return InstanceLock(-1);
  return PosixError("lock " + path, err);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor of the open file drops the flock
}

}  // namespace nuvra
