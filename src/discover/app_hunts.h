// Hunts in the user's Library and download folders, plus two system facts: Chrome's
// per-profile caches, caches of desktop apps and of sandboxed apps, app logs, installer
// files in Downloads and on the Desktop, the swap and sleep image, and local snapshots.
//
// All hunts but installers measure inside jobs of the frame (scan/hunt.h); installers
// reads file metadata directly on the driver's thread.
//
// Thread-safety: as the frame.
#ifndef NUVRA_DISCOVER_APP_HUNTS_H_
#define NUVRA_DISCOVER_APP_HUNTS_H_

#include <chrono>
#include <string_view>

#include "discover/hunt.h"

namespace nuvra {

inline constexpr std::chrono::milliseconds kTmutilLimit{4000};
// Installer files smaller than this are not offered.
inline constexpr int64_t kMinInstaller = 10 * kMiB;

void chromeProfiles(Hunt& h);
void electronApps(Hunt& h);
void sandboxCaches(Hunt& h);
void userLogs(Hunt& h);
void installers(Hunt& h);
void systemFacts(Hunt& h);

// Whether a file name's extension (from its last ".", compared in lower case) is one of
// an installer: .dmg, .pkg, .mpkg, .xip, .iso, .ipsw.
bool installerName(std::string_view name);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_APP_HUNTS_H_
