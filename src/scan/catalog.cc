/*
 * Measures a fixed table of known folders, runs the hunts and sweeps two general cache folders,
 * all on one hunt frame. runCatalog resolves the table's places first, because the sweep needs
 * them too, to leave out folders that hold one. Jobs for table rows file their finds with the
 * frame, while sweep jobs append to a separate list under a mutex. Only after the frame's wait
 * does runCatalog sort, cap and register the loose caches and put the groups in order. Claimed
 * answers from the same table by comparing paths as text.
 */
#include "scan/catalog.h"

#include <mutex>
#include <utility>

#include "scan/app_hunts.h"
#include "scan/applications_hunt.h"
#include "scan/hunt.h"
#include "scan/sizing.h"
#include "scan/tool_hunts.h"
#include "scan/xcode_hunts.h"

namespace nuvra {

// A row has three effects: its place is measured, the loose sweep skips a folder holding it, and
// Claimed accepts paths inside it. The group must be a key of kGroupTable, or the row's finds are
// never reported. Keep kCatalogSize equal to the number of rows: a larger size still compiles and
// leaves rows of null pointers at the end.
const catalogRow kCatalog[kCatalogSize] = {
    {"xcode", "Library/Developer/Xcode/DerivedData", "Xcode DerivedData",
     "Build products and indexes — rebuilt on the next build",
     kRiskSafe, ""},
    {"xcode", "Library/Developer/Xcode/Archives", "Xcode Archives",
     "Archived app builds — keep the ones you may still need to re-distribute or symbolicate",
     kRiskMind, ""},
    {"xcode", "Library/Developer/CoreSimulator/Caches", "Simulator caches",
     "Rebuilt automatically",
     kRiskSafe, ""},
    {"xcode", "Library/Developer/XCTestDevices", "Test device clones",
     "Simulator clones made by parallel test runs — re-created by the next run",
     kRiskSafe, ""},
    {"xcode", "Library/Caches/com.apple.dt.Xcode", "Xcode cache",
     "Rebuilt automatically",
     kRiskSafe, "Xcode"},
    {"xcode", "/Library/Developer/CoreSimulator/Caches", "Simulator system caches",
     "Shared caches of the installed runtimes — macOS owns these; they shrink when a runtime is removed",
     kRiskReview, ""},
    {"xcode", "/Library/Developer/CoreSimulator/Cryptex", "Simulator runtime support files",
     "Belongs to the installed runtimes — managed by macOS",
     kRiskReview, ""},
    {"ai", "Library/Application Support/Claude/vm_bundles", "Claude desktop — sandbox VM image",
     "The Linux VM Claude runs code in — downloaded again the next time a session needs it",
     kRiskMind, "Claude"},
    {"ai", ".claude/projects", "Claude Code — conversation history",
     "Every past session, per project. Claude Code trims it on its own schedule (cleanupPeriodDays in its settings)",
     kRiskReview, ""},
    {"ai", "Library/Application Support/Google/Chrome/OptGuideOnDeviceModel", "Chrome — on-device AI model",
     "Gemini Nano, downloaded by Chrome on its own — it fetches it again if its AI features are used",
     kRiskMind, "Google Chrome"},
    {"ai", "Library/Caches/ms-playwright", "Playwright browsers",
     "Browsers downloaded for automation and agents — `npx playwright install` brings them back",
     kRiskMind, ""},
    {"ai", ".cache/puppeteer", "Puppeteer browsers",
     "Chrome builds downloaded by Puppeteer — re-downloaded on the next install or run",
     kRiskMind, ""},
    {"ai", ".ollama/models", "Ollama models",
     "Downloaded model weights — remove individual ones with `ollama rm`",
     kRiskReview, ""},
    {"ai", ".lmstudio/models", "LM Studio models",
     "Downloaded model weights — manage them inside LM Studio",
     kRiskReview, ""},
    {"ai", ".cache/huggingface", "Hugging Face cache",
     "Downloaded models and datasets — `huggingface-cli delete-cache` picks them apart",
     kRiskReview, ""},
    {"ai", ".codex", "Codex — sessions and state",
     "Session history and settings of the Codex CLI",
     kRiskReview, ""},
    {"containers", ".orbstack", "OrbStack data",
     "Containers, images and machines — reclaim with `orb prune` or in the OrbStack app",
     kRiskReview, ""},
    {"containers", "Library/Group Containers/HUAQ24HBR6.dev.orbstack", "OrbStack disk",
     "The OrbStack data disk — managed by OrbStack",
     kRiskReview, ""},
    {"containers", ".colima", "Colima machines",
     "Virtual machines and their disks — `colima delete` removes one",
     kRiskReview, ""},
    {"containers", ".lima", "Lima machines",
     "Virtual machines and their disks — `limactl delete` removes one",
     kRiskReview, ""},
    {"packages", ".npm/_cacache", "npm cache",
     "npm re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".yarn/cache", "yarn cache",
     "yarn re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".yarn/berry/cache", "yarn berry cache",
     "yarn re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", "Library/Caches/Yarn", "yarn v1 cache",
     "yarn re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".bun/install/cache", "bun cache",
     "bun re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", "Library/pnpm/store", "pnpm store",
     "pnpm re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".pnpm-store", "pnpm store (legacy)",
     "pnpm re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", "Library/Caches/pnpm", "pnpm metadata cache",
     "Rebuilt on the next install",
     kRiskSafe, ""},
    {"packages", ".gradle/caches", "Gradle caches",
     "Gradle re-downloads dependencies on next build",
     kRiskSafe, ""},
    {"packages", ".gradle/wrapper", "Gradle wrappers",
     "Re-downloaded on next ./gradlew run",
     kRiskSafe, ""},
    {"packages", ".cocoapods/repos", "CocoaPods repos",
     "Re-cloned on next pod install",
     kRiskSafe, ""},
    {"packages", "Library/Caches/CocoaPods", "CocoaPods cache",
     "Re-downloaded on next pod install",
     kRiskSafe, ""},
    {"packages", "Library/Caches/Homebrew", "Homebrew downloads",
     "Installers Homebrew already unpacked — re-downloaded only if a package is reinstalled",
     kRiskSafe, ""},
    {"packages", "Library/Caches/go-build", "Go build cache",
     "Rebuilt by the next go build",
     kRiskSafe, ""},
    {"packages", "go/pkg/mod", "Go module cache",
     "Go re-downloads modules on demand",
     kRiskSafe, ""},
    {"packages", "Library/Caches/pip", "pip cache",
     "pip re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".cache/uv", "uv cache",
     "uv re-downloads packages on demand",
     kRiskSafe, ""},
    {"packages", ".cargo/registry/cache", "Cargo registry cache",
     "Downloaded crate archives — cargo fetches them again",
     kRiskSafe, ""},
    {"packages", ".rustup/downloads", "rustup downloads",
     "Leftover toolchain downloads",
     kRiskSafe, ""},
    {"packages", ".m2/repository", "Maven repository",
     "Shared dependency store — builds re-download what they need, but it is also where locally installed artifacts live",
     kRiskReview, ""},
    {"browsers", "Library/Caches/Google/Chrome", "Chrome cache",
     "Web cache — refilled as you browse. Logins, history and bookmarks are untouched",
     kRiskSafe, "Google Chrome"},
    {"browsers", "Library/Caches/com.apple.Safari", "Safari cache",
     "Web cache — refilled as you browse",
     kRiskSafe, "Safari"},
    {"browsers", "Library/Caches/Firefox", "Firefox cache",
     "Web cache — refilled as you browse",
     kRiskSafe, "firefox"},
    {"browsers", "Library/Caches/Microsoft Edge", "Edge cache",
     "Web cache — refilled as you browse",
     kRiskSafe, "Microsoft Edge"},
    {"browsers", "Library/Caches/BraveSoftware", "Brave cache",
     "Web cache — refilled as you browse",
     kRiskSafe, "Brave Browser"},
    {"browsers", "Library/Caches/company.thebrowser.Browser", "Arc cache",
     "Web cache — refilled as you browse",
     kRiskSafe, "Arc"},
    {"apps", "Library/Application Support/Code/User/workspaceStorage", "VS Code workspace storage",
     "Per-workspace state — history/undo may reset",
     kRiskMind, "Code"},
    {"apps", "Library/Application Support/Cursor/User/workspaceStorage", "Cursor workspace storage",
     "Per-workspace state and chat history of each project — may reset",
     kRiskMind, "Cursor"},
    {"apps", "Library/Application Support/MobileSync/Backup", "iPhone & iPad backups",
     "Local device backups — delete individual ones in Finder → your device → Manage Backups",
     kRiskReview, ""},
    {"system", "/private/var/folders", "System temp & per-user caches",
     "Scratch space of running apps — macOS clears most of it on restart",
     kRiskReview, ""},
    {"system", "/private/var/db/diagnostics", "System diagnostics logs",
     "The unified log store — macOS rotates it by itself",
     kRiskReview, ""},
    {"system", "/Library/Caches", "System-wide caches",
     "Shared caches owned by macOS and installed apps",
     kRiskReview, ""},
    {"system", "/Library/Logs", "System-wide logs",
     "Logs owned by macOS and installed apps",
     kRiskReview, ""},
    {"system", "/Library/Updates", "Pending software updates",
     "Downloaded by Software Update — removed once installed",
     kRiskReview, ""},
};

namespace {

constexpr const char* kLooseCacheFolders[] = {"Library/Caches", ".cache"};

// Places inside the home folder that other rows cover, besides the catalogue's own.
constexpr const char* kClaimedExtra[] = {"Library/Containers/com.docker.docker", "Library/Developer",
                                          "Applications"};

// An s shorter than prefix gives false, since substr stops at the end of s.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether path is place or lies inside it.
bool atOrInside(std::string_view path, std::string_view place) {
  // The "/" after the prefix keeps siblings apart: "/h/.cache/uvx" is not inside "/h/.cache/uv",
  // as the next character is "x". The size test comes first so that this index is in range. A
  // place must not end in "/", or nothing would match inside it.
  return path == place || (path.size() > place.size() && startsWith(path, place) && path[place.size()] == '/');
}

// Job body for one table row; p is the row's resolved path. A folder below its floor leaves no row
// at all, and one exactly at the floor is kept.
void catalogWork(hunt& h, const catalogRow& r, const std::string& p) {
  int64_t size = DirSize(p);
  // Rows marked for review must reach 200 MiB, the others 20 MiB, so a 100 MiB cache is listed
  // when its risk is kRiskSafe but not when it is kRiskReview. The string_view makes this compare
  // the text, not the pointers.
  int64_t floor = std::string_view(r.risk) == kRiskReview ? kFloor200MiB : kFloor20MiB;
  if (size < floor) return;
  Item it;
  it.Label = r.label;
  it.Path = p;
  it.Size = size;
  it.Note = r.note;
  it.Risk = r.risk;
  it.Guard = r.guard;
  h.row(r.group, kKindCatalog, {}, std::move(it));
}

}  // namespace

catalogFindings runCatalog(const std::string& home, const Register& reg, Progress& prog) {
  // Declared before the frame: jobs write to it until the frame has waited for them.
  std::mutex looseMu;
  std::vector<Item> loose;  // guarded by looseMu
  hunt h(home, reg, prog);

  std::vector<std::string> places;
  places.reserve(kCatalogSize);
  // Index i here matches kCatalog[i], which the next loop relies on. Places absent from the disk
  // stay in the list as well, so do not filter it.
  for (const catalogRow& r : kCatalog) places.push_back(h.abs(r.rel));

  for (int i = 0; i < kCatalogSize; ++i) {
    const std::string& p = places[i];
    if (!lexists(p)) continue;
    const catalogRow& r = kCatalog[i];
    // The path is copied because places is declared after h and so is destroyed before it if this
    // function exits by an exception, when jobs may still be running. The row can be held by
    // reference, as the table is static.
    h.job(r.label, [&h, &r, p] { catalogWork(h, r, p); });
  }

  // The hunts share the frame with the catalogue's jobs, so the one wait further down covers what
  // they start through it as well.
  deviceSupport(h);
  simulators(h);
  agentVersions(h);
  docker(h);
  brew(h);
  chromeProfiles(h);
  electronApps(h);
  sandboxCaches(h);
  userLogs(h);
  installers(h);
  systemFacts(h);
  applications(h);

  for (const char* folder : kLooseCacheFolders) {
    const std::string dir = h.abs(folder);
    auto entries = listFolder(dir);
    // A folder that cannot be listed is passed over, and the sweep goes on with the next one.
    if (!entries) continue;
    for (const Listed& e : *entries) {
      // Only directories become loose caches; files lying directly in the folder are not counted.
      if (!e.dir) continue;
      std::string f = joinPath(dir, e.name);
      bool covered = false;
      for (const std::string& c : places) {
        // The arguments ask whether the table's place is at or below f, not the reverse.
        // Library/Caches/Google is covered because the Chrome row points to Google/Chrome inside
        // it; reporting it too would count Chrome's bytes twice. The whole folder is left out
        // then, including anything else in it.
        if (!c.empty() && atOrInside(c, f)) {
          covered = true;
          break;
        }
      }
      if (covered) continue;
      // Name and path are captured by copy, since e and f are gone before the job need have run.
      // The measuring happens before the lock is taken, so jobs hold each other up only for the
      // append.
      h.job("cache: " + e.name, [&looseMu, &loose, f, name = e.name] {
        int64_t size = DirSize(f);
        if (size < kFloor50MiB) return;
        Item it;
        it.Label = name;
        it.Path = f;
        it.Size = size;
        it.Note = "App cache — rebuilt automatically";
        it.Risk = kRiskSafe;
        std::lock_guard<std::mutex> lock(looseMu);
        loose.push_back(std::move(it));
      });
    }
  }

  // From here on no job touches loose or the rows, so loose is used without its mutex. Reading
  // either before this point would race with the jobs.
  h.wait();

  catalogFindings out;
  sortBySize(loose);
  // Cutting after the sort drops the smallest: of 42 caches the 12 smallest go. It also comes
  // before registration, so no ID is made for a cache that is not reported.
  if (loose.size() > kMaxLooseCaches) loose.resize(kMaxLooseCaches);
  for (Item& it : loose) {
    Cand c;
    c.Path = it.Path;
    c.Kind = kKindCaches;
    c.Size = it.Size;
    // Without a register function the items are still reported, with an empty ID.
    it.ID = reg ? reg(c) : std::string();
  }
  out.caches = std::move(loose);

  auto rows = h.takeRows();
  // Walking the table rather than the map gives the groups their fixed order. Groups without rows
  // are skipped, so callers never get an empty one.
  for (const GroupInfo& g : kGroupTable) {
    auto found = rows.find(g.Key);
    if (found == rows.end() || found->second.empty()) continue;
    Group group;
    group.Key = g.Key;
    group.Title = g.Title;
    group.Sub = g.Sub;
    group.Items = std::move(found->second);
    sortBySize(group.Items);
    out.groups.push_back(std::move(group));
  }
  return out;
}

// Being strict, this is false for the place itself: with home "/h", "/h/go/pkg/mod" is not claimed
// but "/h/go/pkg/mod/x" is. Whether the place exists, or was large enough to be reported, makes no
// difference.
bool Claimed(const std::string& home, const std::string& path) {
  auto inside = [&path](std::string_view place) {
    // The empty check matters: an empty place is a prefix of everything, and with the "/" test at
    // index 0 it would claim every absolute path.
    return !place.empty() && path.size() > place.size() && startsWith(path, place) && path[place.size()] == '/';
  };
  auto absolute = [&home](std::string_view rel) -> std::string {
    if (!rel.empty() && rel.front() == '/') return std::string(rel);
    // Without a home folder relative places resolve to nothing and match nothing, while absolute
    // rows such as "/Library/Logs" still count.
    if (home.empty()) return "";
    return joinPath(home, rel);
  };
  for (const catalogRow& r : kCatalog) {
    if (inside(absolute(r.rel))) return true;
  }
  for (const char* rel : kClaimedExtra) {
    if (inside(absolute(rel))) return true;
  }
  return false;
}

}  // namespace nuvra
