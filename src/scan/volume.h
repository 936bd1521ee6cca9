// The file system holding a path: where it is mounted and how its blocks are spent.
//
// From statvfs: total = f_blocks x f_frsize, used = (f_blocks - f_bfree) x f_frsize,
// reserved = (f_bfree - f_bavail) x f_frsize (kept for the system; an ordinary user cannot
// write there), free = f_bavail x f_frsize. So used + reserved + free = total. A count that
// makes no sense (more free blocks than blocks, more available than free) gives 0 for the
// difference rather than a negative figure; a product beyond 64 bits is capped.
//
// Thread-safety: free functions; safe from any thread.
#ifndef NUVRA_SCAN_VOLUME_H_
#define NUVRA_SCAN_VOLUME_H_

#include <cstdint>
#include <string>

#include "base/status.h"

namespace nuvra {

// The block counts statvfs gives, f_frsize already chosen (f_bsize where it is 0).
struct BlockCounts {
  uint64_t blocks = 0;
  uint64_t bfree = 0;
  uint64_t bavail = 0;
  uint64_t frsize = 0;
};

struct VolumeSpace {
  std::string mount;  // the topmost folder above the path on the same device
  uint64_t dev = 0;   // the device of the path
  int64_t total = 0;
  int64_t used = 0;
  int64_t free = 0;
  int64_t reserved = 0;
};

// The four byte figures of c (mount and dev left empty).
VolumeSpace volumeFigures(const BlockCounts& c);

// The file system holding path (absolute, links resolved). Fails when path or its file
// system cannot be looked up.
Result<VolumeSpace> VolumeOf(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_SCAN_VOLUME_H_
