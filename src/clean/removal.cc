/*
 * Turns a path into an open folder plus a last name, then trashes or deletes the entry through
 * that pair. openTarget and openAppTarget apply a path rule before they open anything; trashAt
 * picks the desktop or the ~/.Trash form by platform, and removeTree hands the entry to
 * RemoveEntryAt. Errno values travel inside Status: removeTree reads ENOENT as already gone and
 * explain picks its sentence by them, so an error must keep its errno on the way up unless its
 * text is meant to be shown as it is.
 */
#include "clean/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "base/json.h"
#include "base/time_text.h"
#include "clean/safety.h"
#include "config/config.h"
#include "platform/beneath.h"
#include "platform/dir_reader.h"
#include "platform/freedesktop_trash.h"
#include "platform/places.h"
#include "platform/trash_dirs.h"
#include "platform/xdg.h"
#include "scan/sizing.h"

namespace nuvra {

namespace {

// The longest file name most file systems take.
constexpr size_t kNameMax = 255;
// Room kept for the "-N" that follows a taken name.
constexpr size_t kNumberRoom = 6;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A folder that may be searched but not read fails the first open with EACCES. O_PATH needs no
// read permission and its descriptor still serves the *at calls, so entries in such a folder stay
// reachable.
int OpenFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

// The folder rel below the open folder root, as a Target's dir, or the error for it.
Result<Target> OpenBelow(int root, const std::string& rootPath, const std::string& rel, const std::string& name,
                         const Status& refusal) {
  int fd = OpenDirBeneath(root, rel);
  // Saved before close, which may overwrite errno. root belongs to this function from the call on
  // and is closed whether or not the open worked.
  int err = errno;
  close(root);
  std::string folder = rel.empty() ? rootPath : rootPath + "/" + rel;
  if (fd < 0) {
    // These codes mean that an element on the way was a link, not a folder, or led elsewhere, so
    // the caller's refusal replaces them. Others keep their errno; ENOENT in particular must
    // survive for removeTree.
    if (err == ELOOP || err == ENOTDIR || err == EINVAL || err == EXDEV) return refusal;
    return FileOpError("open", folder, err);
  }
  Target t;
  t.dir = fd;
  t.name = name;
  t.folder = folder;
  t.path = folder + "/" + name;
  return t;
}

// The Trash folder of home, opened; made (0700) when missing. Refused when it is a link
// or not a folder of this user.
Result<int> OpenTrash(const std::string& home) {
  std::string trash = home + "/.Trash";
  Status refused = Status::Error(trash + " is not a folder of yours — nothing was moved to it");
  int homeFd = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (homeFd < 0) return FileOpError("open", home, errno);
  int fd = OpenDirAt(homeFd, ".Trash");
  if (fd < 0 && errno == ENOENT) {
    // A system that never made a Trash folder for this user gets one.
    if (mkdirat(homeFd, ".Trash", 0700) != 0 && errno != EEXIST) {
      int err = errno;
      close(homeFd);
      return FileOpError("mkdir", trash, err);
    }
    // Opened again even after EEXIST: somebody else may have made the name in the meantime, and it
    // could be a link.
    fd = OpenDirAt(homeFd, ".Trash");
  }
  int err = errno;
  close(homeFd);
  if (fd < 0) return (err == ELOOP || err == ENOTDIR) ? refused : FileOpError("open", trash, err);
  struct stat st;
  // The owner is read from the open descriptor, not from the path, so the folder checked is the
  // one the rename will use.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    close(fd);
    return refused;
  }
  return fd;
}

}  // namespace

// dir starts at -1 through its default initializer, so the assignment finds nothing to close.
Target::Target(Target&& o) noexcept { *this = std::move(o); }

// Closes the descriptor held so far and leaves -1 in the source, so each descriptor has one owner.
// Without the self check a self-move would close the folder and lose it.
Target& Target::operator=(Target&& o) noexcept {
  if (this != &o) {
    if (dir >= 0) close(dir);
    dir = o.dir;
    o.dir = -1;
    name = std::move(o.name);
    folder = std::move(o.folder);
    path = std::move(o.path);
  }
  return *this;
}

Target::~Target() {
  if (dir >= 0) close(dir);
}

Result<Target> openTarget(const std::string& path, const std::string& home) {
  Result<std::string> safe = assertSafe(path, home);
  if (!safe.ok()) return safe.status();
  const Status refusal = Status::Error("refusing to touch anything outside " + home);
  const std::string& abs = *safe;
  // Relies on assertSafe returning a path below home and on home having no trailing slash. With
  // home "/u/me" and "/u/me/dev/x/y", rel is "dev/x/y", name "y" and folderRel "dev/x"; an entry
  // directly in home leaves folderRel empty.
  std::string rel = abs.substr(home.size() + 1);
  size_t slash = rel.rfind('/');
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  std::string folderRel = slash == std::string::npos ? "" : rel.substr(0, slash);
  int root = OpenFolder(home);
  if (root < 0) return FileOpError("open", home, errno);
  return OpenBelow(root, home, folderRel, name, refusal);
}

Result<Target> openAppTarget(const std::string& path, const std::string& home) {
  if (Status s = appSafe(path, home); !s.ok()) return s;
  const Status refusal = Status::Error("Nuvra uninstalls only apps that sit in an Applications folder");
  std::string folder = parentDir(path);
  std::string name = path.substr(folder.size() + 1);
  if (folder == "/Applications") {
    int root = OpenFolder("/");
    if (root < 0) return FileOpError("open", "/", errno);
    // The root path is passed as "" because OpenBelow puts a "/" before rel: the folder becomes
    // "/Applications", where "/" would give "//Applications".
    Result<Target> t = OpenBelow(root, "", "Applications", name, refusal);
    return t;
  }
  int root = OpenFolder(home);
  if (root < 0) return FileOpError("open", home, errno);
  return OpenBelow(root, home, "Applications", name, refusal);
}

std::string trashName(const std::string& base, int64_t nowMs) {
  const std::string suffix = ".nuvra-" + std::to_string(nowMs);
  // A 13-digit time makes a suffix of 20 bytes, so room is 255 - 6 - 20 = 229 and the result has
  // at most 249.
  const size_t room = kNameMax - kNumberRoom - suffix.size();
  if (base.size() <= room) return base + suffix;
  // Keep a short extension; cut the stem, never inside a UTF-8 sequence.
  std::string ext;
  size_t dot = base.rfind('.');
  // dot > 0 keeps a leading dot, as in ".cache", from counting as an extension. Anything over 16
  // bytes with its dot is cut like the rest of the name.
  if (dot != std::string::npos && dot > 0 && base.size() - dot <= 16) ext = base.substr(dot);
  size_t cut = room - ext.size();
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return base.substr(0, cut) + ext + suffix;
}

Status dotTrashAt(int dir, const std::string& name, const std::string& original, const std::string& home,
                  int64_t nowMs) {
  if (home.empty()) return Status::Error("there is no home folder to hold the Trash");
  Result<int> trash = OpenTrash(home);
  if (!trash.ok()) return trash.status();
  const std::string base = trashName(name, nowMs);
  std::string target = base;
  Status out;
  for (int n = 1;; ++n) {
    // The rename itself reports a taken name, so there is no gap between looking and moving.
    // EEXIST leads to the next number; other errors, EXDEV among them, end the loop with their
    // errno kept.
    if (RenameNoReplace(dir, name.c_str(), *trash, target.c_str()) == 0) break;
    int err = errno;
    if (err != EEXIST || n > 100000) {
      out = FileOpError("rename", original + " " + home + "/.Trash/" + target, err);
      break;
    }
    target = base + "-" + std::to_string(n);
  }
  close(*trash);
  return out;
}

Status desktopTrashAt(int dir, const std::string& name, const std::string& original, const std::string& home,
                      int64_t nowMs, const std::string& mountTable) {
  if (home.empty()) return Status::Error("there is no home folder to hold the Trash");
  struct stat item;
  if (fstatat(dir, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) return FileOpError("stat", original, errno);
  const std::time_t when = static_cast<std::time_t>(nowMs / 1000);
  const TrashSizer sizer = [](int d, const std::string& n) { return DirSizeAt(d, n); };
  const uint64_t mount = MountId(dir);
  Result<TrashPlace> homeTrash = OpenHomeTrash(XdgFromEnv(home).data);
  if (homeTrash.ok()) {
    struct stat st;
    uint64_t trashMount = MountId(homeTrash->files);
    // Equal device numbers are not enough: Linux refuses a rename between two mounts of one file
    // system. The mount ids settle that, and when either is 0 the device alone decides.
    if (fstat(homeTrash->files, &st) == 0 && st.st_dev == item.st_dev &&
        (mount == 0 || trashMount == 0 || mount == trashMount)) {
      return MoveIntoTrash(dir, name, original, *homeTrash, when, sizer);
    }
  } else if (struct stat st; stat(home.c_str(), &st) == 0 && st.st_dev == item.st_dev) {
    // The entry shares home's volume, so the home trash was the right place and its failure is the
    // answer. For an entry elsewhere that failure does not matter.
    return homeTrash.status();
  }
  // Another volume: its own trash at its top folder, or nothing at all. A refusal carries no
  // errno, so that explain shows its reason as it is.
  const std::string refused = original + " was left where it is: ";
  std::string top = VolumeTopOf(dir, mountTable);
  if (top.empty()) return Status::Error(refused + "the volume it lives on could not be found");
  int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return Status::Error(refused + FileOpError("open", top, errno).message());
  // The top folder was found by path, so another mount may have taken its place before it was
  // opened. Unlike above, a 0 for the top folder counts as a mismatch when the entry's id is
  // known.
  if (mount != 0 && MountId(topFd) != mount) {
    close(topFd);
    return Status::Error(refused + "the volume at " + top + " changed");
  }
  Result<TrashPlace> volume = OpenVolumeTrash(topFd, top, geteuid());
  close(topFd);
  if (!volume.ok()) return Status::Error(refused + volume.status().message());
  return MoveIntoTrash(dir, name, original, *volume, when, sizer);
}

Status trashAt(int dir, const std::string& name, const std::string& original, const std::string& home, int64_t nowMs,
               const std::string& mountTable) {
  return UsesDesktopTrash() ? desktopTrashAt(dir, name, original, home, nowMs, mountTable)
                            : dotTrashAt(dir, name, original, home, nowMs);
}

Status trashAt(int dir, const std::string& name, const std::string& original, const std::string& mountTable) {
  return trashAt(dir, name, original, config::Home(), NowMs(), mountTable);
}

Status trashAbs(const std::string& path, const std::string& home, int64_t nowMs, const std::string& mountTable) {
  Result<Target> t = openTarget(path, home);
  if (!t.ok()) return t.status();
  return trashAt(t->dir, t->name, t->path, home, nowMs, mountTable);
}

Removal removeAt(const Target& t, const struct stat& st, const FreedFn& freed) {
  return RemoveEntryAt(t.dir, t.folder, t.name, st, freed);
}

Removal removeTree(const std::string& path, const std::string& home, const FreedFn& freed) {
  Result<Target> t = openTarget(path, home);
  if (!t.ok()) {
    // A missing folder on the way shows up here, a missing last element only at the fstatat below;
    // both end as success with 0 freed.
    if (t.status().err() == ENOENT) return {0, Status::Ok()};  // nothing left to remove
    return {0, t.status()};
  }
  struct stat st;
  if (fstatat(t->dir, t->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {0, Status::Ok()};
  return removeAt(*t, st, freed);
}

Removal removeTree(const std::string& path, const FreedFn& freed) { return removeTree(path, config::Home(), freed); }

std::string explain(const Status& error) {
  // Only the errno selects the sentence, so refusals built without one fall through to their own
  // text.
  switch (error.err()) {
    case EACCES:
    case EPERM:
      return std::string(Texts().refusedBySystem) + " (" + error.message() + ")" + Texts().refusedHint;
    case EXDEV:
      return Texts().otherVolume;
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

void logCleanup(CleanMode mode, const std::string& path, CandidateKind kind, int64_t freed) {
  std::string file = config::StateDir() + "/cleanup.log";
  // O_NOFOLLOW makes a link in the log's place fail, and O_NONBLOCK keeps the open from hanging on
  // a FIFO without a reader. The S_ISREG check then drops whatever else is not a regular file.
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  std::string line =
      cleanupLogLine(formatRFC3339(std::chrono::system_clock::now(), false), std::string(CleanModeText(mode)), path,
                     std::string(CandidateKindText(kind)), freed) +
      "\n";
  // One write, so lines of concurrent appenders never interleave.
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

}  // namespace nuvra
