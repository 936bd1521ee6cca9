// Taking things off the disk, and the record of what was taken.
//
// - trashAbs moves one path into the user's Trash (~/.Trash) in a single rename; nothing
//   is ever copied, so a path on another volume fails with the cross-device error.
// - removeTree deletes one path for good, counting the bytes it frees. It applies the
//   home rule once more right before deleting, opens the path's folder and checks where
//   that folder really is, then deletes below it relative to directory descriptors
//   (platform/remove_tree.h: no links followed, no other volume entered, one permission
//   repair per folder, the first error kept while the rest is still removed).
// - explain turns a failure into the sentence the user sees.
// - logCleanup appends one JSON line per removal to "cleanup.log" in the program's folder
//   (created 0644 when missing; the folder itself is never created; failures are silent).
//
// The clean jobs are the only callers; each call handles one path that the safety rules
// have passed. fileBlocks (the bytes deleting one entry frees) lives with the deletion in
// platform/remove_tree.h.
//
// Thread-safety: no locks and no state; the freed-bytes callback is the caller's and may
// lock. Two removals of the same path at once are not guarded against here.
#ifndef NUVRA_SERVER_REMOVAL_H_
#define NUVRA_SERVER_REMOVAL_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "platform/remove_tree.h"

namespace nuvra {

// Moves path into home/.Trash as "<last element>.nuvra-<ms>" (ms: milliseconds since the
// epoch), or with "-1", "-2", ... appended while that name is taken. Creates the Trash
// folder (0700) when it is missing. Errors: "rename <path> <target>: <reason>".
Status trashAbs(const std::string& path);
Status trashAbs(const std::string& path, const std::string& home, int64_t nowMs);

// The free Trash name for base at nowMs inside trashDir (checked without following links).
std::string trashTarget(const std::string& trashDir, const std::string& base, int64_t nowMs);

// Deletes path (see above). A refusal of the home rule touches nothing; a path that is
// already gone is a success freeing 0.
Removal removeTree(const std::string& path, const FreedFn& freed);
Removal removeTree(const std::string& path, const std::string& home, const FreedFn& freed);

// The sentence shown for a failed removal:
//  EACCES/EPERM: "macOS would not allow it (<error>) — the item is protected, or NUVRA needs
//                Full Disk Access"
//  EXDEV:        "it lives on another volume, so it cannot be moved to this Mac's Trash"
//  EBUSY:        "it is in use right now (<error>)"
//  else the error's own text.
std::string explain(const Status& error);

// Appends {"at","freed","kind","mode","path"} as one line to Dir()/cleanup.log. mode is
// "trash", "rm" or "tool"; for "tool" path is the command words joined by spaces.
void logCleanup(const std::string& mode, const std::string& path, const std::string& kind, int64_t freed);

// The line logCleanup writes (without its line feed), for the time `at` (RFC 3339 text).
std::string cleanupLogLine(const std::string& at, const std::string& mode, const std::string& path,
                           const std::string& kind, int64_t freed);

}  // namespace nuvra

#endif  // NUVRA_SERVER_REMOVAL_H_
