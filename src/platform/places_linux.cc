/*
 * Answers the platform table for Linux. ResolveAppDirs builds the program's folders from the XDG
 * base folders, and LegacyFolders uses that result to route files out of a macOS-style Library
 * tree. ProtectedHomeNames reads the desktop's user-dirs.dirs and hands its text to UserDirNames,
 * which checks values through relativeValue and otherwise keeps the English name. An unreadable
 * file or a failed lookup leads to an empty or default answer, not to an error.
 */
#include <linux/magic.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/places.h"
#include "platform/support_file.h"

namespace nuvra {

namespace {

constexpr char kName[] = "nuvra";

// An empty base stays empty, so an unknown folder never turns into a path at the root such as
// /nuvra.
std::string sub(const std::string& base, const char* name) { return base.empty() ? "" : base + "/" + name; }

std::string userName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; 16384 bytes then serve as the buffer.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A return of 0 with found left null means the user id has no entry, so both are checked.
  // pw_name may point into buf; the returned std::string copies it before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return "";
}

// The special folders of user-dirs.dirs with their English defaults.
struct UserDirKind {
  const char* key;
  const char* fallback;
};
constexpr UserDirKind kUserDirs[] = {
    {"XDG_DESKTOP_DIR", "Desktop"},     {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_MUSIC_DIR", "Music"},         {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_VIDEOS_DIR", "Videos"},
    {"XDG_TEMPLATES_DIR", "Templates"}, {"XDG_PUBLICSHARE_DIR", "Public"},
};

// Largest user-dirs.dirs read; a real one is under a kilobyte.
constexpr size_t kMaxUserDirsFile = 64 * 1024;

// The value of one line KEY="value" of user-dirs.dirs, relative to home: "$HOME/x" and
// "/home/me/x" give "x"; anything else (outside home, home itself, a backslash escape,
// ".." or "." elements) gives "".
std::string relativeValue(std::string_view value, const std::string& home) {
  std::string path;
  if (value.substr(0, 6) == "$HOME/") {
    path = value.substr(6);
  } else if (!home.empty() && value.size() > home.size() + 1 && value.substr(0, home.size()) == home &&
             value[home.size()] == '/') {
    // Reached only when a slash follows the home prefix: with home /h, "/h/Mes" gives "Mes", while
    // "/hx/Pub" goes to the last branch.
    path = value.substr(home.size() + 1);
  } else {
    return "";
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty() || path.find('\\') != std::string::npos || path.find('"') != std::string::npos) return "";
  size_t i = 0;
  // Running while i <= size also checks an empty piece after a last slash. "a/../b" is refused at
  // its second element, "a//b" at the empty one between the slashes.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view elem = std::string_view(path).substr(i, j - i);
    if (elem.empty() || elem == "." || elem == "..") return "";
    i = j + 1;
  }
  return path;
}

}  // namespace

const char* PlatformName() { return "linux"; }

AppDirs ResolveAppDirs(const std::string& home, const EnvLookup& lookup) {
  XdgDirs x = ResolveXdg(home, lookup);
  AppDirs d;
  d.config = sub(x.config, kName);
  d.state = sub(x.state, kName);
  d.crash = sub(d.state, "crash");
  d.webData = sub(x.data, kName);
  d.webCache = sub(x.cache, kName);
  // The runtime folder is used as it is, with no nuvra folder inside; without one the lock sits
  // beside the state files.
  d.lock = x.runtime.empty() ? d.state : x.runtime;
  return d;
}

AppDirs AppDirsFromEnv(const std::string& home) {
  return ResolveAppDirs(home, [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // Unset and set-but-empty stay distinct for ResolveXdg: nullopt against an empty string.
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

mode_t AppDirMode() { return 0700; }

std::vector<LegacyFolder> LegacyFolders(const std::string& home, const AppDirs& dirs) {
  if (home.empty()) return {};
  const std::string library = home + "/Library";
  const std::string support = library + "/Application Support";
  const std::string logs = library + "/Logs";
  std::vector<LegacyFolder> out;
  // The web view's folder first: its entries go to the web data folder, and the emptied
  // folder is then discarded with its parent's other leftovers.
  out.push_back(LegacyFolder{.from = support + "/NUVRA/WebKit", .to = dirs.webData});
  // The prune order matters: Library can only be empty once Application Support inside it is gone.
  out.push_back(LegacyFolder{.from = support + "/NUVRA",
                             .to = dirs.state,
                             .byName = {{"config.json", dirs.config}},
                             .discard = {"WebKit", "app.nuvra.NUVRA.lock"},
                             .prune = {support, library}});
  // Library is listed again, because the step before finds it still holding Logs.
  out.push_back(LegacyFolder{.from = logs + "/NUVRA", .to = dirs.crash, .prune = {logs, library}});
  return out;
}

std::vector<std::string> DefaultExtraRoots(const std::string&) { return {}; }

std::vector<std::string> SuggestedExtraRoots(const std::string&) { return {}; }

std::vector<std::string> VolumeFolders() {
  std::string user = userName();
  // A slash in the name would lead to some other folder, so such a name, like an unknown user,
  // gets the shared /media.
  if (user.empty() || user.find('/') != std::string::npos) return {"/media"};
  return {"/media/" + user, "/run/media/" + user};
}

std::vector<std::string> UserDirNames(const std::string& text, const std::string& home) {
  std::vector<std::string> out;
  // Each default takes the index of its kind first, so a skipped or refused line leaves its slot
  // filled.
  for (const UserDirKind& k : kUserDirs) out.emplace_back(k.fallback);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    // Moves on before the checks below, so that each continue reaches the next line instead of
    // repeating this one.
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    // The size test comes first: a lone quote is both front and back, and size() - 2 would wrap
    // around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    for (size_t i = 0; i < std::size(kUserDirs); ++i) {
      if (key != kUserDirs[i].key) continue;
      std::string rel = relativeValue(value, home);
      // A later valid line for the same key replaces an earlier one; a refused value changes
      // nothing.
      if (!rel.empty()) out[i] = rel;
    }
  }
  return out;
}

std::vector<std::string> ProtectedHomeNames(const std::string& home, const std::string& configDir) {
  std::string text;
  if (!configDir.empty()) {
    Result<std::string> read = ReadSupportFile(configDir + "/user-dirs.dirs", kMaxUserDirsFile);
    // On a failed read the text stays empty, and UserDirNames then returns the English defaults.
    if (read.ok()) text = *read;
  }
  std::vector<std::string> out = UserDirNames(text, home);
  for (const char* name : {".local/share", ".config", ".ssh", ".gnupg", ".local/share/keyrings"}) {
    out.emplace_back(name);
  }
  return out;
}

const std::vector<std::string>& RootSkips() {
  static const std::vector<std::string> kSkips = {"/proc", "/sys", "/dev", "/run"};
  return kSkips;
}

bool PseudoFileSystem(int fd) {
  struct statfs fs;
  // A folder whose type cannot be read counts as an ordinary one.
  if (fstatfs(fd, &fs) != 0) return false;
  // The cast lets magic numbers with the top bit set match where f_type is a signed 32-bit value.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case NSFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case 0x19800202:  // mqueue
    case AUTOFS_SUPER_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

const PlatformTexts& Texts() {
  static const PlatformTexts kTexts = {
      .rootName = "This computer",
      .systemGroupNote = "outside your home \u2014 Nuvra measures and explains, the system does the cleaning",
      .refusedBySystem = "the system would not allow it",
      .refusedHint = " \u2014 the item is protected, or belongs to another user",
      .otherVolume = "it lives on another volume, so it cannot be moved to this computer's Trash",
      .revealRefused = "The file manager said no: ",
  };
  return kTexts;
}

}  // namespace nuvra
