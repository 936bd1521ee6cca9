// Readers for the two JSON listings of Xcode's simulator tool: the installed runtimes
// (`simctl runtime list -j`) and the devices (`simctl list devices -j`).
//
// Record keys are matched without regard to case (an exact-case key wins). A listing that
// is not JSON of the expected shape, or that holds a value of the wrong type for a known
// key, is refused whole; unknown keys are ignored. Input is untrusted: parsing is bounded
// as in scan/tool_parse.h and never throws.
//
// Thread-safety: pure functions, safe from any thread.
#ifndef NUVRA_DISCOVER_SIMCTL_PARSE_H_
#define NUVRA_DISCOVER_SIMCTL_PARSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

struct SimRuntime {
  std::string identifier;
  std::string version;
  std::string build;
  std::string platformIdentifier;
  int64_t sizeBytes = 0;
  bool deletable = false;  // absent reads as false
  std::string lastUsedAt;

  bool operator==(const SimRuntime&) const = default;
};

// The runtime records of a JSON object mapping any key to a record (null: no runtimes).
std::optional<std::vector<SimRuntime>> parseRuntimes(std::string_view text);

struct SimDevice {
  std::string udid;
  std::string name;
  std::string state;
  std::string lastBootedAt;
  std::string lastUsedAt;
  bool isAvailable = false;  // absent reads as false
  std::string dataPath;
  int64_t dataPathSize = 0;

  bool operator==(const SimDevice&) const = default;
};

// The devices of one runtime key, such as "com.apple.CoreSimulator.SimRuntime.iOS-17-2".
struct SimRuntimeDevices {
  std::string runtime;
  std::vector<SimDevice> devices;

  bool operator==(const SimRuntimeDevices&) const = default;
};

// The "devices" member of the listing: runtime key -> list of device records.
std::optional<std::vector<SimRuntimeDevices>> parseDevices(std::string_view text);

// The display name of a runtime key: the part after the last "."; when that part holds a
// "-" after its first character, the text before the first "-", a space, and the rest with
// every "-" turned into "." ("…SimRuntime.iOS-17-2" gives "iOS 17.2").
std::string runtimeDisplayName(std::string_view key);

// "iOS", or "watchOS", "tvOS", "visionOS" when the platform identifier holds "watch",
// "appletv" or "xr" (tested in that order; a later hit wins).
std::string runtimePlatform(std::string_view platformIdentifier);

// Whether path is a simctl inside an application bundle of an Applications folder.
bool simctlLocation(std::string_view path);
// Whether text is a simulator identifier (a UUID, 8-4-4-4-12 hexadecimal digits).
bool simulatorID(std::string_view text);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_SIMCTL_PARSE_H_
