/*
 * Looks for space that can be reclaimed on macOS: browser and app caches, logs, old installers,
 * swap and local snapshots. The cache and log hunts list a folder at once and leave the slow
 * measuring to jobs queued on the Hunt, which add a row when the size reaches a floor. Jobs hold
 * the Hunt by reference, so it must outlive them, but take copies of paths and names because the
 * loop variables are gone by then. A folder that cannot be listed yields no rows.
 */
#include "discover/app_hunts.h"

#include <sys/stat.h>

#include <cctype>
#include <utility>

#include "discover/tool_parse.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

// Relative to a profile folder. Rows list these subfolders, so the rest of the profile, such as
// bookmarks, is not among the paths offered.
constexpr const char* kChromeCacheFolders[] = {"Code Cache", "GPUCache", "Service Worker/CacheStorage"};

constexpr const char* kAppCacheFolders[] = {
    "Cache",
    "Code Cache",
    "GPUCache",
    "DawnCache",
    "DawnGraphiteCache",
    "DawnWebGPUCache",
    "CachedData",
    "CachedExtensionVSIXs",
    "Service Worker/CacheStorage",
    "Crashpad/completed",
};

// Kept in lower case with the leading dot, the form installerName compares against.
constexpr const char* kInstallerExtensions[] = {".dmg", ".pkg", ".mpkg", ".xip", ".iso", ".ipsw"};

constexpr char kSwapPlace[] = "/System/Volumes/VM";

// Measures each of folders inside dir; returns the ones above 0 bytes and their total.
int64_t measureInside(const std::string& dir, const char* const* folders, size_t n, std::vector<std::string>* paths) {
  int64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    std::string p = JoinPath(dir, folders[i]);
    int64_t size = DirSize(p);
    // A folder without any measured size adds no path, so the list names only those that
    // contribute to the total.
    if (size <= 0) continue;
    paths->push_back(std::move(p));
    sum = addSat(sum, size);
  }
  return sum;
}

}  // namespace

// Compares what follows the last dot, ignoring case: "Tool-1.2.DMG" gives ".dmg" and matches,
// "tool.dmg.zip" gives ".zip" and does not. A name without a dot never matches.
bool installerName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  // tolower is undefined for negative values, which a plain char can hold in a non-ASCII name,
  // hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* e : kInstallerExtensions) {
    if (ext == e) return true;
  }
  return false;
}

// Treats every subfolder as a possible profile; those without the cache folders add nothing. All
// profiles share one job and one row, so the floor applies to their total.
void chromeProfiles(Hunt& h) {
  const std::string chrome = h.abs("Library/Application Support/Google/Chrome");
  auto entries = ListFolder(chrome);
  if (!entries) return;
  h.job("Chrome profiles", [&h, chrome, entries = std::move(*entries)] {
    std::vector<std::string> paths;
    int64_t sum = 0;
    for (const Listed& e : entries) {
      if (!e.dir) continue;
      sum = addSat(
          sum, measureInside(JoinPath(chrome, e.name), kChromeCacheFolders, std::size(kChromeCacheFolders), &paths));
    }
    if (sum < kFloor20MiB) return;
    Item it;
    it.Label = "Chrome — profile caches";
    // Path is the common parent for the row, while Paths names the cache folders that make up the
    // size.
    it.Path = chrome;
    it.Paths = std::move(paths);
    it.Size = sum;
    it.Risk = kRiskSafe;
    it.Guard = "Google Chrome";
    it.Note = "Compiled scripts and site caches inside each profile — rebuilt as you browse";
    h.row("browsers", CandidateKind::kCatalog, {}, std::move(it));
  });
}

void electronApps(Hunt& h) {
  const std::string support = h.abs("Library/Application Support");
  auto entries = ListFolder(support);
  if (!entries) return;
  for (const Listed& e : *entries) {
    // Google is left out because chromeProfiles already covers the Chrome folder below it.
    if (!e.dir || e.name == "Google") continue;
    std::string app = JoinPath(support, e.name);
    // Either folder marks an app built on Chromium. Checking for them first avoids measuring every
    // other folder here.
    if (!lexists(JoinPath(app, "Code Cache")) && !lexists(JoinPath(app, "GPUCache"))) continue;
    h.job(e.name, [&h, app, name = e.name] {
      std::vector<std::string> paths;
      int64_t sum = measureInside(app, kAppCacheFolders, std::size(kAppCacheFolders), &paths);
      // The sum decides, so several small caches can pass the floor together when none would
      // alone.
      if (sum < kFloor50MiB) return;
      Item it;
      it.Label = name + " — app cache";
      it.Path = app;
      it.Paths = std::move(paths);
      it.Size = sum;
      it.Guard = name;
      it.Risk = kRiskSafe;
      it.Note = "Web and code caches of the app — rebuilt as you use it. Settings and logins are untouched";
      h.row("apps", CandidateKind::kCatalog, {}, std::move(it));
    });
  }
}

void sandboxCaches(Hunt& h) {
  const std::string containers = h.abs("Library/Containers");
  auto entries = ListFolder(containers);
  if (!entries) return;
  for (const Listed& e : *entries) {
    // rfind with position 0 tests for the prefix, leaving out the system's own containers.
    if (!e.dir || e.name.rfind("com.apple.", 0) == 0 || e.name == "com.docker.docker") continue;
    // Just the cache folder inside the container is measured and offered, not the app's documents
    // or settings beside it.
    std::string p = JoinPath(containers, e.name) + "/Data/Library/Caches";
    if (!lexists(p)) continue;
    h.job(e.name, [&h, p, name = e.name] {
      int64_t size = DirSize(p);
      if (size < kFloor50MiB) return;
      Item it;
      it.Label = name + " — sandboxed cache";
      it.Path = p;
      it.Size = size;
      it.Risk = kRiskSafe;
      it.Note = "Cache of a sandboxed app — rebuilt automatically";
      h.row("apps", CandidateKind::kCatalog, {}, std::move(it));
    });
  }
}

void userLogs(Hunt& h) {
  const std::string logs = h.abs("Library/Logs");
  auto entries = ListFolder(logs);
  if (!entries) return;
  for (const Listed& e : *entries) {
    // Loose files directly in Library/Logs are passed over; each subfolder is judged on its own.
    if (!e.dir) continue;
    h.job("logs: " + e.name, [&h, p = JoinPath(logs, e.name), name = e.name] {
      int64_t size = DirSize(p);
      if (size < kFloor50MiB) return;
      Item it;
      it.Label = name + " — logs";
      it.Path = p;
      it.Size = size;
      it.Risk = kRiskSafe;
      it.Note = "Log files — apps start fresh ones";
      h.row("apps", CandidateKind::kCatalog, {}, std::move(it));
    });
  }
}

// Looks at the top level of both folders and needs no job, since one lstat per matching file gives
// the size.
void installers(Hunt& h) {
  for (const char* folder : {"Downloads", "Desktop"}) {
    const std::string dir = h.abs(folder);
    auto entries = ListFolder(dir);
    if (!entries) continue;
    for (const Listed& e : *entries) {
      if (e.dir || !installerName(e.name)) continue;
      std::string p = JoinPath(dir, e.name);
      struct stat st;
      if (lstat(p.c_str(), &st) != 0) continue;
      // st_blocks counts 512-byte units, so this is the space really occupied: 204800 blocks are
      // 100 MiB. A sparse file counts for less than its length, and a link for itself rather than
      // its target.
      int64_t size = static_cast<int64_t>(st.st_blocks) * 512;
      if (size < kMinInstaller) continue;
      Item it;
      it.Label = e.name;
      it.Path = std::move(p);
      it.Size = size;
      it.Mtime = static_cast<int64_t>(st.st_mtime);
      it.Risk = kRiskSafe;
      it.TrashOnly = true;
      it.Note = std::string("Installer in ~/") + folder + " — needed once, kept forever";
      h.row("apps", CandidateKind::kInstaller, {}, std::move(it));
    }
  }
}

// Both rows are marked for review and filed as facts about the system, not as caches to clear.
void systemFacts(Hunt& h) {
  h.job("swap", [&h] {
    int64_t size = DirSize(kSwapPlace);
    if (size < kFloor200MiB) return;
    Item it;
    it.Label = "Swap & sleep image";
    it.Path = kSwapPlace;
    it.Size = size;
    it.Risk = kRiskReview;
    it.Note = "Memory macOS parked on disk — a restart hands it back";
    h.row("system", CandidateKind::kReview, {}, std::move(it));
  });
  h.job("snapshots", [&h] {
    auto out = runOut(kTmutilLimit, std::nullopt, ActiveToolPaths().tmutil, {"listlocalsnapshots", "/"});
    // If tmutil fails or hits its time limit, the row is left out rather than shown with a wrong
    // count.
    if (!out.ok()) return;
    int64_t n = countSnapshots(*out);
    if (n == 0) return;
    Item it;
    it.Label = "Local snapshots";
    it.Path = "/";
    it.Version = std::to_string(n) + " kept";
    // The listing gives a count and no sizes, so the count goes into Version, such as "3 kept",
    // and the row adds nothing to a total.
    it.Size = 0;
    it.Risk = kRiskReview;
    it.Note =
        "Point-in-time copies kept for backups and updates. macOS does not report their size and releases them "
        "itself when space runs low";
    h.row("system", CandidateKind::kReview, {}, std::move(it));
  });
}

}  // namespace nuvra
