// The desktop Trash of Linux and other freedesktop systems: moving an entry into it so that
// file managers list it with its original place and can put it back, and emptying it.
//
// A trash folder holds files/ (the trashed entries) and info/ (one NAME.trashinfo per entry:
// "[Trash Info]", "Path=" the original place percent-encoded, "DeletionDate=" local time
// YYYY-MM-DDThh:mm:ss), plus the cache "directorysizes" (one line per trashed folder: its
// allocated bytes, the info file's mtime in seconds, its percent-encoded name).
//
// - The home trash is $XDG_DATA_HOME/Trash. An entry on another volume goes to that volume's
//   top folder: .Trash/<uid> when .Trash is a real sticky folder (not a link), else
//   .Trash-<uid>, created 0700 and checked to be the user's. When neither may be used the
//   entry is refused with the reason; it is never copied.
// - A move first claims info/NAME.trashinfo with O_CREAT|O_EXCL (so two movers never share a
//   name and nothing is overwritten), writes it, then renames the entry into files/NAME
//   without replacing anything. A move that fails removes the claimed info file again.
// - Every folder of a trash is opened relative to its parent without following links, and
//   must belong to the user.
//
// Thread-safety: free functions; separate calls may run on separate threads. directorysizes
// is rewritten whole (a cache: a line lost to a concurrent writer is measured again by
// readers).
#ifndef NUVRA_PLATFORM_FREEDESKTOP_TRASH_H_
#define NUVRA_PLATFORM_FREEDESKTOP_TRASH_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "base/status.h"

namespace nuvra {

// The n-th name tried for an entry called name: n = 0 is name itself, then "stem.2.ext",
// "stem.3.ext", ... (the extension is the last ".xyz" of at most 16 bytes, not a leading
// dot). A name whose info file name would pass 255 bytes is shortened in its stem, never
// inside a UTF-8 sequence, keeping the extension.
std::string TrashEntryName(const std::string& name, int n);

// path with every byte outside [A-Za-z0-9/._~-] written as %XX (upper-case hex).
std::string TrashPathEncode(const std::string& path);

// The text of an info file for the original place path (already absolute, or relative to
// the volume top for a volume trash) deleted at the local time `when`.
std::string TrashInfoText(const std::string& path, std::time_t when);

// A trash folder opened for moving into: the folder and its files/ and info/. Move-only;
// closes what it holds.
struct TrashPlace {
  TrashPlace() = default;
  TrashPlace(TrashPlace&& o) noexcept;
  TrashPlace& operator=(TrashPlace&& o) noexcept;
  TrashPlace(const TrashPlace&) = delete;
  TrashPlace& operator=(const TrashPlace&) = delete;
  ~TrashPlace();

  int dir = -1;
  int files = -1;
  int info = -1;
  std::string path;  // the trash folder, for messages
  std::string top;   // empty for the home trash; else the volume top that Path= is relative to
};

// The home trash dataDir/Trash with files/ and info/, each made 0700 when missing (dataDir
// too, with its missing parents).
Result<TrashPlace> OpenHomeTrash(const std::string& dataDir);

// The trash of the volume whose top folder top is open as topFd, for the user uid (see
// above). Refused with the reason when neither form may be used.
Result<TrashPlace> OpenVolumeTrash(int topFd, const std::string& top, unsigned uid);

// Measures the entry name of the open folder dirfd, for a trashed folder's directorysizes
// line.
using TrashSizer = std::function<int64_t(int dirfd, const std::string& name)>;

// Moves the entry name of the open folder dir into place, as described above. original is
// its absolute path. when is the deletion time. A folder's directorysizes line is written
// with sizer (skipped without one). Errors: "rename <original> <target>: <reason>" for the
// move, the info file's own error otherwise.
Status MoveIntoTrash(int dir, const std::string& name, const std::string& original, const TrashPlace& place,
                     std::time_t when, const TrashSizer& sizer);

// Empties the trash folder trashDir: for every info file, the entry in files/ first and then
// its info file; then whatever else files/ and info/ hold, and directorysizes. Everything is
// removed relative to descriptors, no link followed, no other mount entered. An entry whose
// file could not be removed keeps its info file. A missing folder is empty; a folder that is
// not the user's is refused. Returns the first error; the rest is still removed.
Status EmptyTrashFolder(const std::string& trashDir);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_FREEDESKTOP_TRASH_H_
