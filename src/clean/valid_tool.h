// The allow-list of tool commands: the only commands that ever reach an outside program
// from a cleanup row, a stored snapshot or a clean request.
//
// Exactly the commands discovery itself puts into rows pass:
//  - simctl (an Xcode bundle's own, in /Applications or a user's Applications folder):
//    `runtime delete <UUID>`, `delete <UUID>` and `delete unavailable`;
//  - docker (one of its fixed places): `image prune -af`, `builder prune -af`,
//    `container prune -f`;
//  - brew (one of its fixed places): `cleanup --prune=30`;
//  - the owning tools' commands of this platform's catalogue (`pip cache purge`, …), with
//    the program at a system folder or its own per-user folder (scan/owning_tools.h).
// The places are the program's own fixed values (platform/tool_paths.h); nothing read at
// run time can widen the list. Any element holding a NUL byte is refused, since the
// program would see only the text before it.
//
// Thread-safety: pure functions, safe from any thread.
#ifndef NUVRA_CLEAN_VALID_TOOL_H_
#define NUVRA_CLEAN_VALID_TOOL_H_

#include <string>
#include <string_view>
#include <vector>

#include "discover/simctl_parse.h"

namespace nuvra {

bool ValidTool(const std::vector<std::string>& argv);

// Exact comparison of s against each text of list.
bool oneOf(std::string_view s, const std::vector<std::string>& list);

}  // namespace nuvra

#endif  // NUVRA_CLEAN_VALID_TOOL_H_
