/*
 * Turns application bundles into removal rows. The driver's thread lists the two application
 * folders and queues one job per bundle; the job, appWork, reads the identifier, drops bundles
 * that must not be offered, measures the bundle with its leftovers and hands one row to the frame.
 * Jobs refer to the Hunt, so it has to outlive them.
 */
#include "discover/applications_hunt.h"

#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "discover/tool_parse.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

struct Spot {
  const char* folder;  // inside Library
  const char* suffix;  // appended to the identifier
};
// Order matters: existing places follow the bundle in Item::Paths in this order.
constexpr Spot kSpots[] = {
    {"Application Support", ""},
    {"Caches", ""},
    {"Caches", ".ShipIt"},
    {"Preferences", ".plist"},
    {"Logs", ""},
    {"Saved Application State", ".savedState"},
    {"Containers", ""},
    {"Application Scripts", ""},
    {"HTTPStorages", ""},
    {"HTTPStorages", ".binarycookies"},
    {"WebKit", ""},
    {"Cookies", ".binarycookies"},
};

// Runs inside a job. An owner that is not known counts as the current user.
void appWork(Hunt& h, const std::string& bundle, const std::string& name, std::optional<uid_t> owner, uid_t me) {
  const ToolPaths& tools = ActiveToolPaths();
  auto info = runOut(kDefaultsLimit, std::nullopt, tools.defaults, {"read", bundle + "/Contents/Info"});
  // Without the bundle's information neither its leftovers nor the exclusions below can be worked
  // out, so it is dropped.
  if (!info.ok()) return;
  BundleInfo b = parseBundleInfo(*info);
  if (!usableBundleID(b.identifier) || b.identifier.rfind("com.apple.", 0) == 0 || b.identifier == kOwnBundleID) {
    return;
  }
  int64_t size = DirSize(bundle);
  std::vector<std::string> paths{bundle};
  int64_t extra = 0;
  for (std::string& p : leftoverSpots(h.home, b.identifier)) {
    if (!lexists(p)) continue;
    extra = addSat(extra, DirSize(p));
    paths.push_back(std::move(p));
  }
  int64_t lastUsed = 0;
  // A failed or late answer leaves lastUsed at 0 and does not cost the row.
  auto mdls = runOut(kMdlsLimit, std::nullopt, tools.mdls, {"-raw", "-name", "kMDItemLastUsedDate", bundle});
  if (mdls.ok()) lastUsed = parseMdlsDate(*mdls);

  Item it;
  it.Label = name;
  it.Path = bundle;
  it.Paths = std::move(paths);
  it.Size = addSat(size, extra);
  // Extra is contained in Size, not added to it: a 30 MiB bundle with 4 MiB of leftovers has Size
  // 34 MiB and Extra 4 MiB.
  it.Extra = extra;
  it.LastActive = lastUsed;
  it.Kind = b.identifier;
  it.Guard = b.executable;
  it.Risk = kRiskMind;
  it.TrashOnly = true;
  if (owner && *owner != me) {
    it.Risk = kRiskReview;
    it.Note =
        "Installed by the App Store or a system installer — remove it from Launchpad or with the vendor's "
        "uninstaller";
  }
  h.row("applications", CandidateKind::kApp, {}, std::move(it));
}

}  // namespace

// With no "/" and no leading ".", an identifier appended to a place names one entry directly in
// that folder. This matters because the resulting paths are offered for removal.
bool usableBundleID(std::string_view identifier) {
  static const RE2 re(R"(^[A-Za-z0-9][A-Za-z0-9._-]+\.[A-Za-z0-9._-]+$)");
  return RE2::FullMatch(re2::StringPiece(identifier.data(), identifier.size()), re);
}

std::vector<std::string> leftoverSpots(const std::string& home, const std::string& identifier) {
  std::vector<std::string> out;
  if (home.empty()) return out;
  out.reserve(std::size(kSpots));
  const std::string library = JoinPath(home, "Library");
  for (const Spot& s : kSpots) out.push_back(JoinPath(library, s.folder) + "/" + identifier + s.suffix);
  return out;
}

void applications(Hunt& h) {
  const uid_t me = getuid();
  for (const std::string& dir : {std::string("/Applications"), h.abs("Applications")}) {
    auto entries = ListFolder(dir);
    if (!entries) continue;
    for (const Listed& e : *entries) {
      // A folder called just ".app" is passed over, as it would leave an empty label.
      if (!e.dir || e.name.size() <= 4 || e.name.compare(e.name.size() - 4, 4, ".app") != 0) continue;
      std::string bundle = JoinPath(dir, e.name);
      struct stat st;
      if (lstat(bundle.c_str(), &st) != 0) continue;
      std::string name = e.name.substr(0, e.name.size() - 4);
      std::optional<uid_t> owner = st.st_uid;
      // The strings are copied into the job, since the loop's variables are gone when it runs.
      h.job(name, [&h, bundle = std::move(bundle), name, owner, me] { appWork(h, bundle, name, owner, me); });
    }
  }
}

}  // namespace nuvra
