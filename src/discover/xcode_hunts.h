// Xcode hunts: per-device debug symbols (device support), and simulator runtimes and
// devices as Xcode's own simulator tool reports them.
//
// Hunts run on the driver's thread and measure or run tools only inside jobs of the frame
// (scan/hunt.h). Rows with an owning tool carry its command for the cleaning engine; only
// commands that ValidTool accepts are ever run from them.
//
// Thread-safety: as the frame; simctlPath is safe from any thread.
#ifndef NUVRA_DISCOVER_XCODE_HUNTS_H_
#define NUVRA_DISCOVER_XCODE_HUNTS_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "discover/hunt.h"

namespace nuvra {

inline constexpr std::chrono::milliseconds kXcodeSelectLimit{2000};
inline constexpr std::chrono::milliseconds kSimctlLimit{20000};
// Simulator devices smaller than this are not offered one by one.
inline constexpr int64_t kMinSimDevice = 100 * kMiB;

// Device-support folders of every platform, two newest of each kept as "mind".
void deviceSupport(Hunt& h);

// The simctl program to use, or empty: the active developer folder's, else one of an
// Xcode*.app bundle in the Applications folder, whichever first sits inside an application
// bundle and exists.
std::string simctlPath();

// The first of choices (each cleaned) that is a simctl inside an application bundle and
// for which exists() holds; empty when none.
std::string pickSimctl(const std::vector<std::string>& choices, const std::function<bool(const std::string&)>& exists);

// Simulator runtimes and devices, with simctl's own sizes.
void simulators(Hunt& h);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_XCODE_HUNTS_H_
