/*
 * Gives home/.Trash as the one trash folder and answers the mount table functions with empty
 * results, so a table path passed in is never read.
 */
#include "platform/trash_dirs.h"

namespace nuvra {

bool UsesDesktopTrash() { return false; }

std::string DefaultMountTable() { return ""; }

std::vector<std::string> UserTrashDirs(const std::string& home, const std::string&) {
  if (home.empty()) return {};
  return {home + "/.Trash"};
}

std::string TrashFilesDir(const std::string& home) { return home.empty() ? "" : home + "/.Trash"; }

std::string VolumeTopOf(int, const std::string&) { return ""; }

std::vector<MountPoint> ParseMountTable(const std::string&) { return {}; }

}  // namespace nuvra
