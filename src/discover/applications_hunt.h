// The applications hunt: every application bundle in /Applications and in the home
// folder's Applications, offered for removal to the Trash together with what it left in
// the Library (leftoverSpots).
//
// Each bundle costs one job: a `defaults read` of its information (4 s at most), one
// `mdls` of its last-used date (3 s at most), the bundle's measurement and the leftovers'.
// Apple's own applications, bundles without a usable identifier and this program itself
// are skipped. A bundle owned by another user (installed by the App Store or a system
// installer) is only measured and explained.
//
// Thread-safety: as the frame (scan/hunt.h); leftoverSpots is pure.
#ifndef NUVRA_DISCOVER_APPLICATIONS_HUNT_H_
#define NUVRA_DISCOVER_APPLICATIONS_HUNT_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "discover/hunt.h"

namespace nuvra {

inline constexpr std::chrono::milliseconds kDefaultsLimit{4000};
inline constexpr std::chrono::milliseconds kMdlsLimit{3000};

// This program's own bundle identifier (reverse-domain, ending in the product name); its
// bundle is never offered for removal, and it keys the window's single-instance lock.
inline constexpr char kOwnBundleID[] = "app.nuvra.NUVRA";

void applications(Hunt& h);

// The twelve places inside home's Library where an application with the given bundle
// identifier leaves data, whether or not they exist, in a fixed order. None without a
// home folder.
std::vector<std::string> leftoverSpots(const std::string& home, const std::string& identifier);

// Whether identifier is usable as a bundle identifier: letters, digits, ".", "_" and "-",
// beginning with a letter or digit, with at least one "." after the second character.
bool usableBundleID(std::string_view identifier);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_APPLICATIONS_HUNT_H_
