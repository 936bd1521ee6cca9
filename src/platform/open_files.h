// Files that were deleted while a process still holds them open. Their space stays taken
// until the last holder closes them (usually: until the process ends), and no folder walk
// can see it.
//
// Linux: every /proc/PID/fd this user may list, entries whose link reads "<path> (deleted)"
// and whose file has no name left (link count 0). Sizes are allocated bytes from the
// metadata of the open file itself (stat through the fd link works after the unlink).
// macOS offers no such view to an ordinary program: not measurable there.
//
// Thread-safety: safe from any thread; nothing is cached.
#ifndef NUVRA_PLATFORM_OPEN_FILES_H_
#define NUVRA_PLATFORM_OPEN_FILES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nuvra {

// One process that holds deleted files open.
struct DeletedFileHolder {
  int64_t pid = 0;
  // The program's name: /proc/PID/comm, lengthened from the executable's or argv[0]'s base
  // name when the kernel cut it at 15 bytes. Bytes as the system gives them.
  std::string name;
  int64_t bytes = 0;  // allocated bytes of the deleted files it holds, each inode once
};

struct DeletedOpenFiles {
  bool measurable = false;  // false where the system offers no way to look
  int64_t bytes = 0;        // each inode once, however many processes hold it
  // Holders with bytes above 0, most bytes first (then by pid), at most kMaxHolders. A file
  // held by two processes counts for each of them: either one alone keeps it alive.
  std::vector<DeletedFileHolder> holders;
};

inline constexpr size_t kMaxHolders = 50;

// Which processes to look at, by pid; none means every one.
using PidFilter = std::function<bool(int64_t pid)>;

// The deleted regular files on device dev that processes of this user (every process, for
// root) still hold open. Processes that may not be inspected, or that end while being
// looked at, are passed over.
DeletedOpenFiles FindDeletedOpenFiles(uint64_t dev, const PidFilter& only = nullptr);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_OPEN_FILES_H_
