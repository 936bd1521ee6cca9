// Full Disk Access: whether the process may list the user's Trash folder, which macOS allows
// only to programs the user granted Full Disk Access.
//
// Thread-safety: safe from any thread; nothing is cached, every call probes anew.
#ifndef NUVRA_PLATFORM_FDA_H_
#define NUVRA_PLATFORM_FDA_H_

#include <string>

namespace nuvra {

// macOS: listableProbe(home/.Trash). Linux has no such permission: always true.
bool fdaGranted();

// Opens dir and reads at most one name from it. False only when the opening or the read is
// refused for lack of permission; any other failure (a missing folder too) counts as
// granted. The folder is closed in every case.
bool listableProbe(const std::string& dir);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_FDA_H_
