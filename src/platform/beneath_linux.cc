#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/beneath.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace nuvra {

int OpenDirBeneathFast(int root_fd, const std::string& rel, int flags) {
#ifdef SYS_openat2
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, root_fd, rel.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  return static_cast<int>(fd);
#else
  (void)root_fd;
  (void)rel;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

namespace {

// The "mnt_id:" line the kernel keeps for every open descriptor (kernels before statx
// learnt the mount id).
uint64_t MountIdFromFdinfo(int fd) {
  std::string file = "/proc/self/fdinfo/" + std::to_string(fd);
  int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  char buf[512];
  ssize_t n = read(in, buf, sizeof buf - 1);
  close(in);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "mnt_id:");
  if (!at) return 0;
  return std::strtoull(at + 7, nullptr, 10);
}

}  // namespace

uint64_t MountId(int fd) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    return sx.stx_mnt_id;
  }
  return MountIdFromFdinfo(fd);
}

int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to) {
  int r = renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
  if (r == 0 || (errno != EINVAL && errno != ENOSYS)) return r;
  // A file system without the flag: look first, then rename. The target folder is the
  // user's own, so nothing else should race for the name.
  struct stat st;
  if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(from_dir, from, to_dir, to);
}

}  // namespace nuvra
