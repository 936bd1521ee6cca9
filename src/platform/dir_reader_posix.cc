// Portable parts of the directory reader: the descriptor-relative opens everywhere, and the
// listing through fdopendir/readdir on systems without getdents64.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dir_reader.h"

namespace nuvra {

int OpenDirAt(int dirfd, const char* name) {
  int fd;
  do {
    fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int ReopenParent(int childfd, uint64_t dev, uint64_t ino) {
  int fd = OpenDirAt(childfd, "..");
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  if (static_cast<uint64_t>(st.st_dev) != dev || static_cast<uint64_t>(st.st_ino) != ino) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

#if !defined(__linux__)

// readdir needs a DIR stream, which takes its descriptor over: list a duplicate so that the
// caller's descriptor stays usable for the *at calls on the entries.
struct DirReader::Impl {
  DIR* dir = nullptr;
  void close() {
    if (dir) closedir(dir);
    dir = nullptr;
  }
};

DirReader::DirReader() : impl_(new Impl) {}
DirReader::~DirReader() { impl_->close(); }

void DirReader::Start(int fd) {
  impl_->close();
  err_ = 0;
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) {
    err_ = errno;
    return;
  }
  impl_->dir = fdopendir(dup);
  if (!impl_->dir) {
    err_ = errno;
    ::close(dup);
    return;
  }
  rewinddir(impl_->dir);
}

bool DirReader::Next(DirEntry* e) {
  if (!impl_->dir) return false;
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(impl_->dir);
    if (!d) {
      err_ = errno;
      impl_->close();
      return false;
    }
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    e->name = n;
    e->len = std::strlen(n);
    e->type = d->d_type;
    return true;
  }
}

#endif  // !defined(__linux__)

}  // namespace nuvra
