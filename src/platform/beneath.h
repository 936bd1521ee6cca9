// Reaching and identifying entries through directory descriptors.
//
// - OpenDirBeneath opens a folder given relative to an open folder, one element at a time,
//   following no symbolic link and never climbing out (".." and empty or absolute paths are
//   refused with EINVAL). On Linux the kernel does it in one call (openat2 with
//   RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) where it can; elsewhere, or where that call is
//   unavailable, each element is opened with O_NOFOLLOW | O_DIRECTORY.
// - MountId names the mount an open descriptor lies on. Two folders of one device may still
//   lie on different mounts (a bind mount), so the one-volume rules compare mount ids.
// - RenameNoReplace renames between two open folders and fails with EEXIST instead of
//   replacing anything at the target.
//
// Thread-safety: free functions of their arguments; safe from any thread.
#ifndef NUVRA_PLATFORM_BENEATH_H_
#define NUVRA_PLATFORM_BENEATH_H_

#include <cstdint>
#include <string>

namespace nuvra {

// The folder rel ("a/b/c") below root_fd, opened read-only, close-on-exec. "" opens root_fd
// itself again. -1 with errno: ELOOP or ENOTDIR where an element is a link or no folder,
// ENOENT where one is missing, EINVAL for "..", "." or an absolute rel, or the open's error.
int OpenDirBeneath(int root_fd, const std::string& rel);

// The identity of the mount fd lies on; 0 when the system cannot tell (then callers fall
// back on the device number alone).
uint64_t MountId(int fd);

// renameat(from_dir, from, to_dir, to) that never replaces an existing target (EEXIST).
int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_BENEATH_H_
