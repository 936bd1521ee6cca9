// Taking things off the disk, and the record of what was taken.
//
// - openTarget resolves a path once: the home rule, then its folder opened beneath the
//   home folder without following links. Everything after works on that open folder.
// - trashAt moves one entry into the user's Trash in a single rename that never replaces
//   anything; nothing is ever copied. Linux uses the desktop's trash folders
//   (platform/freedesktop_trash.h): the home trash, or the trash at the top of the entry's
//   own volume; an entry for which neither may be used is refused with the reason. macOS uses ~/.Trash, and an entry on
//   another volume fails with the cross-device error.
// - removeTree deletes one path for good, counting the bytes it frees, relative to
//   directory descriptors (platform/remove_tree.h: no links followed, no other volume or
//   mount entered, one permission repair per folder, the first error kept while the rest
//   is still removed).
// - explain turns a failure into the sentence the user sees.
// - logCleanup appends one JSON line per removal to "cleanup.log" in the program's folder
//   (created 0644 when missing; the folder itself is never created; failures are silent).
//
// The cleaning engine (clean/cleaner.h) is the only caller; each call handles one path that the safety rules
// have passed. fileBlocks (the bytes deleting one entry frees) lives with the deletion in
// platform/remove_tree.h.
//
// Thread-safety: no locks and no state; the freed-bytes callback is the caller's and may
// lock. Two removals of the same path at once are not guarded against here.
#ifndef NUVRA_CLEAN_REMOVAL_H_
#define NUVRA_CLEAN_REMOVAL_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "clean/clean_mode.h"
#include "discover/candidate.h"
#include "platform/remove_tree.h"

namespace nuvra {

// A path resolved once, for everything done to it afterwards: the folder holding it,
// opened from an allowed folder one element at a time without following any link, and its
// last element. Looking, measuring, moving and deleting all go through (dir, name), so a
// folder swapped for a link after the check cannot redirect them. Move-only; closes dir.
struct Target {
  Target() = default;
  Target(Target&& o) noexcept;
  Target& operator=(Target&& o) noexcept;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target();

  int dir = -1;
  std::string name;    // last element, exact bytes
  std::string folder;  // absolute path of dir, for messages and the log
  std::string path;    // folder + "/" + name
};

// The home rule (assertSafe), then the folder of path opened beneath home. A link on the
// way gives the home rule's refusal; a missing folder on the way gives an error with errno
// ENOENT (nothing there to remove).
Result<Target> openTarget(const std::string& path, const std::string& home);
// An application bundle (appSafe): its folder is "/Applications" or home's "Applications",
// opened without following a link.
Result<Target> openAppTarget(const std::string& path, const std::string& home);

// Moves the entry name of the open folder dir into the Trash of this platform (see above).
// On Linux home is where $XDG_DATA_HOME defaults to, and the volume of an entry outside the
// home trash's volume is looked up in mountTable (platform/trash_dirs.h); the deletion date
// is nowMs in local time. The short form uses the current home folder and time.
Status trashAt(int dir, const std::string& name, const std::string& original, const std::string& mountTable);
Status trashAt(int dir, const std::string& name, const std::string& original, const std::string& home, int64_t nowMs,
               const std::string& mountTable);

// The desktop trash form of trashAt (what Linux uses).
Status desktopTrashAt(int dir, const std::string& name, const std::string& original, const std::string& home,
                      int64_t nowMs, const std::string& mountTable);

// The ~/.Trash form of trashAt (what macOS uses).
// Moves the entry name of the open folder dir into home/.Trash as "<name>.nuvra-<ms>" (ms:
// milliseconds since the epoch), or with "-1", "-2", ... appended while that name is taken,
// never replacing anything. A name too long for that is shortened first, keeping its
// extension. Creates the Trash folder (0700) when it is missing; a Trash that is a link or
// not the user's own is refused. original is the entry's absolute path, for messages.
// Errors: "rename <original> <target>: <reason>".
Status dotTrashAt(int dir, const std::string& name, const std::string& original, const std::string& home,
                  int64_t nowMs);

// trashAt for a path resolved with openTarget.
Status trashAbs(const std::string& path, const std::string& home, int64_t nowMs, const std::string& mountTable);

// The name an entry called base gets in the Trash at nowMs, before any "-N": at most 249
// bytes, so that the numbered forms still fit a file name.
std::string trashName(const std::string& base, int64_t nowMs);

// Deletes the resolved entry whose metadata (read without following links) is st.
Removal removeAt(const Target& t, const struct stat& st, const FreedFn& freed);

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

// Appends {"at","freed","kind","mode","path"} as one line to StateDir()/cleanup.log, mode and
// kind as their texts. For CleanMode::kTool path is the command words joined by spaces.
void logCleanup(CleanMode mode, const std::string& path, CandidateKind kind, int64_t freed);

// The line logCleanup writes (without its line feed), for the time `at` (RFC 3339 text).
std::string cleanupLogLine(const std::string& at, const std::string& mode, const std::string& path,
                           const std::string& kind, int64_t freed);

}  // namespace nuvra

#endif  // NUVRA_CLEAN_REMOVAL_H_
