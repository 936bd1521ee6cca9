/*
 * Turns the block counts of statvfs into byte figures and finds the mount folder by climbing from
 * the path while the device number stays the same. VolumeOf does the system calls and hands the
 * counts to volumeFigures, which touches no file system and so can be tested with made-up numbers.
 */
#include "scan/volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace nuvra {

namespace {

int64_t bytes(uint64_t count, uint64_t size) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Dividing first detects the overflow before it happens: for blocks of 2^20 bytes the limit is
  // 2^43 - 1 blocks, so 2^62 blocks are capped.
  if (size != 0 && count > kMax / size) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(count * size);
}

// A plain unsigned subtraction would wrap to a huge count when b is larger.
uint64_t less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// The topmost folder of path (absolute) whose device is still dev.
std::string mountOf(const std::string& path, uint64_t dev) {
  std::string at = path;
  while (at.size() > 1) {
    size_t slash = at.rfind('/');
    std::string parent = slash == 0 ? "/" : at.substr(0, slash);
    struct stat st;
    // With a volume mounted at /mnt/d, /mnt/d/x climbs to /mnt/d and stops there, because /mnt is
    // on another device.
    if (stat(parent.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != dev) break;
    at = parent;
  }
  return at;
}

}  // namespace

VolumeSpace volumeFigures(const BlockCounts& c) {
  VolumeSpace v;
  v.total = bytes(c.blocks, c.frsize);
  v.used = bytes(less(c.blocks, c.bfree), c.frsize);
  v.reserved = bytes(less(c.bfree, c.bavail), c.frsize);
  v.free = bytes(c.bavail, c.frsize);
  return v;
}

Result<VolumeSpace> VolumeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PosixError("stat " + path, errno);
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) return PosixError("statvfs " + path, errno);
  VolumeSpace v =
      volumeFigures(BlockCounts{vfs.f_blocks, vfs.f_bfree, vfs.f_bavail, vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize});
  v.dev = static_cast<uint64_t>(st.st_dev);
  v.mount = mountOf(path, v.dev);
  return v;
}

}  // namespace nuvra
