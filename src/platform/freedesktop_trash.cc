/*
 * Moves items into freedesktop trash folders and empties such folders, working relative to open
 * descriptors. OpenHomeTrash or OpenVolumeTrash yields a TrashPlace that owns the descriptors of
 * the trash folder, its files/ and its info/, and MoveIntoTrash works on that place. A move
 * creates the info file, which claims the name, before it renames the item into files/; a folder's
 * size may then be added to directorysizes. EmptyTrashFolder opens descriptors of its own and
 * removes an entry before its info file, so an entry that resists removal stays described.
 */
#include "platform/freedesktop_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/beneath.h"
#include "platform/dir_reader.h"
#include "platform/remove_tree.h"

namespace nuvra {

namespace {

// sizeof counts the closing NUL, hence the minus one wherever the length is needed: 11 - 1 = 10,
// which leaves kNameMax at 245.
constexpr char kInfoSuffix[] = ".trashinfo";
// The longest file name most file systems take, less room for the info suffix.
constexpr size_t kNameMax = 255 - (sizeof kInfoSuffix - 1);
// Counts the dot too, so .jpg takes 4 of the 16 bytes.
constexpr size_t kExtMax = 16;
// Beyond this many taken names something is wrong with the folder.
constexpr int kMaxTries = 10000;
// A directorysizes cache larger than this is started afresh.
constexpr off_t kSizesMax = 16 << 20;

// The slash counts as plain, so an encoded path keeps its separators.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '~' || c == '-';
}

// The child name of the open folder at as a folder of this user, made 0700 when missing and
// create is set. Links are not followed.
Result<int> OpenOwnFolder(int at, const std::string& name, const std::string& path, bool create) {
  int fd = OpenDirAt(at, name.c_str());
  if (fd < 0 && errno == ENOENT && create) {
    // EEXIST means that someone else made the name since the first open; the second open then
    // judges what is there.
    if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) return FileOpError("mkdir", path, errno);
    fd = OpenDirAt(at, name.c_str());
  }
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return Status::Error(path + " is not a folder (a link or a file)", errno);
    return FileOpError("open", path, errno);
  }
  struct stat st;
  // Ownership is checked on the open descriptor, so the answer holds for the very folder that is
  // used afterwards.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    close(fd);
    return Status::Error(path + " is not a folder of yours", EPERM);
  }
  return fd;
}

// files/ and info/ of the trash folder open in place.dir.
Status OpenParts(TrashPlace& place) {
  Result<int> files = OpenOwnFolder(place.dir, "files", place.path + "/files", true);
  if (!files.ok()) return files.status();
  place.files = *files;
  Result<int> info = OpenOwnFolder(place.dir, "info", place.path + "/info", true);
  if (!info.ok()) return info.status();
  place.info = *info;
  return Status::Ok();
}

// mkdir -p with mode 0700 for the folders it makes.
Status MakeFolders(const std::string& path) {
  // Cuts the path at each slash and at its end: /a/b makes /a, then /a/b. Starting at 1 skips the
  // root. An existing name passes even if it is a file; the caller's open with O_DIRECTORY then
  // fails.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return FileOpError("mkdir", part, errno);
  }
  return Status::Ok();
}

// Keeps the root from getting a doubled slash: "/" and "Trash" give "/Trash".
std::string Join(const std::string& dir, const std::string& name) {
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// The whole content of the regular file name in dir, "" when missing or unreadable.
std::string ReadSmallFile(int dir, const char* name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO of this name, which the S_ISREG test then
  // turns away.
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat st;
  std::string out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kSizesMax) {
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// A write may take just part of the text, so the loop goes on from done. Empty text succeeds
// without a write.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Adds one line to directorysizes by writing a new file and renaming it over the old one.
void AddDirectorySize(int trashDir, const std::string& line) {
  std::string text = ReadSmallFile(trashDir, "directorysizes");
  // Without this, a last line lacking its newline would run together with the new one.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  std::string tmp = "directorysizes.nuvra-" + std::to_string(getpid());
  int fd = openat(trashDir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Nothing is reported: the item is already in the trash, and only its cached size is lost. A
  // leftover temporary file of the same name ends up here too, because of O_EXCL.
  if (fd < 0) return;
  bool ok = WriteAll(fd, text);
  // close stands on the left of && so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || renameat(trashDir, tmp.c_str(), trashDir, "directorysizes") != 0) unlinkat(trashDir, tmp.c_str(), 0);
}

// The names listed in the open folder fd.
Result<std::vector<std::string>> ListNames(int fd, const std::string& path) {
  DirReader reader;
  reader.Start(fd);
  // Names are copied because the reader reuses its buffer. The list is complete before it is
  // returned, so callers can remove entries without disturbing the listing.
  std::vector<std::string> names;
  DirEntry e;
  while (reader.Next(&e)) names.emplace_back(e.name, e.len);
  if (reader.error() != 0) return FileOpError("read", path, reader.error());
  return names;
}

// Removes the entry name of the open folder dir (a folder with everything below it).
// Already gone is fine.
Status RemoveEntry(int dir, const std::string& dirPath, const std::string& name) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Status::Ok() : FileOpError("stat", Join(dirPath, name), errno);
  }
  return RemoveEntryAt(dir, dirPath, name, st, nullptr).status;
}

}  // namespace

// n is the number of tries that failed so far. Try 0 keeps a name of up to 245 bytes; try 1 turns
// photo.jpg into photo.2.jpg. Too long a stem is shortened, while number and ending are kept.
std::string TrashEntryName(const std::string& name, int n) {
  if (n == 0 && name.size() <= kNameMax) return name;
  std::string ext;
  size_t dot = name.rfind('.');
  // A leading dot starts no ending, so .bashrc becomes .bashrc.2. A longer ending than kExtMax is
  // treated as part of the stem.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kExtMax) ext = name.substr(dot);
  std::string stem = name.substr(0, name.size() - ext.size());
  std::string number = n == 0 ? "" : "." + std::to_string(n + 1);
  // For photo.jpg at try 1 this is 245 - 2 - 4 = 239 bytes. It cannot wrap below zero: the ending
  // has at most 16 bytes and the number, up to .10000, at most 6.
  size_t room = kNameMax - number.size() - ext.size();
  if (stem.size() > room) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back over them puts the cut
    // before a whole character instead of inside one.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + number + ext;
}

// Both users of the result are line-based: a newline in a name becomes %0A and cannot start a line
// of its own, and a space becomes %20 and cannot split a directorysizes line.
std::string TrashPathEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TrashInfoText(const std::string& path, std::time_t when) {
  struct tm local;
  // Stays empty if the local time cannot be worked out; the DeletionDate line is then written
  // without a value.
  char date[32] = "";
  if (localtime_r(&when, &local)) strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + TrashPathEncode(path) + "\nDeletionDate=" + date + "\n";
}

// The assignment closes what this object holds, so the descriptor members must start out negative.
TrashPlace::TrashPlace(TrashPlace&& o) noexcept { *this = std::move(o); }

TrashPlace& TrashPlace::operator=(TrashPlace&& o) noexcept {
  if (this != &o) {
    for (int fd : {dir, files, info}) {
      if (fd >= 0) close(fd);
    }
    // Leaving -1 behind makes the destructor of o close nothing, so each descriptor keeps a single
    // owner.
    dir = std::exchange(o.dir, -1);
    files = std::exchange(o.files, -1);
    info = std::exchange(o.info, -1);
    path = std::move(o.path);
    top = std::move(o.top);
  }
  return *this;
}

TrashPlace::~TrashPlace() {
  for (int fd : {dir, files, info}) {
    if (fd >= 0) close(fd);
  }
}

Result<TrashPlace> OpenHomeTrash(const std::string& dataDir) {
  // A relative folder would make the trash depend on the current directory, so it is refused like
  // an empty one.
  if (dataDir.empty() || dataDir.front() != '/') return Status::Error("there is no home folder to hold the Trash");
  if (Status s = MakeFolders(dataDir); !s.ok()) return s;
  int data = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (data < 0) return FileOpError("open", dataDir, errno);
  TrashPlace place;
  place.path = Join(dataDir, "Trash");
  Result<int> trash = OpenOwnFolder(data, "Trash", place.path, true);
  close(data);
  if (!trash.ok()) return trash.status();
  // place owns the descriptor from here on, and an early return closes it through the destructor.
  place.dir = *trash;
  if (Status s = OpenParts(place); !s.ok()) return s;
  return place;
}

// For user 1000 on /mnt this tries /mnt/.Trash/1000, then /mnt/.Trash-1000. Trouble with the
// shared folder is passed over silently; the error returned tells why the second one failed.
Result<TrashPlace> OpenVolumeTrash(int topFd, const std::string& top, unsigned uid) {
  const std::string id = std::to_string(uid);
  TrashPlace place;
  place.top = top;
  // The administrator's shared .Trash counts only as a real sticky folder: in any other one
  // another user could swap the per-user folder.
  struct stat st;
  if (fstatat(topFd, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    int shared = OpenDirAt(topFd, ".Trash");
    struct stat again;
    // The name may have come to mean another folder between the stat and the open, so inode and
    // sticky bit are compared again on the open descriptor.
    if (shared >= 0 && fstat(shared, &again) == 0 && again.st_ino == st.st_ino && (again.st_mode & S_ISVTX)) {
      std::string path = Join(top, ".Trash/" + id);
      Result<int> mine = OpenOwnFolder(shared, id, path, true);
      if (mine.ok()) {
        close(shared);
        place.dir = *mine;
        place.path = path;
        if (OpenParts(place).ok()) return place;
        close(place.dir);
        place.dir = -1;
      }
    }
    if (shared >= 0) close(shared);
  }
  place.path = Join(top, ".Trash-" + id);
  Result<int> own = OpenOwnFolder(topFd, ".Trash-" + id, place.path, true);
  Status why = own.ok() ? Status::Ok() : own.status();
  if (own.ok()) {
    place.dir = *own;
    why = OpenParts(place);
    if (why.ok()) return place;
  }
  return Status::Error("the volume " + top + " has no Trash folder that may be used (" + why.message() + ")",
                       why.err());
}

// The item gets to files/ by a rename alone and is not copied, so one on another file system than
// the trash fails with an error and stays where it was.
Status MoveIntoTrash(int dir, const std::string& name, const std::string& original, const TrashPlace& place,
                     std::time_t when, const TrashSizer& sizer) {
  std::string recorded = original;
  if (!place.top.empty()) {
    // Relative to the volume top, so the entry finds its way back wherever the volume is
    // mounted next time.
    std::string prefix = place.top.ends_with('/') ? place.top : place.top + "/";
    // With the top /mnt/usb, /mnt/usb/docs/a.txt is recorded as docs/a.txt. A path outside the top
    // is recorded whole.
    if (original.starts_with(prefix)) recorded = original.substr(prefix.size());
  }
  const std::string infoText = TrashInfoText(recorded, when);
  for (int n = 0; n < kMaxTries; ++n) {
    const std::string entry = TrashEntryName(name, n);
    const std::string info = entry + kInfoSuffix;
    // O_EXCL makes this the claim on the name: of two programs trashing the same name at once, one
    // gets EEXIST and goes on to the next number.
    int fd = openat(place.info, info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return FileOpError("create", place.path + "/info/" + info, errno);
    }
    bool written = WriteAll(fd, infoText);
    // A write that returns 0 sets no errno, so EIO stands in when there is none.
    int err = written ? 0 : (errno ? errno : EIO);
    struct stat infoStat {};
    // Taken after the text is written, because the directorysizes line carries this modification
    // time to tie the size to this info file.
    if (written) fstat(fd, &infoStat);
    // Some file systems report a failed write only at close, so the info file counts as written
    // only after it.
    if (close(fd) != 0 && written) {
      written = false;
      err = errno;
    }
    if (!written) {
      unlinkat(place.info, info.c_str(), 0);
      return FileOpError("write", place.path + "/info/" + info, err);
    }
    if (RenameNoReplace(dir, name.c_str(), place.files, entry.c_str()) != 0) {
      // Saved at once, since unlinkat may overwrite errno. The info file has to go, or it would
      // describe an item that never arrived.
      err = errno;
      unlinkat(place.info, info.c_str(), 0);
      if (err == EEXIST) continue;  // an entry without its info file holds the name
      return FileOpError("rename", original + " " + place.path + "/files/" + entry, err);
    }
    struct stat st;
    // The move is already complete, so a failure from here on does not change the result. Files,
    // links and calls without a sizer get no size line.
    if (sizer && fstatat(place.files, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      AddDirectorySize(place.dir, std::to_string(sizer(place.files, entry)) + " " +
                                      std::to_string(static_cast<int64_t>(infoStat.st_mtime)) + " " +
                                      TrashPathEncode(entry) + "\n");
    }
    return Status::Ok();
  }
  return Status::Error("no free name for " + name + " in " + place.path, EEXIST);
}

// Empties files/ and info/ but leaves both folders standing. A failed removal does not end the
// work; the first failure is returned at the end.
Status EmptyTrashFolder(const std::string& trashDir) {
  size_t slash = trashDir.rfind('/');
  if (slash == std::string::npos) return Status::Error(trashDir + " is not an absolute path", EINVAL);
  // A slash at position 0 means the parent is the root itself: /Trash gives "/".
  std::string parentPath = slash == 0 ? "/" : trashDir.substr(0, slash);
  int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return errno == ENOENT ? Status::Ok() : FileOpError("open", parentPath, errno);
  Result<int> trash = OpenOwnFolder(parent, trashDir.substr(slash + 1), trashDir, false);
  close(parent);
  if (!trash.ok()) return trash.status().err() == ENOENT ? Status::Ok() : trash.status();

  Status first;
  auto keep = [&first](const Status& s) {
    if (!s.ok() && first.ok()) first = s;
  };
  const std::string filesPath = trashDir + "/files";
  const std::string infoPath = trashDir + "/info";
  Result<int> files = OpenOwnFolder(*trash, "files", filesPath, false);
  Result<int> info = OpenOwnFolder(*trash, "info", infoPath, false);
  // A missing files/ or info/ is no failure, and the other one is still emptied.
  if (!files.ok() && files.status().err() != ENOENT) keep(files.status());
  if (!info.ok() && info.status().err() != ENOENT) keep(info.status());

  // Info files whose entry could not be removed stay, so the entry stays listed.
  std::set<std::string> kept;
  if (info.ok()) {
    Result<std::vector<std::string>> names = ListNames(*info, infoPath);
    if (!names.ok()) keep(names.status());
    for (const std::string& name : names.ok() ? *names : std::vector<std::string>{}) {
      if (!name.ends_with(kInfoSuffix)) continue;
      if (files.ok()) {
        // Cutting the suffix gives the entry: x.trashinfo stands for files/x. An entry that is
        // already gone counts as removed, so a stray info file is cleared as well.
        Status s = RemoveEntry(*files, filesPath, name.substr(0, name.size() - (sizeof kInfoSuffix - 1)));
        if (!s.ok()) {
          keep(s);
          kept.insert(name);
          continue;
        }
      }
      keep(RemoveEntry(*info, infoPath, name));
    }
  }
  // What is left: entries without an info file, and anything else in info/.
  for (const auto& [fd, path] : {std::pair{&files, filesPath}, std::pair{&info, infoPath}}) {
    if (!fd->ok()) continue;
    // Listed afresh, since the pass above has already removed names from both folders.
    Result<std::vector<std::string>> names = ListNames(**fd, path);
    if (!names.ok()) {
      keep(names.status());
      continue;
    }
    for (const std::string& name : *names) {
      // Only info/ is filtered: an entry that failed above gets a second try in files/, while its
      // info file stays either way.
      if (fd == &info && kept.count(name)) continue;
      keep(RemoveEntry(**fd, path, name));
    }
  }
  // The cache describes entries that have been removed. It is often absent, as it is written only
  // when a folder was trashed with a sizer.
  if (unlinkat(*trash, "directorysizes", 0) != 0 && errno != ENOENT) {
    keep(FileOpError("remove", trashDir + "/directorysizes", errno));
  }
  // Unlike a TrashPlace, these results hold plain numbers, so they are closed by hand.
  if (files.ok()) close(*files);
  if (info.ok()) close(*info);
  close(*trash);
  return first;
}

}  // namespace nuvra
