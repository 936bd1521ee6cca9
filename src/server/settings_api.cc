// The settings and housekeeping endpoints: config, welcome, open-privacy, open-download,
// quit. Each runs on the request's thread and holds the state lock only around the shared
// settings record (and its file) and the update fields.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/ignore_pattern.h"
#include "base/json.h"
#include "base/mutex.h"
#include "config/config.h"
#include "platform/opener.h"
#include "platform/places.h"
#include "server/json_io.h"
#include "server/settings.h"
#include "server/state.h"

namespace nuvra {

namespace {

bool isDirFollowing(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string saveError(const Status& s) { return "could not save config: " + s.message(); }

// "excludeHits": pattern -> [{"root", "folders"}, ...], or null before any scan.
OrderedJson excludeHitsJson(const std::optional<ExclusionHits>& hits) {
  if (!hits) return nullptr;
  OrderedJson out = OrderedJson::object();
  for (const auto& [pattern, list] : *hits) {
    // Made an array up front, so a pattern that kept nothing out is written as [] and not as null.
    OrderedJson rows = OrderedJson::array();
    for (const ExclusionHit& h : list) {
      OrderedJson row;
      row["root"] = h.root;
      row["folders"] = h.folders;
      rows.push_back(std::move(row));
    }
    out[pattern] = std::move(rows);
  }
  return out;
}

// The reply j (keys in byte order) with "excludeHits" in its place among them.
OrderedJson withExcludeHits(Json j, const std::optional<ExclusionHits>& hits) {
  // Json keeps its keys sorted and OrderedJson keeps them as inserted. The null reserves the
  // sorted place, between "exclude" and "home" for example, and the later assignment fills it
  // without moving it. Putting the rows straight into j would sort their keys as well.
  j["excludeHits"] = nullptr;
  OrderedJson out = j;
  out["excludeHits"] = excludeHitsJson(hits);
  return out;
}

}  // namespace

SplitResult splitRoots(const std::vector<std::string>& typed) {
  SplitResult out;
  for (const auto& t : typed) {
    std::string p = config::Expand(t);
    (isDirFollowing(p) ? out.accepted : out.rejected).push_back(std::move(p));
  }
  return out;
}

PatternSplit splitPatterns(const std::vector<std::string>& typed) {
  PatternSplit out;
  for (const std::string& t : typed) {
    // Leading and trailing blanks of a typed line are taken for typing slips; an escaped
    // trailing space ("\ ") stays.
    size_t b = t.find_first_not_of(" \t");
    std::string p = b == std::string::npos ? "" : t.substr(b);
    // Tabs always go; a space goes unless a backslash stands right before it. Of "a\" followed by
    // two spaces, the last space is dropped and the escaped one stays.
    while (!p.empty() && (p.back() == '\t' || (p.back() == ' ' && !(p.size() > 1 && p[p.size() - 2] == '\\')))) {
      p.pop_back();
    }
    Result<IgnorePattern> parsed = ParseIgnorePattern(p);
    if (!parsed.ok()) {
      // Reports the line as typed, not the trimmed text, so the user can recognise it.
      out.rejected.emplace_back(t, parsed.status().message());
    } else if (out.accepted.size() >= kMaxIgnorePatterns) {
      out.rejected.emplace_back(t, "one pattern too many — at most " + std::to_string(kMaxIgnorePatterns));
    } else if (std::find(out.accepted.begin(), out.accepted.end(), p) == out.accepted.end()) {
      out.accepted.push_back(std::move(p));
    }
  }
  return out;
}

std::vector<std::string> listVolumes(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened gives the same empty list as one without entries.
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(dir + "/" + name);
  }
  closedir(d);
  // readdir promises no order, so the list is sorted to stay the same between requests.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> suggestedRoots() {
  std::string home = config::Home();
  std::vector<std::string> out{home};
  for (auto& d : config::DevDirs()) out.push_back(std::move(d));
  for (std::string& extra : SuggestedExtraRoots(home)) out.push_back(std::move(extra));
  return out;
}

void State::handleGetConfig(const Request&, Reply& w) {
  std::vector<std::string> volumes;
  // Read before the lock is taken, so a slow volume folder does not hold up other requests.
  for (const std::string& dir : volumeDirs) {
    for (std::string& v : listVolumes(dir)) volumes.push_back(std::move(v));
  }

  MutexLock lock(&mu);
  Json j;
  j["scanRoots"] = TextsOrNull(cfg.ScanRoots, !cfg.scanRootsEmptyList);
  j["devRoots"] = TextsOrNull(cfg.DevRoots, !cfg.devRootsEmptyList);
  j["port"] = cfg.Port;
  j["home"] = config::Home();
  j["volumes"] = TextsOrNull(volumes);
  j["suggested"] = suggestedRoots();
  j["configPath"] = config::file();
  j["exclude"] = cfg.Exclude;
  writeJSON(w, 200, withExcludeHits(std::move(j), excludeHits));
}

void State::handlePutConfig(const Request& r, Reply& w) {
  RootsReq req;
  if (!readBody(r, &req).ok()) {
    writeErr(w, 400, "bad body");
    return;
  }
  SplitResult scan = splitRoots(req.scanRoots);
  SplitResult dev = splitRoots(req.devRoots);
  // Only the scan roots are required. Rejected entries beside a valid one do not fail the request
  // but are listed in the reply, and the developer roots may end up empty.
  if (scan.accepted.empty()) {
    writeErr(w, 400, "at least one valid scan root required");
    return;
  }
  Json rejected = Json::array();
  for (const auto* list : {&scan.rejected, &dev.rejected}) {
    for (const std::string& p : *list) rejected.push_back(p);
  }
  // A bad pattern comes back as {"pattern", "reason"}, beside the rejected folders.
  PatternSplit patterns = splitPatterns(req.exclude);
  // Folders were added as plain strings and patterns as objects, so "rejected" may mix both kinds.
  for (const auto& [pattern, reason] : patterns.rejected) {
    Json bad;
    bad["pattern"] = pattern;
    bad["reason"] = reason;
    rejected.push_back(std::move(bad));
  }

  // Filled under the lock and used after it, so the reply shows the settings as this request left
  // them even if another one changes them meanwhile.
  Status saved;
  std::vector<std::string> exclude;
  std::optional<ExclusionHits> hits;
  {
    MutexLock lock(&mu);
    cfg.ScanRoots = scan.accepted;
    cfg.DevRoots = dev.accepted;
    cfg.scanRootsEmptyList = cfg.devRootsEmptyList = false;
    // A request without patterns keeps the stored ones, and the reply then lists those.
    if (req.hasExclude) cfg.Exclude = patterns.accepted;
    exclude = cfg.Exclude;
    hits = excludeHits;
    // Saved while the lock is held, so that two concurrent requests write the file in the order in
    // which they changed cfg.
    saved = config::Save(cfg);
  }
  if (!saved.ok()) {
    writeErr(w, 500, saveError(saved));
    return;
  }
  Json j;
  j["ok"] = true;
  j["scanRoots"] = TextsOrNull(scan.accepted);
  j["devRoots"] = TextsOrNull(dev.accepted);
  // An empty list is sent as null, not as [].
  j["rejected"] = rejected.empty() ? Json() : rejected;
  j["exclude"] = exclude;
  writeJSON(w, 200, withExcludeHits(std::move(j), hits));
}

void State::handleWelcome(const Request&, Reply& w) {
  Status saved;
  {
    MutexLock lock(&mu);
    // Starts from the file and not from cfg, so only the welcome flag changes on disk and settings
    // that differ in memory are not written along with it. The lock keeps another save from
    // falling between the load and the save.
    Config fresh = config::Load();
    fresh.Welcomed = true;
    saved = config::Save(fresh);
    if (saved.ok()) cfg.Welcomed = true;
  }
  if (!saved.ok()) {
    writeErr(w, 500, saveError(saved));
    return;
  }
  writeOK(w);
}

void State::handleOpenPrivacy(const Request&, Reply& w) {
  OpenFullDiskAccessSettings();
  writeOK(w);
}

void State::handleOpenDownload(const Request&, Reply& w) {
  std::string url;
  {
    MutexLock lock(&mu);
    // Copied so that the lock is free again before the outside program is started.
    url = latestURL;
  }
  if (url.empty()) {
    writeErr(w, 404, "no update known");
    return;
  }
  OpenURL(url);
  writeOK(w);
}

void State::handleQuit(const Request&, Reply& w) {
  // The reply is filled in before the exit is requested. Without an exitSoon callback the request
  // is answered and nothing else happens.
  writeOK(w);
  if (exitSoon) exitSoon();
}

}  // namespace nuvra
