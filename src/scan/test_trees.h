// Test-only helpers shared by the scan engine's tests: files with real allocated blocks, an
// independent size oracle, a deep directory chain made and removed through descriptors, a
// tmpfs mount when the process may mount, and running a function on a small-stack thread.
#ifndef NUVRA_SCAN_TEST_TREES_H_
#define NUVRA_SCAN_TEST_TREES_H_

#include <fcntl.h>
#include <pthread.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/testing/fixtures.h"

namespace nuvra::testing {

// Writes `bytes` zero bytes to path (creating folders), so the file really owns blocks.
inline std::string WriteSized(const std::string& path, size_t bytes) {
  return WriteFile(path, std::string(bytes, 'x'));
}

// Allocated bytes of one entry, without following links; -1 when it cannot be read.
inline int64_t Allocated(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_blocks) * 512;
}

// The size a walk must report for root, computed another way: the sum of st_blocks x 512 over
// the distinct inodes of the non-directories below root on root's device.
inline int64_t OracleSize(const std::string& root) {
  namespace fs = std::filesystem;
  struct stat rs;
  if (lstat(root.c_str(), &rs) != 0) return -1;
  std::set<std::pair<uint64_t, uint64_t>> seen;
  int64_t sum = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != rs.st_dev) it.disable_recursion_pending();
      continue;
    }
    if (st.st_dev != rs.st_dev) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
    sum += static_cast<int64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// Makes a chain of `levels` folders "d" below dir, entirely through descriptors (the path is
// far longer than PATH_MAX), with a file of `fileBytes` at the bottom. False on failure.
inline bool MakeChain(const std::string& dir, int levels, size_t fileBytes) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  for (int i = 0; i < levels; ++i) {
    if (mkdirat(fd, "d", 0755) != 0) {
      close(fd);
      return false;
    }
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (next < 0) return false;
    fd = next;
  }
  int f = openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool ok = f >= 0;
  if (ok) {
    std::string data(fileBytes, 'x');
    ok = write(f, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(f);
  }
  close(fd);
  return ok;
}

// Removes a chain made by MakeChain, bottom up, through descriptors. False on failure.
inline bool RemoveChain(const std::string& dir, int levels) {
  std::vector<int> fds;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Holding every level open would need `levels` descriptors; walk down, then come back up
  // through "..", removing one level at a time.
  for (int i = 0; i < levels; ++i) {
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (next < 0) return false;
    fd = next;
  }
  unlinkat(fd, "bottom", 0);
  for (int i = 0; i < levels; ++i) {
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (up < 0 || unlinkat(up, "d", AT_REMOVEDIR) != 0) {
      if (up >= 0) close(up);
      return false;
    }
    fd = up;
  }
  close(fd);
  return true;
}

// Mounts a small tmpfs at dir (which must exist) for the life of the object, where the
// system and the process's privileges allow (Linux as root).
class TmpfsMount {
 public:
  explicit TmpfsMount(std::string dir, const char* options = "size=4m") : dir_(std::move(dir)) {
#if defined(__linux__)
    mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
#else
    (void)options;  // tests that need another device skip where this cannot mount
#endif
  }
  ~TmpfsMount() {
#if defined(__linux__)
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
#endif
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Runs fn on a new thread with the given stack size and waits for it.
inline void RunOnStack(size_t stackBytes, std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t t;
  auto body = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  if (pthread_create(&t, &attr, body, &fn) == 0) pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace nuvra::testing

#endif  // NUVRA_SCAN_TEST_TREES_H_
