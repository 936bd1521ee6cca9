#include "scan/sizing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <unordered_set>

#include "base/mutex.h"
#include "base/task_pool.h"
#include "platform/beneath.h"
#include "platform/dir_reader.h"
#include "scan/dir_stack.h"

namespace nuvra {

namespace {

// Shared by every DirSize of the process; never destroyed, so its threads may still be
// parked when the process exits.
TaskPool& sizingPool() {
  static TaskPool* pool = new TaskPool(poolTokens(1));
  return *pool;
}

// The state of one DirSize call on a folder.
class Sizer {
 public:
  Sizer(uint64_t dev, uint64_t mount) : dev(dev), mount(mount) {}

  // The subfolder name of dirfd, opened, when it lies on the measured mount; else -1.
  int openSub(int dirfd, const char* name) const {
    int fd = OpenDirAt(dirfd, name);
    if (fd >= 0 && mount != 0 && MountId(fd) != mount) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Measures the folder open at fd (taken over) on this thread, handing subfolders to the
  // pool whenever a token is free. Returns the bytes counted on this thread; bytes counted
  // by tasks go to `shared`, and `wg` tracks the tasks.
  int64_t dir(int fd, uint64_t ino);

  const uint64_t dev;
  const uint64_t mount;  // 0 when unknown
  std::atomic<int64_t> shared{0};
  WaitGroup wg;

 private:
  int64_t list(DirFrame& f, DirReader& reader);
  void spawn(TaskPool& pool, int fd, uint64_t ino);

  Mutex mu;
  std::unordered_set<uint64_t> ino GUARDED_BY(mu);  // multiply-linked inodes counted
};

int64_t Sizer::list(DirFrame& f, DirReader& reader) {
  int64_t sum = 0;
  reader.Start(f.fd);
  DirEntry e;
  while (reader.Next(&e)) {
    struct stat st;
    if (fstatat(f.fd, e.name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (static_cast<uint64_t>(st.st_dev) == dev) f.addSubdir(st.st_ino, e.name, e.len);
      continue;
    }
    if (st.st_nlink > 1) {
      MutexLock lock(&mu);
      if (!ino.insert(st.st_ino).second) continue;
    }
    sum += static_cast<int64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// Measures the folder open at fd on a pool thread. REQUIRES: a token taken from pool.
void Sizer::spawn(TaskPool& pool, int fd, uint64_t dirIno) {
  wg.Add();
  pool.Run([this, &pool, fd, dirIno] {
    int64_t n = dir(fd, dirIno);
    pool.Release();
    shared.fetch_add(n, std::memory_order_relaxed);
    wg.Done();
  });
}

int64_t Sizer::dir(int fd, uint64_t dirIno) {
  thread_local DirReader reader;
  TaskPool& pool = sizingPool();
  DirStack<DirFrame> st(dev);
  int64_t sum = 0;
  {
    DirFrame f;
    f.fd = fd;
    f.ino = dirIno;
    sum += list(st.push(std::move(f)), reader);
  }
  while (!st.empty()) {
    DirFrame& t = st.top();
    uint64_t childIno;
    const char* name;
    size_t len;
    if (!t.broken && t.nextSubdir(&childIno, &name, &len)) {
      int cfd = openSub(t.fd, name);
      if (cfd < 0) continue;
      if (pool.TryAcquire()) {
        // Hand over the shallowest subfolder still waiting on this stack (the biggest piece
        // left) and go on with this one; when nothing waits below, hand over this one.
        DirFrame* low = st.shallowestPending([](const DirFrame&) { return true; });
        if (!low) {
          spawn(pool, cfd, childIno);
          continue;
        }
        uint64_t lowIno = 0;
        const char* lowName = nullptr;
        size_t lowLen = 0;
        int lfd = low->nextSubdir(&lowIno, &lowName, &lowLen) ? openSub(low->fd, lowName) : -1;
        if (lfd >= 0) {
          spawn(pool, lfd, lowIno);
        } else {
          pool.Release();
        }
      }
      DirFrame c;
      c.fd = cfd;
      c.ino = childIno;
      sum += list(st.push(std::move(c)), reader);
      continue;
    }
    int64_t dropped = 0;
    st.pop(&dropped);
  }
  return sum;
}

}  // namespace

int SizingPoolSize() { return sizingPool().size(); }

namespace {

// Measures the entry name of dirfd whose metadata is st.
int64_t SizeOf(int dirfd, const char* name, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return static_cast<int64_t>(st.st_blocks) * 512;
  int fd = OpenDirAt(dirfd, name);
  if (fd < 0) return 0;
  Sizer s(static_cast<uint64_t>(st.st_dev), MountId(fd));
  int64_t local = s.dir(fd, static_cast<uint64_t>(st.st_ino));
  s.wg.Wait();
  return local + s.shared.load(std::memory_order_relaxed);
}

}  // namespace

int64_t DirSize(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return SizeOf(AT_FDCWD, path.c_str(), st);
}

int64_t DirSizeAt(int dirfd, const std::string& name) {
  struct stat st;
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return SizeOf(dirfd, name.c_str(), st);
}

DiskSpace DiskUsage() {
  struct statvfs vfs;
  if (statvfs("/", &vfs) != 0) return DiskSpace{};
  int64_t block = static_cast<int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
  return DiskSpace{static_cast<int64_t>(vfs.f_blocks) * block, static_cast<int64_t>(vfs.f_bavail) * block};
}

}  // namespace nuvra
