/*
 * Turns the catalog's rows into findings. runCatalogOf first resolves the rows into RowPlans,
 * keeping those whose places exist, and queues a job for each; the set's own hunts then run on the
 * same frame, and a sweep of the loose cache folders picks up what no row covers. After the frame
 * has waited, loose caches are sorted, cut and registered, and the rows are collected into groups.
 * claimedBy answers from the same places whether a path already belongs to the catalog.
 */
#include "discover/catalog.h"

#include <algorithm>
#include <utility>

#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether path is place or lies inside it.
bool atOrInside(std::string_view path, std::string_view place) {
  // The "/" check keeps "/a/Caches2" from counting as inside "/a/Caches".
  return path == place || (path.size() > place.size() && startsWith(path, place) && path[place.size()] == '/');
}

// Empty pieces are dropped, so "/a//b" gives "a" and "b", and an empty string gives nothing. A
// leading "/" is therefore lost, and callers that need it must look at the original.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    if (!s.substr(0, at).empty()) out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The part of a resolved place before its first "*" component, without a final "/".
std::string fixedPart(const std::string& place) {
  size_t star = place.find("/*");
  std::string out = star == std::string::npos ? place : place.substr(0, star);
  return out;
}

// Whether path lies strictly inside a folder matching place ("*" matches one component).
bool insideMatch(std::string_view path, std::string_view place) {
  if (place.empty()) return false;
  if (place.find('*') == std::string_view::npos) {
    return path.size() > place.size() && startsWith(path, place) && path[place.size()] == '/';
  }
  std::vector<std::string_view> want = splitOn(place, '/'), have = splitOn(path, '/');
  if (have.size() <= want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != "*" && want[i] != have[i]) return false;
  }
  return true;
}

// Whether any lock file matching the places exists.
bool locked(const Hunt& h, std::string_view locks) {
  for (std::string_view place : splitOn(locks, '|')) {
    if (!expandPlace(h, place).empty()) return true;
  }
  return false;
}

// What one job needs to know about a row, settled before any job starts. paths stays empty for a
// row with a single plain place, and path then is what gets measured. row points into the
// CatalogSet, which must outlive the jobs.
struct RowPlan {
  const CatalogRow* row;
  std::string path;                // the row's main path
  std::vector<std::string> paths;  // every matching folder, when the row has several
  std::vector<std::string> tool;   // the owning tool's command, when it is installed
  std::string shown;               // that command as shown
};

// Runs inside a job: measures the plan, applies the floor and hands the row over either with the
// tool's command or as plain files.
void catalogWork(Hunt& h, const RowPlan& plan) {
  const CatalogRow& r = *plan.row;
  int64_t size = 0;
  if (plan.paths.empty()) {
    size = DirSize(plan.path);
  } else {
    for (const std::string& p : plan.paths) size = addSat(size, DirSize(p));
  }
  std::string risk = r.risk;
  // A row that only its tool may clean is reviewed when the tool is missing.
  if (r.toolOnly && plan.tool.empty()) risk = kRiskReview;
  // The floor follows the adjusted risk. A tool-only row of 50 MiB is offered when its tool is
  // installed, but dropped when it is missing, because a review row needs 200 MiB.
  int64_t floor = risk == kRiskReview ? kFloor200MiB : kFloor20MiB;
  if (size < floor) return;
  Item it;
  it.Label = r.label;
  it.Path = plan.path;
  it.Paths = plan.paths;
  it.Size = size;
  it.Note = r.note;
  it.Risk = risk;
  it.Guard = r.guard;
  // An empty lock text means the row has no lock files to look for. The lookup comes after the
  // floor, so rows that are dropped do not pay for it.
  const bool busyLock = *r.lock && locked(h, r.lock);
  // An installed tool takes precedence over removing files, also for rows that could be cleaned
  // either way.
  if (!plan.tool.empty()) {
    it.Action = kActionTool;
    it.Tool = plan.shown;
    h.row(r.group, CandidateKind::kTool, plan.tool, std::move(it), busyLock);
    return;
  }
  it.Tool = plan.shown;  // a review row shows the command the user can run
  // No command is passed as the tool here, so the shown text is for reading and not for running.
  h.row(r.group, CandidateKind::kCatalog, {}, std::move(it), busyLock);
}

}  // namespace

// A "*" counts as a wildcard just at the end of an entry: "com.x.*" matches "com.x.y", while an
// entry without it must equal the whole name.
bool neverTouched(std::span<const char* const> list, std::string_view name) {
  for (std::string_view entry : list) {
    if (!entry.empty() && entry.back() == '*') {
      if (startsWith(name, entry.substr(0, entry.size() - 1))) return true;
    } else if (name == entry) {
      return true;
    }
  }
  return false;
}

// Gives the existing paths that match a place, sorted, or none when the place does not resolve.
// "*" matches folders, but a plain last component may also be a file, which lock files rely on.
std::vector<std::string> expandPlace(const Hunt& h, std::string_view place) {
  const std::string resolved = h.abs(place);
  if (resolved.empty()) return {};
  if (resolved.find('*') == std::string::npos) {
    if (lexists(resolved)) return {resolved};
    return {};
  }
  // Breadth by breadth: every folder matching the components seen so far.
  std::vector<std::string_view> parts = splitOn(resolved, '/');
  std::vector<std::string> level{resolved.front() == '/' ? "" : "."};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::vector<std::string> next;
    const bool last = i + 1 == parts.size();
    for (const std::string& dir : level) {
      if (parts[i] == "*") {
        auto entries = ListFolder(dir.empty() ? "/" : dir);
        if (!entries) continue;
        for (const Listed& e : *entries) {
          if (e.dir) next.push_back(dir + "/" + e.name);
        }
      } else {
        std::string p = dir + "/" + std::string(parts[i]);
        // Fixed components in the middle are not checked; a missing one shows up later, when a
        // listing fails or the last component does not exist.
        if (last ? lexists(p) : true) next.push_back(std::move(p));
      }
    }
    level = std::move(next);
  }
  std::sort(level.begin(), level.end());
  return level;
}

CatalogFindings runCatalog(const std::string& home, const Register& reg, Progress& prog, const ProjectPins& pins) {
  return runCatalogOf(PlatformCatalog(), home, reg, prog, pins);
}

CatalogFindings runCatalogOf(const CatalogSet& set, const std::string& home, const Register& reg, Progress& prog,
                             const ProjectPins& pins) {
  // Declared before the frame: jobs write to it until the frame has waited for them.
  struct {
    Mutex mu;
    std::vector<Item> items GUARDED_BY(mu);
  } found;
  std::vector<RowPlan> plans;
  Hunt h(home, reg, prog, pins);

  // Fixed parts of every row's places, for the loose-cache sweep.
  std::vector<std::string> places;
  for (const CatalogRow& r : set.rows) {
    // Taken from all rows, including those skipped below or found too small, so that their folders
    // do not come back as loose caches.
    for (std::string_view place : splitOn(r.rel, '|')) places.push_back(fixedPart(h.abs(place)));
  }
  for (const char* extra : set.claimedExtra) places.push_back(fixedPart(h.abs(extra)));

  plans.reserve(set.rows.size());  // jobs keep pointers into plans
  for (const CatalogRow& r : set.rows) {
    RowPlan plan{&r, {}, {}, {}, r.shown};
    std::vector<std::string_view> own = splitOn(r.rel, '|');
    if (own.size() == 1 && own[0].find('*') == std::string_view::npos) {
      plan.path = h.abs(own[0]);
      if (!lexists(plan.path)) continue;
    } else {
      for (std::string_view place : own) {
        for (std::string& p : expandPlace(h, place)) plan.paths.push_back(std::move(p));
      }
      // A row with none of its places on disk costs no job.
      if (plan.paths.empty()) continue;
      // The folder the places share: up to the first "*", else the first place's parent.
      const std::string first = h.abs(own[0]);
      plan.path = first.find('*') == std::string::npos ? dirName(first) : fixedPart(first);
    }
    if (*r.tool) {
      if (const OwningCommand* cmd = findCommand(set.commands, r.tool)) {
        std::string program = findOwner(set.programs, ActiveToolPaths().ownerBins, h.home, cmd->program);
        if (!program.empty()) plan.tool = commandArgv(program, *cmd);
        // Without its tool a row is removed as files, or reviewed with the command shown.
        if (!program.empty() || r.toolOnly) plan.shown = shownCommand(*cmd);
      }
    }
    plans.push_back(std::move(plan));
  }
  // Jobs are queued only now that the vector is complete, as they hold references to its elements.
  for (const RowPlan& plan : plans) {
    h.job(plan.row->label, [&h, &plan] { catalogWork(h, plan); });
  }

  // These queue their jobs on the same frame, so the one wait below covers them too.
  for (HuntFn f : set.hunts) f(h);

  for (const char* folder : set.looseFolders) {
    const std::string dir = h.abs(folder);
    auto entries = ListFolder(dir);
    if (!entries) continue;
    for (const Listed& e : *entries) {
      if (!e.dir || neverTouched(set.neverTouch, e.name)) continue;
      std::string f = JoinPath(dir, e.name);
      bool covered = false;
      for (const std::string& c : places) {
        // The test asks whether a place lies at or inside the folder, not the reverse. A place
        // "Caches/Foo/bar" covers the whole of "Caches/Foo", since offering Foo would take bar
        // along with it. Places that did not resolve are empty and cover nothing.
        if (!c.empty() && atOrInside(c, f)) {
          covered = true;
          break;
        }
      }
      if (covered) continue;
      h.job("cache: " + e.name, [&found, f, name = e.name] {
        int64_t size = DirSize(f);
        if (size < kFloor50MiB) return;
        Item it;
        it.Label = name;
        it.Path = f;
        it.Size = size;
        it.Note = cacheDirTagged(f) ? kTaggedCacheNote : "App cache — rebuilt automatically";
        it.Risk = kRiskSafe;
        // Locked after measuring, so that jobs do not wait for each other's disk work.
        MutexLock lock(&found.mu);
        found.items.push_back(std::move(it));
      });
    }
  }

  // Past this point no job writes to found or to the rows, and both can be taken.
  h.wait();

  std::vector<Item> loose;
  {
    MutexLock lock(&found.mu);
    loose = std::move(found.items);
  }
  CatalogFindings out;
  sortBySize(loose);
  // Cut after sorting, so the largest remain, and before registering, so the dropped ones get no
  // id.
  if (loose.size() > kMaxLooseCaches) loose.resize(kMaxLooseCaches);
  for (Item& it : loose) {
    Candidate c;
    c.path = it.Path;
    c.kind = CandidateKind::kCaches;
    c.scannedSize = it.Size;
    // Without a register the row keeps an empty id.
    it.ID = reg ? reg(c) : std::string();
  }
  out.caches = std::move(loose);

  auto rows = h.takeRows();
  // Groups come out in the set's order. Empty ones are left out, and so are rows under a key the
  // set does not list.
  for (const GroupInfo& g : set.groups) {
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

// True for paths strictly inside a place; the place itself is not claimed. The comparison is on
// text, so the path need not exist.
bool claimedBy(const CatalogSet& set, const std::string& home, const XdgDirs& xdg, const std::string& path) {
  auto inside = [&](std::string_view rel) { return insideMatch(path, resolvePlace(home, xdg, rel)); };
  for (const CatalogRow& r : set.rows) {
    for (std::string_view place : splitOn(r.rel, '|')) {
      if (inside(place)) return true;
    }
  }
  for (const char* rel : set.claimedExtra) {
    if (inside(rel)) return true;
  }
  return false;
}

// Uses the platform's catalog and takes the XDG folders from the environment on each call.
bool Claimed(const std::string& home, const std::string& path) {
  return claimedBy(PlatformCatalog(), home, XdgFromEnv(home), path);
}

}  // namespace nuvra
