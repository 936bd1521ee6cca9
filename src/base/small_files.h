// The service's small files (snapshot, history, crash reports): whole-file reads with a
// size bound, whole-file writes, and the replace-by-rename write that never leaves a
// half-written file in place.
//
// Thread-safety: free functions; callers serialise writes of one file (the state lock).
#ifndef NUVRA_BASE_SMALL_FILES_H_
#define NUVRA_BASE_SMALL_FILES_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/status.h"

namespace nuvra {

// Creates path and its missing parents, each with mode (before the umask).
Status makeDirs(const std::string& path, mode_t mode);

// The whole content of a regular file of at most limit bytes, never through a link and
// never blocking on a FIFO (platform/support_file.h). Fails with the OS error
// ("open <path>: ..."), "<path>: not a regular file", or "<path>: too large".
Result<std::string> readSmallFile(const std::string& path, size_t limit);

// Writes text to path (created with mode, or truncated and set to mode), replacing its
// content. A final symbolic link is not followed. With sync, the data reach the disk
// before the call returns.
Status writeWhole(const std::string& path, const std::string& text, mode_t mode, bool sync);

// Writes text to path + ".tmp" (created 0600, synced, then given mode), renames it onto
// path and syncs the folder. On any failure path keeps its old content, the ".tmp" twin is
// removed and the error returned.
Status replaceFile(const std::string& path, const std::string& text, mode_t mode);

}  // namespace nuvra

#endif  // NUVRA_BASE_SMALL_FILES_H_
