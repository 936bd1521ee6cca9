/*
 * Moves paths into the Trash, deletes them for good, words the failures and logs what was done.
 * The short overloads of trashAbs and removeTree fill in the real home, and trashAbs also the
 * clock, so that tests can pass their own. removeTree works in a fixed order: check the path, open
 * its parent, check where the opened folder really lies, then delete through that descriptor.
 * Results travel back as Status or Removal, except in logCleanup, which reports nothing.
 */
#include "server/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/json.h"
#include "config/config.h"
#include "server/safety.h"
#include "server/time_text.h"

namespace nuvra {

namespace {

std::string BaseName(const std::string& path) {
  std::string clean = config::CleanPath(path);
  size_t slash = clean.rfind('/');
  if (slash == std::string::npos || clean == "/") return clean;
  return clean.substr(slash + 1);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Uses lstat, so a link whose target is missing still counts as a taken name.
bool Lexists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Opens dir for deleting below it: read-only, or, where the folder may be searched but
// not read, as a plain handle (enough for the *at calls).
Result<OpenedDir> OpenParent(const std::string& dir) {
  Result<OpenedDir> opened = OpenDirForRemoval(dir);
#ifdef O_PATH
  if (!opened.ok() && (opened.status().err() == EACCES)) {
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Reports the error of the first attempt, not that of this one.
    if (fd < 0) return opened;
    Result<std::string> real = DescriptorPath(fd);
    if (!real.ok()) {
      // No OpenedDir takes over the descriptor on this path, so it is closed here.
      close(fd);
      return real.status();
    }
    return OpenedDir{fd, *real};
  }
#endif
  return opened;
}

}  // namespace

std::string trashTarget(const std::string& trashDir, const std::string& base, int64_t nowMs) {
  std::string name = trashDir + "/" + base + ".nuvra-" + std::to_string(nowMs);
  std::string target = name;
  // The number is added to name, not to the last target: "a.nuvra-5" is followed by "a.nuvra-5-1"
  // and "a.nuvra-5-2", not "a.nuvra-5-1-2".
  for (int n = 1; Lexists(target); ++n) target = name + "-" + std::to_string(n);
  return target;
}

Status trashAbs(const std::string& path, const std::string& home, int64_t nowMs) {
  // An empty home would otherwise turn into "/.Trash" at the top of the file system.
  if (home.empty()) return Status::Error("there is no home folder to hold the Trash");
  std::string trash = config::CleanPath(home + "/.Trash");
  // A system that never made a Trash folder for this user gets one.
  if (mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return FileOpError("mkdir", trash, errno);
  std::string target = trashTarget(trash, BaseName(path), nowMs);
  if (rename(path.c_str(), target.c_str()) != 0) return FileOpError("rename", path + " " + target, errno);
  return Status::Ok();
}

Status trashAbs(const std::string& path) { return trashAbs(path, config::Home(), NowMs()); }

Removal removeTree(const std::string& path, const std::string& home, const FreedFn& freed) {
  Result<std::string> safe = assertSafe(path, home);
  if (!safe.ok()) return {0, safe.status()};
  // This refers into safe, which therefore has to outlive every use of abs.
  const std::string& abs = *safe;
  std::string parent = parentDir(abs);
  std::string name = BaseName(abs);
  Result<OpenedDir> dir = OpenParent(parent);
  if (!dir.ok()) {
    int err = dir.status().err();
    if (err == ENOENT || err == ENOTDIR) return {0, Status::Ok()};  // nothing left to remove
    return {0, dir.status()};
  }
  Removal out;
  // The folder may have been swapped for a link since the home rule looked: judge the
  // folder actually opened.
  if (!withinResolvedHome(dir->real, resolvedHome(home))) {
    out.status = Status::Error("refusing to touch anything outside " + home);
  } else {
    struct stat st;
    // Looks at the entry itself, so a link is removed as a link and its target stays. If the entry
    // has vanished, out keeps its initial value, a success that freed 0 bytes.
    if (fstatat(dir->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      out = RemoveEntryAt(dir->fd, parent, name, st, freed);
    }
  }
  close(dir->fd);
  return out;
}

Removal removeTree(const std::string& path, const FreedFn& freed) {
  return removeTree(path, config::Home(), freed);
}

std::string explain(const Status& error) {
  // Errors made without an errno, such as the refusal in removeTree, reach the default case and
  // show their own text.
  switch (error.err()) {
    case EACCES:
    case EPERM:
      return "macOS would not allow it (" + error.message() +
             ") — the item is protected, or NUVRA needs Full Disk Access";
    case EXDEV:
      return "it lives on another volume, so it cannot be moved to this Mac's Trash";
    case EBUSY:
      return "it is in use right now (" + error.message() + ")";
    default:
      return error.message();
  }
}

std::string cleanupLogLine(const std::string& at, const std::string& mode, const std::string& path,
                           const std::string& kind, int64_t freed) {
  OrderedJson line;
  line["at"] = at;
  line["freed"] = freed;
  line["kind"] = kind;
  line["mode"] = mode;
  line["path"] = path;
  return Encode(line);
}

void logCleanup(const std::string& mode, const std::string& path, const std::string& kind, int64_t freed) {
  std::string file = config::Dir() + "/cleanup.log";
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The line feed is joined on before writing, so that text and line end leave in the same call.
  std::string line = cleanupLogLine(formatRFC3339(std::chrono::system_clock::now(), false), mode, path, kind, freed) + "\n";
  // One write, so lines of concurrent appenders never interleave.
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

}  // namespace nuvra
