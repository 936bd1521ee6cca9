// Hunts of a Linux home that a fixed place cannot express: what the container engines
// would prune, old JetBrains IDE caches, toolchain versions no project pins, data of
// removed Flatpak and desktop apps and the runtimes they may have left, installers in
// Downloads, and the system's archived journal files and disabled snap revisions (the
// last three only explained, never run or removed).
//
// Every hunt lists on the driver's thread and measures or runs its tool inside jobs of
// the frame (scan/hunt.h). Tools are looked for only at their accepted places
// (scan/owning_tools.h). System places are read under ToolPaths::systemRoot.
//
// Thread-safety: as the frame; the parsers are pure.
#ifndef NUVRA_DISCOVER_LINUX_HUNTS_H_
#define NUVRA_DISCOVER_LINUX_HUNTS_H_

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/hunt.h"

namespace nuvra {

inline constexpr std::chrono::milliseconds kFlatpakLimit{10000};
inline constexpr std::chrono::milliseconds kContainerDfLimit{6000};
// Installer files smaller than this are not offered.
inline constexpr int64_t kMinLinuxInstaller = 10 * kMiB;

void containerPrune(Hunt& h);
void jetbrainsCaches(Hunt& h);
void toolchainVersions(Hunt& h);
void flatpakLeftovers(Hunt& h);
// A review row for `flatpak uninstall --unused` when flatpak lists any runtime.
void flatpakUnused(Hunt& h);
// Settings folders in $XDG_CONFIG_HOME of desktop apps that are certainly gone.
void appLeftovers(Hunt& h);
void linuxInstallers(Hunt& h);
void journalArchives(Hunt& h);
void snapRevisions(Hunt& h);

// A JetBrains cache folder's name split into the IDE and its version ("PyCharm2024.1" →
// {"PyCharm", {2024, 1}}); nullopt when the name does not end in such a version.
struct IdeVersion {
  std::string ide;
  std::vector<int> version;
};
std::optional<IdeVersion> parseIdeFolder(std::string_view name);

// Whether a file name's extension (compared in lower case) is one of a Linux installer:
// .deb, .rpm, .appimage, .iso, .run, .flatpakref.
bool linuxInstallerName(std::string_view name);

// The toolchain a rust-toolchain file names: the `channel` of its TOML form, or its first
// non-empty line in the old plain form; "" when none.
std::string rustToolchainPin(std::string_view text);

// Whether a rustup toolchain folder (such as "1.75.0-x86_64-unknown-linux-gnu") is named
// by pin ("1.75.0", "1.75", "stable", or the full name).
bool toolchainMatches(std::string_view folder, std::string_view pin);

// The desktop ids (without ".desktop") an association list (mimeapps.list) names, in any
// section.
std::set<std::string> recordedDesktopIds(std::string_view text);

// Whether id is a reverse-domain name ("org.example.App"): letters, digits, '_', '-',
// and at least one dot, none leading, trailing or doubled.
bool reverseDomainId(std::string_view id);

// Whether a journal file name is an archived (rotated or dirty) one.
bool archivedJournal(std::string_view name);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_LINUX_HUNTS_H_
