// DirSize and DiskUsage: the one way the program measures a path, and the size and free
// space of the startup volume.
//
// DirSize counts allocated bytes (512-byte blocks x 512 from the metadata; no file is opened),
// never follows symbolic links, never leaves the device or mount of the measured path and counts each
// multiply-linked inode once per call. Folders are read relative to directory descriptors with
// an explicit stack, so neither PATH_MAX nor the thread's stack limits the depth.
//
// All DirSize calls of the process share one pool of max(4, logical processors) helper threads
// taken by try-acquire: a call never blocks waiting for a helper, it measures inline instead.
//
// Thread-safety: any number of calls may run at once from any threads.
#ifndef NUVRA_SCAN_SIZING_H_
#define NUVRA_SCAN_SIZING_H_

#include <cstdint>
#include <string>

namespace nuvra {

// Allocated bytes of path: a non-directory by its own blocks (also when multiply linked, also
// a symbolic link), a directory with everything below it. 0 when nothing can be measured;
// what cannot be read below counts 0.
int64_t DirSize(const std::string& path);
// DirSize of the entry name of the open folder dirfd (name is not resolved through links).
int64_t DirSizeAt(int dirfd, const std::string& name);

struct DiskSpace {
  int64_t Total = 0;  // total blocks x block size of "/"
  int64_t Free = 0;   // blocks available to an ordinary user x block size
};

// Size and free space of the volume holding "/". Both 0 when it cannot be queried.
DiskSpace DiskUsage();

// Number of helper threads (and tokens) of the process-wide measuring pool.
int SizingPoolSize();

}  // namespace nuvra

#endif  // NUVRA_SCAN_SIZING_H_
