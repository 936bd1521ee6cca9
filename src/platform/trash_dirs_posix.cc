/*
 * Lists .Trash under HomeDir(), or nothing when that is empty.
 */
#include "platform/trash_dirs.h"

#include "platform/home.h"

namespace nuvra {

std::vector<std::string> UserTrashDirs() {
  std::string home = HomeDir();
  if (home.empty()) return {};
  return {home + "/.Trash"};
}

}  // namespace nuvra
