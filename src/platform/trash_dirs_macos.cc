#include "platform/trash_dirs.h"

#include "platform/home.h"

namespace nuvra {

bool UsesDesktopTrash() { return false; }

std::vector<std::string> UserTrashDirs(const std::string& home) {
  if (home.empty()) return {};
  return {home + "/.Trash"};
}

std::vector<std::string> UserTrashDirs() { return UserTrashDirs(HomeDir()); }

std::string TrashFilesDir(const std::string& home) { return home.empty() ? "" : home + "/.Trash"; }

std::string VolumeTopOf(int) { return ""; }

std::vector<MountPoint> ParseMountTable(const std::string&) { return {}; }

}  // namespace nuvra
