/*
 * Finds Xcode leftovers and turns them into rows of the "xcode" group. Device-support folders are
 * listed and ranked by age first, then measured in one job per folder. For simulators, one simctl
 * path is settled up front and handed to two independent jobs, which run the tool, parse its JSON
 * and attach the matching delete command to their rows. Failed commands and unparsable output add
 * no rows and raise no error.
 */
#include "discover/xcode_hunts.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/path.h"
#include "config/config.h"
#include "discover/simctl_parse.h"
#include "discover/tool_parse.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

// These spellings serve as folder name prefixes on disk as well as in labels, so changing one
// changes which folder is searched.
constexpr const char* kPlatforms[] = {"iOS", "watchOS", "tvOS", "visionOS", "macOS"};

constexpr char kDeviceSupportNote[] =
    "Debug symbols for a device on this OS version — Xcode copies them again when such a device is plugged in";
constexpr char kNewestPrefix[] = "One of the two newest — likely the version on a device you still use. ";

struct Ver {
  std::string name;
  int64_t mod = 0;
};

// Adds one row per installed runtime. Sizes come from simctl's report, because the rows share one
// general path that says nothing about a single runtime.
void runtimesWork(Hunt& h, const std::string& simctl) {
  auto out = runOut(kSimctlLimit, std::nullopt, simctl, {"runtime", "list", "-j"});
  if (!out.ok()) return;
  auto runtimes = parseRuntimes(*out);
  if (!runtimes) return;
  for (const SimRuntime& rt : *runtimes) {
    // The identifier ends up as an argument of a delete command, so an entry whose identifier
    // fails this check is dropped.
    if (!simulatorID(rt.identifier)) continue;
    Item it;
    it.Label = runtimePlatform(rt.platformIdentifier) + " " + rt.version + " simulator runtime";
    it.Path = "/Library/Developer/CoreSimulator";
    it.Version = rt.build;
    it.Size = rt.sizeBytes;
    it.LastActive = parseTime(rt.lastUsedAt);
    it.Risk = kRiskMind;
    it.Action = kActionTool;
    it.Tool = "simctl runtime delete";
    it.Note = "A whole simulated OS. Xcode → Settings → Components downloads it again if a project needs it";
    // A runtime that simctl will not delete is still shown, but for review and without a tool
    // name. The command is passed to row() regardless.
    if (!rt.deletable) {
      it.Risk = kRiskReview;
      it.Tool.clear();
      it.Note = "Bundled with Xcode itself — it goes when that Xcode goes";
    }
    h.row("xcode", CandidateKind::kTool, {simctl, "runtime", "delete", rt.identifier}, std::move(it));
  }
}

// Offers large available devices one by one and folds the unavailable ones of all runtimes into a
// single row.
void devicesWork(Hunt& h, const std::string& simctl) {
  auto out = runOut(kSimctlLimit, std::nullopt, simctl, {"list", "devices", "-j"});
  if (!out.ok()) return;
  auto runtimes = parseDevices(*out);
  if (!runtimes) return;
  int64_t unavailable = 0;
  int64_t unavailableSize = 0;
  for (const SimRuntimeDevices& rt : *runtimes) {
    const std::string display = runtimeDisplayName(rt.runtime);
    for (const SimDevice& d : rt.devices) {
      if (!simulatorID(d.udid)) continue;
      // Counted before the size floor below, so small unavailable devices still add to the total.
      if (!d.isAvailable) {
        ++unavailable;
        unavailableSize = addSat(unavailableSize, d.dataPathSize);
        continue;
      }
      if (d.dataPathSize < kMinSimDevice) continue;
      Item it;
      it.Label = d.name + " (" + display + ")";
      it.Path = dirName(d.dataPath);
      it.Size = d.dataPathSize;
      it.LastActive = parseTime(d.lastUsedAt);
      // parseTime gives 0 for a missing or malformed stamp, and the last boot then stands in for
      // the last use.
      if (it.LastActive == 0) it.LastActive = parseTime(d.lastBootedAt);
      it.Risk = kRiskMind;
      it.Action = kActionTool;
      it.Tool = "simctl delete";
      it.Note = "A simulator device with the apps and data installed on it — Xcode can create a fresh one any time";
      // Any state except "Shutdown", an empty one included, puts the guard on the row.
      if (d.state != "Shutdown") it.Guard = "Simulator";
      h.row("xcode", CandidateKind::kTool, {simctl, "delete", d.udid}, std::move(it));
    }
  }
  if (unavailable == 0) return;
  Item it;
  it.Label = std::to_string(unavailable) + " unavailable simulators";
  it.Path = h.abs("Library/Developer/CoreSimulator/Devices");
  it.Size = unavailableSize;
  it.Risk = kRiskSafe;
  it.Action = kActionTool;
  it.Tool = "simctl delete unavailable";
  it.Note = "Devices whose runtime is no longer installed — they cannot boot any more";
  h.row("xcode", CandidateKind::kTool, {simctl, "delete", "unavailable"}, std::move(it));
}

}  // namespace

// Ranks the folders of each platform separately, so every platform has its own two newest.
void deviceSupport(Hunt& h) {
  for (const char* platform : kPlatforms) {
    const std::string dir = h.abs(std::string("Library/Developer/Xcode/") + platform + " DeviceSupport");
    auto entries = ListFolder(dir);
    if (!entries) continue;
    std::vector<Ver> found;
    for (const Listed& e : *entries) {
      if (!e.dir) continue;
      struct stat st;
      // lstat reads the entry itself and does not follow a link. An entry that cannot be read is
      // left out and takes no rank.
      if (lstat(JoinPath(dir, e.name).c_str(), &st) != 0) continue;
      found.push_back({e.name, static_cast<int64_t>(st.st_mtime)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Ver& a, const Ver& b) { return a.mod > b.mod; });
    for (size_t k = 0; k < found.size(); ++k) {
      std::string path = JoinPath(dir, found[k].name);
      std::string label = std::string(platform) + " device support — " + found[k].name;
      // The rank is fixed before any size is known: a newest folder under the 20 MiB floor still
      // uses one of the two places, though it gets no row.
      const bool newest = k < 2;
      const int64_t mod = found[k].mod;
      h.job(std::string(platform) + " DeviceSupport " + found[k].name,
            [&h, path = std::move(path), label = std::move(label), newest, mod] {
              int64_t size = DirSize(path);
              if (size < kFloor20MiB) return;
              Item it;
              it.Label = label;
              it.Path = path;
              it.Size = size;
              it.Mtime = mod;
              it.Risk = kRiskSafe;
              it.Note = kDeviceSupportNote;
              if (newest) {
                it.Risk = kRiskMind;
                it.Note = std::string(kNewestPrefix) + kDeviceSupportNote;
              }
              h.row("xcode", CandidateKind::kCatalog, {}, std::move(it));
            });
    }
  }
}

// The cleaned path is what gets checked and returned, so ".." parts cannot make a path look as if
// it were inside a bundle.
std::string pickSimctl(const std::vector<std::string>& choices, const std::function<bool(const std::string&)>& exists) {
  for (const std::string& choice : choices) {
    std::string p = config::CleanPath(choice);
    if (simctlLocation(p) && exists(p)) return p;
  }
  return "";
}

// A configured path wins and skips the bundle check. Otherwise the active developer folder is
// tried before the Xcode bundles, and a failing xcode-select merely removes the first choice.
std::string simctlPath() {
  const ToolPaths& tools = ActiveToolPaths();
  if (!tools.simctl.empty()) return tools.simctl;
  std::vector<std::string> choices;
  auto dev = runOut(kXcodeSelectLimit, std::nullopt, tools.xcodeSelect, {"-p"});
  if (dev.ok()) choices.push_back(std::string(TrimSpace(*dev)) + "/usr/bin/simctl");
  if (auto apps = ListFolder(tools.xcodeApps)) {
    for (const Listed& e : *apps) {
      std::string_view n = e.name;
      // Nine is the length of "Xcode.app"; testing it first keeps size() - 4 from wrapping around.
      if (n.size() >= 9 && n.substr(0, 5) == "Xcode" && n.substr(n.size() - 4) == ".app") {
        choices.push_back(JoinPath(tools.xcodeApps, e.name) + "/Contents/Developer/usr/bin/simctl");
      }
    }
  }
  return pickSimctl(choices, [](const std::string& p) { return lexists(p); });
}

void simulators(Hunt& h) {
  const std::string simctl = simctlPath();
  if (simctl.empty()) return;
  // Captured by copy, because the local string ends when this function returns.
  h.job("simulator runtimes", [&h, simctl] { runtimesWork(h, simctl); });
  h.job("simulator devices", [&h, simctl] { devicesWork(h, simctl); });
}

}  // namespace nuvra
