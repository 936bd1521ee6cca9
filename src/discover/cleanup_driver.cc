#include "discover/cleanup_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/job_queue.h"
#include "base/mutex.h"
#include "base/path.h"
#include "config/config.h"
#include "discover/catalog.h"
#include "discover/linux_hunts.h"
#include "platform/dir_reader.h"
#include "platform/process.h"
#include "platform/trash_dirs.h"
#include "scan/sizing.h"
#include "scan/trash_size.h"

namespace nuvra {

namespace {

constexpr const char* kBuildOutputNames[] = {
    "dist",
    "build",
    "out",
    ".next",
    ".nuxt",
    ".output",
    ".turbo",
    ".parcel-cache",
    "coverage",
    ".serverless",
    "storybook-static",
    "target",
    ".angular",
};

// A whole text as an optionally signed decimal integer.
bool parseInt(std::string_view s, int64_t* out) {
  std::string digits;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') digits = "-";
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  digits += s;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *out);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// The components of a lexically cleaned path (without the leading "/" of an absolute one).
std::vector<std::string_view> cleanParts(std::string_view p) {
  std::vector<std::string_view> parts;
  bool abs = !p.empty() && p[0] == '/';
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view e = p.substr(i, j - i);
    if (e.empty() || e == ".") {
    } else if (e == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!abs) {
        parts.push_back(e);
      }
    } else {
      parts.push_back(e);
    }
    i = j + 1;
  }
  return parts;
}

// dir relative to root, lexically; fails (false) when one is absolute and the other not.
bool relPath(std::string_view root, std::string_view dir, std::string* out) {
  bool ra = !root.empty() && root[0] == '/', da = !dir.empty() && dir[0] == '/';
  if (ra != da) return false;
  auto r = cleanParts(root), d = cleanParts(dir);
  size_t common = 0;
  while (common < r.size() && common < d.size() && r[common] == d[common]) ++common;
  // A relative root with ".." left over cannot be climbed out of lexically.
  for (size_t i = common; i < r.size(); ++i)
    if (r[i] == "..") return false;
  std::string rel;
  for (size_t i = common; i < r.size(); ++i) rel += rel.empty() ? ".." : "/..";
  for (size_t i = common; i < d.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel += d[i];
  }
  *out = rel.empty() ? "." : rel;
  return true;
}

// Sorted names of a folder's entries; false when it cannot be listed.
bool listNames(const std::string& dir, std::vector<std::string>* names) {
  std::optional<std::vector<Listed>> entries = ListFolder(dir);
  if (!entries) return false;
  for (Listed& e : *entries) names->push_back(std::move(e.name));
  return true;
}

struct Found {
  std::string name;
  bool dir;
};

// Reads up to 4 KiB of the regular file name inside the folder open at dirfd.
std::optional<std::string> readAt(int dirfd, const char* name) {
  int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n >= 0) out = std::string(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// What a project folder's own files say: the toolchains it pins.
void notePins(int fd, std::string_view name, ProjectPins* pins) {
  if (name == ".python-version") {
    auto text = readAt(fd, ".python-version");
    if (!text) return;
    std::string_view rest = *text;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = TrimSpace(rest.substr(0, nl));
      if (!line.empty() && line.front() != '#') pins->python.emplace_back(line);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  } else if (name == "rust-toolchain" || name == "rust-toolchain.toml") {
    auto text = readAt(fd, std::string(name).c_str());
    if (!text) return;
    std::string pin = rustToolchainPin(*text);
    if (!pin.empty()) pins->rust.push_back(std::move(pin));
  }
}

void findIn(int fd, const std::string& path, int depth, DirReader& reader, std::vector<std::string>* out,
            ProjectPins* pins, const Exclusions* ex, ExclusionTally* hits) {
  if (depth > kFindMaxDepth) return;
  std::vector<Found> entries;
  bool tag = false;
  bool marked = false;
  reader.Start(fd);
  DirEntry e;
  while (reader.Next(&e)) {
    if (std::string_view(e.name, e.len) == kKeepMark) marked = true;
    bool isDir = e.type == DT_DIR;
    if (e.type == DT_UNKNOWN) {
      struct stat st;
      isDir = fstatat(fd, e.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) {
      entries.push_back({std::string(e.name, e.len), true});
    } else if (pins) {
      std::string_view name(e.name, e.len);
      if (name == "CACHEDIR.TAG") tag = true;
      if (name == ".python-version" || name.substr(0, 14) == "rust-toolchain") notePins(fd, name, pins);
    }
  }
  if (reader.error() != 0) return;
  // Nothing in a kept folder is offered, nor searched for.
  if (marked) return;
  // A folder below the root that declares itself a cache is taken whole.
  if (tag && depth > 0 && cacheDirTagAt(fd)) {
    out->push_back(path);
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  for (const Found& f : entries) {
    if (f.name == ".git") continue;
    std::string child = JoinPath(path, f.name);
    if (ex && ex->ExcludesFolder(child)) {
      if (hits) hits->CountFolder(child);
      continue;
    }
    if (isClutterName(f.name)) {
      out->push_back(std::move(child));
      continue;
    }
    // Depth is bounded by kFindMaxDepth, so this recursion stays shallow.
    int cfd = OpenDirAt(fd, f.name.c_str());
    if (cfd < 0) continue;
    findIn(cfd, child, depth + 1, reader, out, pins, ex, hits);
    close(cfd);
  }
}

// Runs a probe program; its trimmed standard output, or nothing.
Result<std::string> probe(const std::string& program, const std::vector<std::string>& args,
                          const std::optional<std::vector<std::string>>& env = std::nullopt) {
  Result<std::string> out = runOut(kToolProbeLimit, env, program, args);
  if (!out) return out.status();
  return std::string(TrimSpace(*out));
}

}  // namespace

bool isClutterName(std::string_view name) {
  if (name == "node_modules") return true;
  for (const char* n : kBuildOutputNames)
    if (name == n) return true;
  return false;
}

std::vector<std::string> findCandidates(const std::string& root) { return findProjectFolders(root, nullptr); }

std::vector<std::string> findProjectFolders(const std::string& root, ProjectPins* pins, const Exclusions* ex,
                                            ExclusionTally* hits) {
  std::vector<std::string> out;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DirReader reader;
  findIn(fd, root, 0, reader, &out, pins, ex, hits);
  close(fd);
  return out;
}

std::string projectLabel(const std::vector<std::string>& devRoots, const std::string& dir) {
  for (const std::string& root : devRoots) {
    std::string rel;
    if (!relPath(root, dir, &rel)) continue;
    // Outside this root: the relative path climbs out of it.
    if (rel == ".." || rel.rfind("../", 0) == 0) continue;
    if (rel == ".") return std::string(BaseName(dir));
    return rel;
  }
  return std::string(BaseName(dir));
}

std::vector<std::string> gitProbeArgs(const std::string& dir) {
  // Every setting that lets a repository name a program git may run while it finds the
  // repository, reads its objects and prints one commit time:
  //  - a folder shaped like a bare repository (which a clone can carry as ordinary files)
  //    is used only when named explicitly, never found by searching upwards;
  //  - signatures: log.showSignature would run gpg.program / gpg.<format>.program;
  //  - the file-system monitor (core.fsmonitor) runs its hook when the index is read;
  //  - a partial clone fetches missing objects on demand, through core.sshCommand, a
  //    remote helper or core.gitProxy: no transport is allowed at all;
  //  - a pager (core.pager, pager.log), external diff drivers (diff.external,
  //    diff.<driver>.command) and text conversion (diff.<driver>.textconv), should a
  //    setting ask for a terminal or a diff.
  // Hooks, editors, credential helpers and clean/smudge filters are never used by `log`.
  return {"-c",
          "safe.bareRepository=explicit",
          "-c",
          "core.fsmonitor=false",
          "-c",
          "log.showSignature=false",
          "-c",
          "protocol.allow=never",
          "--no-pager",
          "--no-optional-locks",
          "-C",
          dir,
          "log",
          "-1",
          "--format=%ct",
          "--no-show-signature",
          "--no-ext-diff",
          "--no-textconv",
          "--",
          "."};
}

std::vector<std::string> gitProbeEnv() {
  return {"GIT_TERMINAL_PROMPT=0", "GIT_OPTIONAL_LOCKS=0", "GIT_PAGER=cat", "GIT_NO_LAZY_FETCH=1"};
}

Activity lastActivity(const std::string& dir) {
  Result<std::string> out = probe("git", gitProbeArgs(dir), gitProbeEnv());
  int64_t t = 0;
  if (out && parseInt(*out, &t) && t > 0) return {t, "git"};
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return {0, "none"};
  return {static_cast<int64_t>(st.st_mtime), "mtime"};
}

std::string currentNodeVersion(const std::vector<std::string>& entries) {
  if (Result<std::string> out = probe("node", {"-v"})) return *out;
  std::string best;
  int64_t bestMajor = 0;
  bool have = false;
  for (const std::string& name : entries) {
    if (name.empty() || name[0] != 'v') continue;
    std::string_view rest = std::string_view(name).substr(1);
    std::string_view major = rest.substr(0, rest.find('.'));
    int64_t m = 0;
    if (!parseInt(major, &m)) continue;
    if (!have || m > bestMajor) {
      best = name;
      bestMajor = m;
      have = true;
    }
  }
  return best;
}

std::string firstExisting(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    struct stat st;
    if (lstat(p.c_str(), &st) == 0) return p;
  }
  return "";
}

namespace {

struct ProjectHunt {
  const std::vector<std::string>& devRoots;
  const Register& reg;
  Progress& prog;

  Mutex activityMu;
  std::map<std::string, Activity> activity GUARDED_BY(activityMu);  // project -> activity

  Mutex outMu;
  std::vector<Item> nodeModules GUARDED_BY(outMu);
  std::vector<Item> artifacts GUARDED_BY(outMu);

  Activity activityOf(const std::string& project) {
    {
      MutexLock l(&activityMu);
      auto it = activity.find(project);
      if (it != activity.end()) return it->second;
    }
    // Computed without the lock; two tasks of one project may both get here and store
    // the same value.
    Activity a = lastActivity(project);
    MutexLock l(&activityMu);
    activity[project] = a;
    return a;
  }

  void measure(const std::string& path, CandidateKind kind) {
    std::string project(Parent(path));
    prog.SetCleanCurrent("weighing " + std::string(BaseName(project)) + "/" + std::string(BaseName(path)));
    int64_t size = DirSize(path);
    if (size < kMinProjectFolder) return;
    Activity act = activityOf(project);
    Item it;
    it.ID = reg(Candidate{path, kind, {}, size, {}, ""});
    it.Path = path;
    it.Project = projectLabel(devRoots, project);
    it.Size = size;
    it.LastActive = act.seconds;
    it.ActivitySource = act.source;
    it.Kind = std::string(BaseName(path));
    if (!isClutterName(it.Kind)) it.Note = kTaggedCacheNote;
    MutexLock l(&outMu);
    (kind == CandidateKind::kNodeModules ? nodeModules : artifacts).push_back(std::move(it));
  }
};

void huntProjects(ProjectHunt& h, const std::vector<std::pair<std::string, CandidateKind>>& pairs) {
  // One job per pair on the six measuring slots. A fault inside a job is the driver's
  // fault: Wait hands the first one to the caller's task once every job has ended.
  JobQueue slots(kProjectSlots);
  for (const auto& pair : pairs) {
    slots.Post([&h, &pair] {
      struct Done {
        Progress& prog;
        ~Done() { prog.CleanDone.fetch_add(1); }
      } done{h.prog};
      h.measure(pair.first, pair.second);
    });
  }
  slots.Wait();
}

}  // namespace

namespace {

// The candidates discovery leaves out because they are kept or excluded, by main path.
class LeftOut {
 public:
  // The folders excluded are counted in hits.
  LeftOut(const Exclusions& ex, ExclusionTally& hits) : ex_(ex), hits_(hits) {}

  // Whether cand is left out (remembered if so). Safe from many threads at once.
  bool check(const Candidate& cand) EXCLUDES(mu) {
    bool out = isOut(cand.path);
    for (size_t i = 0; i < cand.paths.size() && !out; ++i) out = isOut(cand.paths[i]);
    if (out) {
      MutexLock l(&mu);
      paths.insert(cand.path);
    }
    return out;
  }

  // Takes the rows of the left-out candidates out of c.
  void dropFrom(Cleanup& c) EXCLUDES(mu) {
    MutexLock l(&mu);
    if (paths.empty()) return;
    auto drop = [this](std::vector<Item>& items) REQUIRES(mu) {
      std::erase_if(items, [this](const Item& it) REQUIRES(mu) { return paths.count(it.Path) > 0; });
    };
    drop(c.NodeModules);
    drop(c.Artifacts);
    drop(c.Caches);
    drop(c.NodeVersions);
    for (Group& g : c.Groups) drop(g.Items);
  }

 private:
  bool isOut(const std::string& path) {
    if (!KeptFolderOf(path).empty()) return true;
    if (ex_.empty()) return false;
    struct stat st;
    const bool isDir = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!ex_.Excludes(path, isDir)) return false;
    // The folder that kept it out; a file a pattern names itself is no folder kept out.
    if (std::string folder = ex_.ExcludedFolderOf(path, isDir); !folder.empty()) hits_.CountFolder(folder);
    return true;
  }

  const Exclusions& ex_;
  ExclusionTally& hits_;
  Mutex mu;
  std::set<std::string> paths GUARDED_BY(mu);
};

Cleanup scanCleanup(const std::vector<std::string>& devRoots, const Register& reg, Progress& prog, const Exclusions& ex,
                    ExclusionTally& hits, const std::string& mountTable) {
  Cleanup c;
  c.DevRoots = devRoots;
  DiskSpace disk = DiskUsage();
  c.DiskTotal = disk.Total;
  c.DiskFree = disk.Free;
  const std::string home = config::Home();

  prog.SetCleanCurrent("hunting node_modules & build artifacts\u2026");
  std::vector<std::pair<std::string, CandidateKind>> pairs;
  ProjectPins pins;
  for (const std::string& root : devRoots) {
    for (std::string& p : findProjectFolders(root, &pins, &ex, &hits)) {
      CandidateKind kind = BaseName(p) == "node_modules" ? CandidateKind::kNodeModules : CandidateKind::kArtifacts;
      pairs.emplace_back(std::move(p), kind);
    }
  }
  prog.CleanTotal.fetch_add(static_cast<int64_t>(pairs.size()));
  ProjectHunt hunt{devRoots, reg, prog, {}, {}, {}, {}, {}};
  huntProjects(hunt, pairs);
  {
    MutexLock l(&hunt.outMu);
    c.NodeModules = std::move(hunt.nodeModules);
    c.Artifacts = std::move(hunt.artifacts);
  }
  sortBySize(c.NodeModules);
  sortBySize(c.Artifacts);

  CatalogFindings found = runCatalog(home, reg, prog, pins);
  c.Caches = std::move(found.caches);
  c.Groups = std::move(found.groups);

  // Node versions installed by the version manager. Without a home folder there is no
  // such folder to look in (a relative path would name the working directory).
  std::vector<std::string> versions;
  if (!home.empty() && listNames(JoinPath(home, ".nvm/versions/node"), &versions)) {
    const std::string dir = JoinPath(home, ".nvm/versions/node");
    const std::string inUse = currentNodeVersion(versions);
    prog.CleanTotal.fetch_add(static_cast<int64_t>(versions.size()));
    for (const std::string& name : versions) {
      if (name[0] != 'v') {
        prog.CleanDone.fetch_add(1);
        continue;
      }
      prog.SetCleanCurrent("weighing node " + name);
      Item it;
      it.Path = JoinPath(dir, name);
      it.Version = name;
      it.Size = DirSize(it.Path);
      it.Current = name == inUse;
      prog.CleanDone.fetch_add(1);
      if (!it.Current) it.ID = reg(Candidate{it.Path, CandidateKind::kNodeVersions, {}, it.Size, {}, ""});
      c.NodeVersions.push_back(std::move(it));
    }
    sortBySize(c.NodeVersions);
  }

  prog.CleanTotal.fetch_add(1);
  prog.SetCleanCurrent("weighing the Trash");
  if (!home.empty()) {
    TrashMeasure trash = MeasureTrash(UserTrashDirs(home, mountTable));
    c.TrashSize = trash.size;
    c.TrashUnreadable = std::move(trash.unreadable);
  }
  prog.CleanDone.fetch_add(1);

  prog.SetCleanCurrent("done");
  return c;
}

}  // namespace

Cleanup ScanCleanup(const std::vector<std::string>& devRoots, const Register& reg, Progress& prog,
                    const std::string& mountTable) {
  return ScanCleanup(devRoots, reg, prog, Exclusions(), mountTable);
}

Cleanup ScanCleanup(const std::vector<std::string>& devRoots, const Register& regAll, Progress& prog,
                    const Exclusions& exIn, const std::string& mountTable) {
  Exclusions ex = exIn;
  for (const std::string& root : devRoots) {
    if (std::find(ex.roots.begin(), ex.roots.end(), root) == ex.roots.end()) ex.roots.push_back(root);
  }
  // Nested developer roots are searched twice, and a finding may lie in a folder the
  // search already kept out: each folder counts once.
  ExclusionTally hits(ex, TallyRepeats::kIgnore);
  // What is kept or excluded is never registered; its rows are taken out at the end.
  LeftOut left(ex, hits);
  const Register reg = [&regAll, &left](const Candidate& cand) {
    if (left.check(cand)) return std::string();
    return regAll(cand);
  };
  Cleanup c = scanCleanup(devRoots, reg, prog, ex, hits, mountTable);
  left.dropFrom(c);
  c.ExcludeHits = hits.Table();
  return c;
}

}  // namespace nuvra
