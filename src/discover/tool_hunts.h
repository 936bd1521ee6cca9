// Hunts for developer tools outside Xcode: old self-updated builds of coding agents,
// Docker's reclaimable images, containers and build cache (and its data folder), and
// Homebrew's superseded versions.
//
// Docker and Homebrew rows carry the tool's own removal command, the one ValidTool
// accepts. The tools are looked for at their fixed places (platform/tool_paths.h) and run
// with time limits inside jobs of the frame; Homebrew never updates itself meanwhile.
//
// Thread-safety: as the frame (scan/hunt.h).
#ifndef NUVRA_DISCOVER_TOOL_HUNTS_H_
#define NUVRA_DISCOVER_TOOL_HUNTS_H_

#include <chrono>

#include "discover/hunt.h"

namespace nuvra {

inline constexpr std::chrono::milliseconds kDockerLimit{6000};
inline constexpr std::chrono::milliseconds kBrewLimit{30000};

void agentVersions(Hunt& h);
void docker(Hunt& h);
void brew(Hunt& h);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_TOOL_HUNTS_H_
