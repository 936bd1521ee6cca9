// The program's own small files (settings, history, snapshot): read only when they are
// what they claim to be, and replaced whole or not at all.
//
// - ReadSupportFile opens without following a final link and without blocking (a FIFO or
//   device planted under the name cannot hang the caller), reads only a regular file, and
//   only up to a size limit.
// - ReplaceFile writes a sibling temporary file (created 0600, never through a link), syncs
//   it, gives it its mode, renames it over the file and syncs the folder. Until the rename
//   the old file stays as it was; a failure (a full disk, say) removes the temporary file
//   and returns the error, and a process killed mid-write leaves the old file whole.
//
// Thread-safety: free functions; callers serialise writes of one file.
#ifndef NUVRA_PLATFORM_SUPPORT_FILE_H_
#define NUVRA_PLATFORM_SUPPORT_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/status.h"

namespace nuvra {

// The content of the regular file path, of at most limit bytes. Errors: "open <path>: ..."
// (a link: "too many levels of symbolic links"), "<path>: not a regular file",
// "<path>: too large", "read <path>: ...".
Result<std::string> ReadSupportFile(const std::string& path, size_t limit);

// Replaces path with text (mode as given) as described above. Errors name the failing
// step: "open", "write", "sync", "chmod" or "rename", then the path and the reason.
Status ReplaceFile(const std::string& path, const std::string& text, mode_t mode);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_SUPPORT_FILE_H_
