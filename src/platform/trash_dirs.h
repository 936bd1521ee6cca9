// The user's trash folders: where things moved to the Trash keep taking space until it is
// emptied, and where the program itself moves things.
//
// Linux follows the freedesktop Trash (platform/freedesktop_trash.h): the home trash
// $XDG_DATA_HOME/Trash, and on every mounted volume .Trash/<uid> or .Trash-<uid> at its top.
// macOS has one Trash the program moves things into: home/.Trash.
//
// The volumes are those of a mount table file in the form of /proc/self/mountinfo that the
// caller names (DefaultMountTable() for the process's own); a table that cannot be read
// lists no volume.
//
// Thread-safety: safe from any thread (reads the environment and the mount table).
#ifndef NUVRA_PLATFORM_TRASH_DIRS_H_
#define NUVRA_PLATFORM_TRASH_DIRS_H_

#include <string>
#include <vector>

namespace nuvra {

// Whether moves to the Trash go to the freedesktop trash folders (Linux) rather than
// home/.Trash (macOS).
bool UsesDesktopTrash();

// The mount table of this process: Linux /proc/self/mountinfo; "" where there is none.
std::string DefaultMountTable();

// Every trash folder of the current user with the home folder home, as paths, the home one
// first (it need not exist), then those of the volumes listed in mountTable (only where
// they exist). Empty without a home folder.
std::vector<std::string> UserTrashDirs(const std::string& home, const std::string& mountTable);

// The folder where an entry of the home volume lands when moved to the Trash: Linux
// $XDG_DATA_HOME/Trash/files, macOS home/.Trash. Empty without a home folder.
std::string TrashFilesDir(const std::string& home);

// The top folder of the volume (mount) that the open folder fd lies on, as mountTable lists
// it; "" when unknown.
std::string VolumeTopOf(int fd, const std::string& mountTable);

// The mount points listed in a mount table in the form of /proc/self/mountinfo, with the
// mount id, leaving out pseudo file systems (proc, sysfs, cgroup, autofs, ...) that hold no
// user files. Escapes (\040 for a space) are decoded.
struct MountPoint {
  unsigned long long id = 0;
  std::string path;
};
std::vector<MountPoint> ParseMountTable(const std::string& text);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_TRASH_DIRS_H_
