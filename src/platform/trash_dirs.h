// The user's trash folders: where things moved to the Trash keep taking space until it is
// emptied.
//
// Thread-safety: safe from any thread (reads the environment).
#ifndef NUVRA_PLATFORM_TRASH_DIRS_H_
#define NUVRA_PLATFORM_TRASH_DIRS_H_

#include <string>
#include <vector>

namespace nuvra {

// Every trash folder of the current user, as paths (they need not exist). Today the one the
// program itself moves things into: home/.Trash. Empty without a home folder.
std::vector<std::string> UserTrashDirs();

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_TRASH_DIRS_H_
