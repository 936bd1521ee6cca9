#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/beneath.h"

namespace nuvra {

int OpenDirBeneathFast(int, const std::string&, int) {
  errno = ENOSYS;
  return -1;
}

// No bind mounts here: a device is a mount.
uint64_t MountId(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_dev) + 1;
}

int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to) {
  return renameatx_np(from_dir, from, to_dir, to, RENAME_EXCL);
}

}  // namespace nuvra
