// Descriptor-relative deletion of files and folder trees.
//
// Everything below the directory the caller opened is reached through directory
// descriptors: each entry is looked at with fstatat(AT_SYMLINK_NOFOLLOW), each
// subfolder is entered with openat(O_NOFOLLOW | O_DIRECTORY) and checked again on the
// open descriptor, and each entry is removed with unlinkat relative to its folder. No
// path below the starting folder is ever resolved by name again, so swapping a folder
// for a symbolic link while a deletion runs cannot redirect it elsewhere: the link is
// removed as a link. The walk keeps its own stack (no recursion, so any depth the disk
// holds is fine) and a bounded number of descriptors open; an ancestor whose
// descriptor was closed is reopened through ".." and must be the same folder (device
// and inode) as before, or the deletion stops.
//
// Rules of a deletion:
// - Freed bytes: a non-directory counts its allocated blocks × 512 when its link count
//   is below 2, else 0 (another name keeps the data); folders count 0.
// - A folder on another device or mount than the folder the deletion started in is never
//   entered (a bind mount shares the device): "<path> is another volume — left alone".
// - Permission repair: a folder that cannot be listed gets mode 0700 and one more try;
//   a folder whose entry cannot be unlinked gets mode 0700 once and one more try; a
//   folder that cannot be removed gets owner rwx added to its parent's mode once.
// - Within a folder the deletion goes on after an error; the first error met in that
//   folder is kept, and the folder (with its ancestors) stays.
// - The freed-bytes callback is called once per folder with the bytes of the
//   non-directories removed directly from it (and once for a lone non-directory); the
//   counts add up to the returned total.
//
// Errors read "<operation> <path>: <reason>" with the system's reason in lower case,
// and carry the errno.
//
// Thread-safety: no shared state; separate deletions may run on separate threads. The
// callbacks run on the calling thread.
#ifndef NUVRA_PLATFORM_REMOVE_TREE_H_
#define NUVRA_PLATFORM_REMOVE_TREE_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"

namespace nuvra {

using FreedFn = std::function<void(int64_t)>;
// Called with a folder's path after it has been listed and before any of its entries is
// looked at.
using ListedFn = std::function<void(const std::string& dir)>;

// Bytes that deleting the entry described by st frees (see the rules above).
int64_t fileBlocks(const struct stat& st);

// "<op> <path>: <reason>", the reason lower-cased, carrying err.
Status FileOpError(const std::string& op, const std::string& path, int err);

// The outcome of a deletion: bytes freed (also on failure) and the first error.
struct Removal {
  int64_t freed = 0;
  Status status;
};

// A directory opened for deletion below it, with the location the system reports for
// the open descriptor (links resolved).
struct OpenedDir {
  int fd = -1;
  std::string real;
};

// Where the system says the open descriptor fd lies now (links resolved). Defined per
// platform.
Result<std::string> DescriptorPath(int fd);

// Opens the directory at path (links in path are followed) and reports where it really
// is. The caller owns fd and closes it.
Result<OpenedDir> OpenDirForRemoval(const std::string& path);

// Deletes the entry `name` of the open directory parent_fd whose metadata (read without
// following links) is st. A directory is deleted with everything below it, staying on
// device st.st_dev; anything else is unlinked itself (a link, never its target).
// parent_path is used only to word errors and the paths passed to listed (when set).
Removal RemoveEntryAt(int parent_fd, const std::string& parent_path, const std::string& name, const struct stat& st,
                      const FreedFn& freed, const ListedFn& listed = nullptr);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_REMOVE_TREE_H_
