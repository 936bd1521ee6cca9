/*
 * Decides from a path's text and the state of the disk whether it may be removed, uninstalled or
 * marked. assertSafe makes the path absolute, refuses any "..", compares the cleaned text with the
 * home folder and then compares the parent again with its links resolved. appSafe, sacred and
 * notKept are separate answers that do not call assertSafe or one another, so a caller that needs
 * several rules has to ask for each. The forms without home pass on config::Home().
 */
#include "clean/safety.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/path.h"
#include "config/config.h"
#include "scan/exclusions.h"

namespace nuvra {

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A shorter s compares unequal, since compare stops at its end, so no length test is needed.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Every link of path resolved, or nothing when that fails.
bool Resolve(const std::string& path, std::string* out) {
  // With a null buffer realpath allocates the result, which is freed below once copied.
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return false;
  *out = r;
  free(r);
  return true;
}

bool HasDotDot(const std::string& path) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    // Only a whole element counts: in "/a/.." i is 3 and j is 5, a match, while "/a/..b" gives a
    // length of 3 and passes.
    if (j - i == 2 && path.compare(i, 2, "..") == 0) return true;
    i = j + 1;
  }
  return false;
}

// home joined with name, or "" without a home folder (there is no such place then).
std::string InHome(const std::string& home, const std::string& name) {
  return home.empty() ? std::string() : config::Join(home, name);
}

}  // namespace

std::string parentDir(const std::string& path) { return std::string(Parent(config::CleanPath(path))); }

std::string resolvedHome(const std::string& home) {
  std::string resolved;
  return Resolve(home, &resolved) ? resolved : home;
}

bool withinResolvedHome(const std::string& resolved, const std::string& rhome) {
  // The added slash keeps siblings out: "/home/ann-old" starts with "/home/ann" but not with
  // "/home/ann/".
  return resolved == rhome || StartsWith(resolved, rhome + "/");
}

Result<std::string> assertSafe(const std::string& path, const std::string& home) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return PosixError("getwd", errno);
    abs = std::string(cwd) + "/" + abs;
  }
  Status refusal = Status::Error("refusing to touch anything outside " + home);
  // A ".." is resolved by the kernel through whatever the folder before it is by then.
  if (HasDotDot(abs)) return refusal;
  // Has to come after the ".." test, because CleanPath folds "x/.." away and would leave nothing
  // to find.
  abs = config::CleanPath(abs);
  if (home.empty() || abs == home || !StartsWith(abs, home + "/")) return refusal;
  // With a link ~/out to /etc, "~/out/x" has the parent /etc and is refused below, while "~/out"
  // has the home folder as parent and passes.
  std::string parent;
  if (!Resolve(parentDir(abs), &parent)) return abs;  // nothing there to be fooled by
  if (!withinResolvedHome(parent, resolvedHome(home))) return refusal;
  return abs;
}

Result<std::string> assertSafe(const std::string& path) { return assertSafe(path, config::Home()); }

Status appSafe(const std::string& path, const std::string& home) {
  const Status not_bundle = Status::Error("not an application bundle");
  // An uncleaned path is refused rather than tidied; with a trailing slash, lstat below would
  // follow a link instead of seeing it.
  if (path != config::CleanPath(path) || !EndsWith(path, ".app")) return not_bundle;
  std::string parent = parentDir(path);
  if (parent != "/Applications" && (home.empty() || parent != InHome(home, "Applications"))) {
    return Status::Error("Nuvra uninstalls only apps that sit in an Applications folder");
  }
  struct stat st;
  // lstat does not follow links, so a link to a real bundle counts as no folder and is refused. A
  // path that is not there passes.
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Status::Ok();
  return not_bundle;
}

Status appSafe(const std::string& path) { return appSafe(path, config::Home()); }

std::vector<std::string> protectedNames(const std::string& home) {
  return ProtectedHomeNames(home, home.empty() ? "" : XdgFromEnv(home).config);
}

std::vector<std::string> protectedNames() { return protectedNames(config::Home()); }

const std::vector<std::string>& libraryEndings() {
  static const std::vector<std::string> kEndings = {".photoslibrary", ".musiclibrary", ".tvlibrary", ".aplibrary",
                                                    ".fcpbundle"};
  return kEndings;
}

std::string sacred(const std::string& path, const std::string& home) {
  for (const std::string& name : protectedNames(home)) {
    if (path == InHome(home, name)) {
      return "Nuvra won't touch ~/" + name + " itself — she has standards. Pick something inside it instead.";
    }
  }
  for (const std::string& ending : libraryEndings()) {
    if (EndsWith(path, ending)) {
      return "That's a media library, not a folder — deleting it means losing the library. Nuvra "
             "refuses; use the owning app.";
    }
  }
  return "";
}

std::string sacred(const std::string& path) { return sacred(path, config::Home()); }

Status notKept(const std::string& path, const std::function<std::string(const std::string&)>& keptFolderOf,
               const std::vector<std::string>& known) {
  std::string kept = keptFolderOf(path);
  if (!kept.empty()) return Status::Error(kept + " is marked to keep");
  // keptFolderOf answers for path and the folders above it; this loop covers kept folders further
  // down.
  for (const std::string& k : known) {
    std::string_view rel;
    if (RelativeBelow(path, k, &rel)) return Status::Error(path + " holds " + k + ", which is marked to keep");
  }
  return Status::Ok();
}

Status notKept(const std::string& path, const std::vector<std::string>& known) {
  return notKept(path, KeptFolderOf, known);
}

}  // namespace nuvra
