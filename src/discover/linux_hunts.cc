/*
 * Finds reclaimable space on a Linux system whose location depends on what is installed, pinned or
 * current, and reports it as rows in a Hunt. A typical hunt lists a folder through h.abs, filters
 * the names with the small parsers here, and queues a job that measures each survivor and files a
 * row if it reaches a size floor; the installer and snap hunts need one lstat per file and file
 * their rows directly. Jobs hold the Hunt by reference, so it must outlive them, and they copy or
 * move in the local data they need. Whenever a fact is missing, such as a tool, a settings file or
 * a current link, the hunt concerned offers less rather than guessing.
 */
#include "discover/linux_hunts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "base/path.h"
#include "discover/catalog.h"
#include "discover/tool_parse.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

// When s is shorter than prefix, substr clamps to what is there and the comparison is simply
// false.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test must come first: the subtraction is unsigned and would wrap for a short s,
  // making substr throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Folds ASCII letters only, independent of locale; the other bytes, including those of UTF-8
    // sequences, pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The first bytes (at most 64 KiB) of a regular file, without following a final link;
// nullopt when it cannot be read.
std::optional<std::string> readSmall(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // O_NOFOLLOW makes a final symlink fail here, and O_NONBLOCK keeps a FIFO of that name from
  // hanging the thread. O_CLOEXEC matters because other jobs may be starting tools while this
  // descriptor is open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> out;
  // The type is checked on the open descriptor, not on the path, so the file examined is the very
  // one that is read.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string buf(64 * 1024, '\0');
    // A single read: text beyond the buffer is dropped without an error. An empty file yields an
    // empty string, which callers can tell apart from the nullopt of a failed open or read.
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n >= 0) out = buf.substr(0, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Splits text into trimmed lines and drops blank ones. Callers rely on this when they look at
// line.front() without testing for an empty line.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = TrimSpace(text.substr(0, nl));
    if (!line.empty()) out.emplace_back(line);
    // Needed for a last line without a newline: npos + 1 wraps to 0, so remove_prefix would remove
    // nothing and the loop would never end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Every text between a pair of double quotes.
std::vector<std::string> quotedTexts(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    size_t a = text.find('"');
    if (a == std::string_view::npos) return out;
    size_t b = text.find('"', a + 1);
    if (b == std::string_view::npos) return out;
    out.emplace_back(text.substr(a + 1, b - a - 1));
    // Steps past the closing quote too; otherwise it would be taken for the opening quote of the
    // next pair.
    text.remove_prefix(b + 1);
  }
}

// Callers treat an empty result as "tool not available" and then offer nothing that depends on it.
std::string owner(const Hunt& h, std::string_view program) {
  return findOwner(kLinuxCatalogSet.programs, ActiveToolPaths().ownerBins, h.home, program);
}

// Measures path and files it as a "mind" row when it reaches the catalogue floor.
void mindRow(Hunt& h, const std::string& group, const std::string& path, std::string label, std::string note,
             std::string guard = "") {
  int64_t size = DirSize(path);
  // The floor is inclusive: a folder of exactly kFloor20MiB still gets a row.
  if (size < kFloor20MiB) return;
  Item it;
  it.Label = std::move(label);
  it.Path = path;
  it.Size = size;
  it.Risk = kRiskMind;
  it.Note = std::move(note);
  it.Guard = std::move(guard);
  // The empty braces stand where pruneWork passes a command line, so these rows carry no command
  // of their own.
  h.row(group, CandidateKind::kCatalog, {}, std::move(it));
}

// One container engine and what its row shows. The command key must exist in
// kLinuxCatalogSet.commands, because pruneWork dereferences the lookup's result.
struct Engine {
  const char* program;
  const char* command;  // key of its prune command
  const char* label;
  const char* place;  // where its data lives, shown as the row's path
};
// These entries have static storage, which is why containerPrune may hand its jobs a reference to
// one.
constexpr Engine kEngines[] = {
    {"docker", "docker-prune", "Docker — stopped containers and build cache", "/var/lib/docker"},
    {"podman", "podman-prune", "Podman — stopped containers and build cache", "$D/containers/storage"},
};

// Runs inside a job, since asking the engine for its usage can take up to kContainerDfLimit. A
// failed or timed-out call files no row.
void pruneWork(Hunt& h, const Engine& e, const std::string& program) {
  auto out = runOut(kContainerDfLimit, std::nullopt, program, {"system", "df", "--format", "{{json .}}"});
  if (!out.ok()) return;
  // What `system prune` takes: stopped containers and build cache. Dangling images are
  // taken too but not reported apart, so they are not counted.
  int64_t sum = 0;
  for (const DockerUsage& u : parseDockerUsage(*out)) {
    // The engines print decimal units, hence the base of 1000: "15MB" of containers and "10MB" of
    // build cache add up to 25,000,000 bytes. Image usage is left out however large it is.
    if (u.type == "Containers" || u.type == "Build Cache") sum = addSat(sum, humanBytes(u.reclaimable, 1000));
  }
  if (sum < kFloor20MiB) return;
  const OwningCommand* cmd = findCommand(kLinuxCatalogSet.commands, e.command);
  Item it;
  it.Label = e.label;
  it.Path = h.abs(e.place);
  it.Size = sum;
  it.Risk = kRiskMind;
  it.Note =
      "Stopped containers, unused networks, dangling images and build cache — images in use and volumes "
      "are kept";
  it.Action = kActionTool;
  // This is the text shown to the user. The command line given to h.row below is built separately
  // and starts with the program path that was found, not with a bare name.
  it.Tool = shownCommand(*cmd);
  h.row("containers", CandidateKind::kTool, commandArgv(program, *cmd), std::move(it));
}

// Compares number by number, so {2023, 2} sorts before {2023, 10}, where comparing the names as
// text would reverse them. A version that is a prefix of another sorts first: {2024, 1} before
// {2024, 1, 1}.
bool versionLess(const std::vector<int>& a, const std::vector<int>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// True when at least one pin names the folder, in full or by a leading part such as "3.11" for
// "3.11.4".
bool pinned(std::string_view folder, const std::vector<std::string>& keep) {
  for (const std::string& k : keep) {
    if (toolchainMatches(folder, k)) return true;
  }
  return false;
}

void rustToolchains(Hunt& h) {
  const std::string dir = h.abs(".rustup/toolchains");
  auto entries = ListFolder(dir);
  if (!entries) return;
  // Without rustup's settings the default is unknown: offer nothing.
  auto settings = readSmall(h.abs(".rustup/settings.toml"));
  if (!settings) return;
  // Takes all quoted texts, not just toolchain names. A stray one, such as the file's own version
  // string, can only keep an extra folder, never cause one to be offered.
  std::vector<std::string> keep = quotedTexts(*settings);  // the default and every override
  keep.insert(keep.end(), h.pins.rust.begin(), h.pins.rust.end());
  for (const Listed& e : *entries) {
    if (!e.dir || pinned(e.name, keep)) continue;
    // The path and name are copied into the job because the listing they come from is destroyed
    // when this function returns.
    h.job("rust " + e.name, [&h, p = JoinPath(dir, e.name), name = e.name] {
      mindRow(h, "packages", p, "Rust toolchain " + name,
              "Neither the default nor pinned by a project in your developer folders — rustup installs it again "
              "when a build asks for it");
    });
  }
}

// Keeps the versions named by the global file or by a project, plus those that hold a pinned
// virtual environment, and queues the remaining folders for measuring.
void pyenvVersions(Hunt& h) {
  const std::string dir = h.abs(".pyenv/versions");
  auto entries = ListFolder(dir);
  if (!entries) return;
  std::vector<std::string> keep;
  // The global file may list several versions, one per line, and all of them are kept. Without
  // that file the hunt still goes on, with the project pins alone.
  if (auto global = readSmall(h.abs(".pyenv/version"))) keep = lines(*global);
  keep.insert(keep.end(), h.pins.python.begin(), h.pins.python.end());
  // A pin may name a virtual environment: a link in the versions folder into a version.
  for (size_t i = 0, n = keep.size(); i < n; ++i) {
    if (keep[i].find('/') != std::string::npos) continue;
    // Fails for a pin that is no entry of the folder, such as the short form "3.11". Nothing is
    // lost, as the pin itself stays in keep and is matched by prefix later.
    char* real = realpath(JoinPath(dir, keep[i]).c_str(), nullptr);
    if (!real) continue;
    std::string target(real);
    std::free(real);
    // The folder is resolved as well, because target has all its links resolved; if the home
    // itself is reached through a link, the unresolved path would never be a prefix of it.
    char* base = realpath(dir.c_str(), nullptr);
    if (!base) continue;
    // The trailing slash stops a sibling such as "versions-old" from counting as inside
    // "versions".
    std::string root = std::string(base) + "/";
    std::free(base);
    if (startsWith(target, root)) {
      std::string_view rest = std::string_view(target).substr(root.size());
      // Keeps the first component below the versions folder: a pin "tools" that links to
      // 3.9.9/envs/tools adds "3.9.9", so the version holding the environment is not offered.
      keep.emplace_back(rest.substr(0, rest.find('/')));
    }
  }
  for (const Listed& e : *entries) {
    if (!e.dir || pinned(e.name, keep)) continue;
    h.job("python " + e.name, [&h, p = JoinPath(dir, e.name), name = e.name] {
      mindRow(h, "packages", p, "Python " + name + " (pyenv)",
              "Not the global version and named by no .python-version in your developer folders — `pyenv "
              "install` brings it back");
    });
  }
}

}  // namespace

// Ignores section names and keys and collects from the values only, so
// "text/html=org.gone.Browser.desktop;firefox.desktop" gives two ids. The set folds repeats across
// types and sections.
std::set<std::string> recordedDesktopIds(std::string_view text) {
  std::set<std::string> out;
  for (const std::string& line : lines(text)) {
    if (line.front() == '[' || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view rest = std::string_view(line).substr(eq + 1);
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view entry = TrimSpace(rest.substr(0, semi));
      // Eight is the length of ".desktop"; asking for more than that rejects a bare ".desktop",
      // which would give an empty id.
      if (entry.size() > 8 && endsWith(entry, ".desktop")) out.emplace(entry.substr(0, entry.size() - 8));
      // The last entry may lack its semicolon; as in lines(), going on with npos + 1 would never
      // end.
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  return out;
}

// appLeftovers joins an accepted id to the config folder as a path. As '/' is not in the allowed
// set and ".." is refused, the id stays a single component below that folder.
bool reverseDomainId(std::string_view id) {
  // The empty test comes first because front() and back() need at least one character.
  if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.' || id.find('.') == std::string_view::npos)
    return false;
  char prev = 0;
  for (char c : id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    // The leading and trailing dots are already ruled out above, so only doubled ones, as in
    // "org..x", are left to catch.
    if (!ok || (c == '.' && prev == '.')) return false;
    prev = c;
  }
  return true;
}

std::optional<IdeVersion> parseIdeFolder(std::string_view name) {
  size_t at = 0;
  while (at < name.size() && !(name[at] >= '0' && name[at] <= '9')) ++at;
  // Starting with a digit means there is no IDE name ("2024.1"); having no digit at all means
  // there is no version ("Toolbox").
  if (at == 0 || at == name.size()) return std::nullopt;
  IdeVersion out{std::string(name.substr(0, at)), {}};
  std::string_view rest = name.substr(at);
  while (!rest.empty()) {
    size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    // Six digits at most keep atoi well within int. The digit test also refuses suffixes: in
    // "Rider2024.1-backup" the second part is "1-backup", so the folder is not taken for a
    // version.
    if (part.empty() || part.size() > 6 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    out.version.push_back(std::atoi(std::string(part).c_str()));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
    // Refuses a trailing dot as in "CLion2024."; without this the loop would end normally and
    // accept it as {2024}.
    if (rest.empty()) return std::nullopt;
  }
  return out;
}

bool linuxInstallerName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // Only the text from the last dot on counts, so the unfinished download "a.deb.part" has the
  // extension ".part" and is refused. The list below must stay in lower case to match.
  const std::string ext = lower(name.substr(dot));
  for (const char* e : {".deb", ".rpm", ".appimage", ".iso", ".run", ".flatpakref"}) {
    if (ext == e) return true;
  }
  return false;
}

// Decides line by line, so both file forms go through one loop. Lines with '=' or a space that are
// not the channel, such as profile = "minimal", are passed over.
std::string rustToolchainPin(std::string_view text) {
  for (const std::string& line : lines(text)) {
    std::string_view l = line;
    if (l.front() == '[' || l.front() == '#') continue;
    if (startsWith(l, "channel")) {
      std::vector<std::string> q = quotedTexts(l);
      // The first channel line settles the answer, even when it has no quoted value and the result
      // is "".
      return q.empty() ? "" : q.front();
    }
    // The old form: the whole file is the toolchain's name.
    if (l.find('=') == std::string_view::npos && l.find(' ') == std::string_view::npos) return line;
  }
  return "";
}

// A short pin must end where a name part ends. "1.75" matches "1.75.0-x86_64-unknown-linux-gnu"
// because a '.' follows it, while "1.7" does not because a '5' follows. The Python versions use
// the same rule.
bool toolchainMatches(std::string_view folder, std::string_view pin) {
  // An empty pin would otherwise be a prefix of every folder name.
  if (pin.empty()) return false;
  if (folder == pin) return true;
  return startsWith(folder, pin) && folder.size() > pin.size() &&
         (folder[pin.size()] == '-' || folder[pin.size()] == '.');
}

// The '@' marks a rotated file, so "system.journal", which is still being written, is left out. A
// name ending in ".journal~" counts with or without '@'.
bool archivedJournal(std::string_view name) {
  return endsWith(name, ".journal~") || (endsWith(name, ".journal") && name.find('@') != std::string_view::npos);
}

void containerPrune(Hunt& h) {
  for (const Engine& e : kEngines) {
    std::string program = owner(h, e.program);
    if (program.empty()) continue;
    // program is captured by value because it is local to this pass of the loop, while e refers to
    // an entry of kEngines.
    h.job(e.program, [&h, &e, program] { pruneWork(h, e, program); });
  }
}

// Groups the cache folders by IDE name, sorts each group by version and offers all but the newest.
// Folders whose names do not parse are in no group and are never offered.
void jetbrainsCaches(Hunt& h) {
  const std::string dir = h.abs("$C/JetBrains");
  auto entries = ListFolder(dir);
  if (!entries) return;
  std::map<std::string, std::vector<std::pair<std::vector<int>, std::string>>> byIde;
  for (const Listed& e : *entries) {
    if (!e.dir) continue;
    if (auto v = parseIdeFolder(e.name)) byIde[v->ide].emplace_back(v->version, e.name);
  }
  for (auto& [ide, versions] : byIde) {
    std::sort(versions.begin(), versions.end(),
              [](const auto& a, const auto& b) { return versionLess(a.first, b.first); });
    // A group exists only once a folder was added to it, so there is something to pop. An IDE with
    // a single version ends up with an empty list; 2023.2, 2023.10 and 2024.1 leave the first two.
    versions.pop_back();  // the newest stays
    for (const auto& v : versions) {
      h.job("JetBrains " + v.second, [&h, p = JoinPath(dir, v.second), name = v.second] {
        mindRow(h, "apps", p, name + " — caches of an older IDE version",
                "Caches and indexes of an IDE version you have moved on from — the newer version keeps its own",
                "java");
      });
    }
  }
}

// Both read h.pins while queueing, so the project pins must be complete before this is called.
void toolchainVersions(Hunt& h) {
  rustToolchains(h);
  pyenvVersions(h);
}

// Compares the folders under .var/app with flatpak's own list of installed apps and offers those
// that are not on it.
void flatpakLeftovers(Hunt& h) {
  const std::string dir = h.abs(".var/app");
  auto entries = ListFolder(dir);
  if (!entries || entries->empty()) return;
  // Without flatpak there is no telling which apps are installed.
  const std::string program = owner(h, "flatpak");
  if (program.empty()) return;
  h.job("Flatpak leftovers", [&h, dir, program, entries = std::move(*entries)] {
    auto out = runOut(kFlatpakLimit, std::nullopt, program, {"list", "--app", "--columns=application"});
    // A failed listing must not pass for an empty one: with an empty installed set every app
    // folder would look abandoned.
    if (!out.ok()) return;
    std::set<std::string> installed;
    for (std::string& id : lines(*out)) installed.insert(std::move(id));
    for (const Listed& e : entries) {
      // Application ids contain dots, so a folder without one is not taken for app data.
      if (!e.dir || e.name.find('.') == std::string::npos || installed.count(e.name)) continue;
      int64_t size = DirSize(JoinPath(dir, e.name));
      if (size < kFloor20MiB) continue;
      Item it;
      it.Label = e.name + " — left by a removed Flatpak app";
      it.Path = JoinPath(dir, e.name);
      it.Kind = e.name;
      it.Size = size;
      it.Risk = kRiskMind;
      it.Note = "Settings and data of a Flatpak app that is no longer installed — look inside before it goes";
      h.row("apps", CandidateKind::kCatalog, {}, std::move(it));
    }
  });
}

void flatpakUnused(Hunt& h) {
  const std::string program = owner(h, "flatpak");
  if (program.empty()) return;
  h.job("Flatpak runtimes", [&h, program] {
    // flatpak tells which runtimes are unused only while removing them: there is no dry
    // run, and its own reckoning (extensions, SDKs, pins, end-of-life) is not ours to
    // redo. Only a plain listing is run; with no runtime installed none can be unused.
    auto out = runOut(kFlatpakLimit, std::nullopt, program, {"list", "--runtime", "--columns=application"});
    // Success with no output means no runtimes; a failure or timeout is treated the same way and
    // gives no row.
    if (!out.ok() || lines(*out).empty()) return;
    const OwningCommand* cmd = findCommand(kLinuxCatalogSet.commands, "flatpak-unused");
    Item it;
    it.Label = "Flatpak runtimes no app needs";
    // The system installation where flatpak keeps one, else the user's own.
    it.Path = lexists(h.abs("/var/lib/flatpak/runtime")) ? h.abs("/var/lib/flatpak") : h.abs("$D/flatpak");
    it.Size = 0;  // unknown: shown as such, never summed as empty
    it.Version = "size unknown";
    it.Risk = kRiskReview;
    it.Note =
        "Runtimes and extensions left behind by apps you removed — flatpak names them only when it removes "
        "them, so Nuvra cannot tell how many or how large; run the command without --noninteractive to see "
        "the list before confirming";
    // The command is only shown: the row below is of the review kind and gets no command line to
    // run.
    it.Tool = shownCommand(*cmd);
    h.row("apps", CandidateKind::kReview, {}, std::move(it));
  });
}

// Where installed desktop entries live: the user's own, the system's, and the ones
// flatpak and snapd export.
constexpr const char* kDesktopEntryDirs[] = {"$D/applications",
                                             "/usr/share/applications",
                                             "/usr/local/share/applications",
                                             "$D/flatpak/exports/share/applications",
                                             "/var/lib/flatpak/exports/share/applications",
                                             "/var/lib/snapd/desktop/applications"};

void appLeftovers(Hunt& h) {
  // A settings folder is called a leftover only when all of these hold, so that a guess
  // never reaches the list:
  //  - its name is exactly a desktop id the user's association lists record (the desktop
  //    writes them when the user picks an app, and keeps them after the app is gone), so
  //    the app was there once;
  //  - the id is in reverse-domain form ("org.example.App"), which a command-line tool's
  //    own folder does not share by chance;
  //  - no installed desktop entry carries that id, in any of the places above; without a
  //    readable system folder of entries nothing can be told.
  // A removed entry in the user's own folder leaves no trace, so such apps are not found.
  // Cache folders are left to the loose-cache sweep, which offers them already.
  if (!ListFolder(h.abs("/usr/share/applications"))) return;
  // Both association lists feed one set, so an app recorded in each is examined once.
  std::set<std::string> ids;
  for (const char* list : {"$G/mimeapps.list", "$D/applications/mimeapps.list"}) {
    // A missing or unreadable list adds nothing, and the other one still counts.
    if (auto text = readSmall(h.abs(list))) ids.merge(recordedDesktopIds(*text));
  }
  const std::string config = h.abs("$G");
  for (const std::string& id : ids) {
    if (!reverseDomainId(id) || neverTouched(kLinuxCatalogSet.neverTouch, id) || id == "keyrings") continue;
    const std::string p = JoinPath(config, id);
    struct stat st;
    // lstat, not stat: a settings folder that is a symlink is skipped, since its data lives
    // elsewhere and may belong to something else.
    if (p.empty() || lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    bool installed = false;
    // A single entry file in any of the places is enough to call the app installed.
    for (const char* dir : kDesktopEntryDirs) installed = installed || lexists(JoinPath(h.abs(dir), id + ".desktop"));
    if (installed) continue;
    h.job("leftover " + id, [&h, p, id] {
      int64_t size = DirSize(p);
      if (size < kFloor20MiB) return;
      Item it;
      it.Label = id + " — left by a removed app";
      it.Path = p;
      it.Kind = id;
      it.Size = size;
      it.Risk = kRiskMind;
      it.Note =
          "Settings of an app you once chose to open files with and that is no longer installed — look "
          "inside before it goes";
      h.row("apps", CandidateKind::kCatalog, {}, std::move(it));
    });
  }
}

void linuxInstallers(Hunt& h) {
  const std::string dir = h.abs("Downloads");
  auto entries = ListFolder(dir);
  if (!entries) return;
  for (const Listed& e : *entries) {
    if (e.dir || !linuxInstallerName(e.name)) continue;
    std::string p = JoinPath(dir, e.name);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // st_blocks counts units of 512 bytes, so this is the space really allocated; a sparse or
    // barely started download counts for less than its length.
    int64_t size = static_cast<int64_t>(st.st_blocks) * 512;
    if (size < kMinLinuxInstaller) continue;
    Item it;
    it.Label = e.name;
    it.Path = std::move(p);
    it.Size = size;
    it.Mtime = static_cast<int64_t>(st.st_mtime);
    it.Risk = kRiskSafe;
    it.TrashOnly = true;
    it.Note = "Installer in ~/Downloads — needed once, kept forever";
    h.row("apps", CandidateKind::kInstaller, {}, std::move(it));
  }
}

// Adds up the archived files of all machine folders into one row, because the suggested command
// works on the journal as a whole and not on single files.
void journalArchives(Hunt& h) {
  const std::string root = h.abs("/var/log/journal");
  auto machines = ListFolder(root);
  if (!machines) return;
  h.job("journal", [&h, root, machines = std::move(*machines)] {
    int64_t sum = 0;
    for (const Listed& m : machines) {
      if (!m.dir) continue;
      const std::string dir = JoinPath(root, m.name);
      auto files = ListFolder(dir);
      // A machine folder that cannot be listed is passed over, so the sum may be lower than the
      // real use but not higher because of it.
      if (!files) continue;
      for (const Listed& f : *files) {
        if (f.dir || !archivedJournal(f.name)) continue;
        struct stat st;
        if (lstat(JoinPath(dir, f.name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
          sum = addSat(sum, static_cast<int64_t>(st.st_blocks) * 512);
      }
    }
    // This floor is higher than the one for folders: archives of 150 MiB and 60 MiB give 210 MiB
    // and are shown, either one alone is not.
    if (sum < kFloor200MiB) return;
    Item it;
    it.Label = "Archived system journal";
    it.Path = root;
    it.Size = sum;
    it.Risk = kRiskReview;
    it.Note = "Rotated system logs — journald drops the oldest at its size limit; vacuuming keeps the newest";
    it.Tool = "sudo journalctl --vacuum-size=500M";
    h.row("system", CandidateKind::kReview, {}, std::move(it));
  });
}

void snapRevisions(Hunt& h) {
  const std::string dir = h.abs("/var/lib/snapd/snaps");
  auto entries = ListFolder(dir);
  if (!entries) return;
  // With digits set, accepts digits only; otherwise also lower-case letters and '-'. Both parts
  // end up in a path or in the command shown to the user, so nothing else may get through.
  auto plain = [](std::string_view s, bool digits) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [digits](char c) {
      return (c >= '0' && c <= '9') || (!digits && ((c >= 'a' && c <= 'z') || c == '-'));
    });
  };
  for (const Listed& e : *entries) {
    if (e.dir || !endsWith(e.name, ".snap")) continue;
    std::string_view stem = std::string_view(e.name).substr(0, e.name.size() - 5);
    // Splits at the last underscore: "core22_1380.snap" gives the name "core22" and the revision
    // "1380". If the name still holds an underscore, the check below skips the file.
    size_t us = stem.rfind('_');
    if (us == std::string_view::npos) continue;
    std::string name(stem.substr(0, us));
    std::string_view rev = stem.substr(us + 1);
    // Side-loaded revisions are written "x1", "x2", …
    std::string_view revDigits = !rev.empty() && rev.front() == 'x' ? rev.substr(1) : rev;
    if (!plain(name, false) || !plain(revDigits, true)) continue;
    char cur[64];
    // readlink adds no terminating zero, so the target is compared through its returned length n.
    ssize_t n = readlink(h.abs("/snap/" + name + "/current").c_str(), cur, sizeof cur - 1);
    if (n <= 0) continue;  // no current revision known: nothing is called disabled
    // The link names the active revision, which must not be offered. The comparison uses rev with
    // its "x", as the link does for a side-loaded snap.
    if (std::string_view(cur, static_cast<size_t>(n)) == rev) continue;
    std::string p = JoinPath(dir, e.name);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int64_t size = static_cast<int64_t>(st.st_blocks) * 512;
    if (size < kFloor20MiB) continue;
    Item it;
    it.Label = "snap " + name + " — revision " + std::string(rev);
    it.Path = std::move(p);
    it.Size = size;
    it.Risk = kRiskReview;
    it.Note = "A disabled revision snapd keeps to roll back to — removing it gives up that rollback";
    it.Tool = "sudo snap remove " + name + " --revision=" + std::string(rev);
    h.row("system", CandidateKind::kReview, {}, std::move(it));
  }
}

}  // namespace nuvra
