/*
 * Works out the current user's trash folders from the XDG data folder and the mount table.
 * UserTrashDirs and VolumeTopOf each read the table anew and pass its text through
 * ParseMountTable; the first probes the mount points for trash folders, the second looks up the
 * mount id of an open folder. No result is kept between calls, so a later call sees volumes
 * mounted since.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/beneath.h"
#include "platform/trash_dirs.h"
#include "platform/xdg.h"

namespace nuvra {

namespace {

// File systems that hold no user files; looking into some (autofs) would mount things.
const std::set<std::string>& PseudoTypes() {
  static const std::set<std::string> kTypes = {"autofs",   "binfmt_misc", "bpf",        "cgroup",   "cgroup2",
                                               "configfs", "debugfs",     "devpts",     "devtmpfs", "efivarfs",
                                               "fusectl",  "hugetlbfs",   "mqueue",     "nsfs",     "proc",
                                               "pstore",   "rpc_pipefs",  "securityfs", "sysfs",    "tracefs"};
  return kTypes;
}

bool Octal(char c) { return c >= '0' && c <= '7'; }

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size() && Octal(field[i + 1]) && Octal(field[i + 2]) && Octal(field[i + 3])) {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The text of the mount table file; "" when it cannot be read.
std::string ReadMountTable(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string out;
  char buf[16384];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// A real folder (no link) of this user at path.
bool OwnFolder(const std::string& path) {
  // lstat describes a link itself, so a link to a folder fails the S_ISDIR test.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

bool UsesDesktopTrash() { return true; }

std::string DefaultMountTable() { return "/proc/self/mountinfo"; }

std::vector<MountPoint> ParseMountTable(const std::string& text) {
  std::vector<MountPoint> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    size_t dash = 0;
    // The number of optional fields varies, so the type is found by the "-" before it. The six
    // fixed fields take indexes 0 to 5, which leaves 0 free to mean that no separator was found.
    for (size_t i = 6; i < f.size(); ++i) {
      if (f[i] == "-") {
        dash = i;
        break;
      }
    }
    if (f.size() < 5 || dash == 0 || dash + 1 >= f.size()) continue;
    if (PseudoTypes().count(f[dash + 1])) continue;
    std::string path = Unescape(f[4]);
    if (path.empty() || path.front() != '/') continue;
    out.push_back(MountPoint{.id = std::strtoull(f[0].c_str(), nullptr, 10), .path = path});
  }
  return out;
}

std::vector<std::string> UserTrashDirs(const std::string& home, const std::string& mountTable) {
  if (home.empty()) return {};
  std::string data = XdgFromEnv(home).data;
  if (data.empty()) return {};
  std::vector<std::string> out = {data + "/Trash"};
  // Starting with the home trash keeps it from being listed twice, and a mount point that appears
  // twice in the table adds its folders once.
  std::set<std::string> seen(out.begin(), out.end());
  const std::string uid = std::to_string(geteuid());
  for (const MountPoint& m : ParseMountTable(ReadMountTable(mountTable))) {
    std::string shared = Join(m.path, ".Trash");
    struct stat st;
    std::vector<std::string> cands;
    // In a folder shared by all users the sticky bit stops them from renaming or deleting each
    // other's entries; without it the shared folder is passed over.
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
      cands.push_back(shared + "/" + uid);
    }
    // Tried even when the shared folder qualifies, so one volume can add two entries: for uid 1000
    // on /media/usb, /media/usb/.Trash/1000 and then /media/usb/.Trash-1000.
    cands.push_back(Join(m.path, ".Trash-" + uid));
    for (const std::string& c : cands) {
      if (OwnFolder(c) && seen.insert(c).second) out.push_back(c);
    }
  }
  return out;
}

std::string TrashFilesDir(const std::string& home) {
  std::string data = home.empty() ? "" : XdgFromEnv(home).data;
  return data.empty() ? "" : data + "/Trash/files";
}

std::string VolumeTopOf(int fd, const std::string& mountTable) {
  uint64_t id = MountId(fd);
  if (id == 0) return "";
  for (const MountPoint& m : ParseMountTable(ReadMountTable(mountTable))) {
    // Comparing ids tells apart mounts that share a device. A mount of a pseudo type is not in the
    // parsed list and ends as "".
    if (m.id == id) return m.path;
  }
  return "";
}

}  // namespace nuvra
