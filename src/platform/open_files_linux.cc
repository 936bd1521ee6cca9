// Linux: the descriptor tables under /proc.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/path.h"
#include "platform/open_files.h"

namespace nuvra {

namespace {

constexpr std::string_view kDeleted = " (deleted)";
// The kernel keeps at most 15 bytes of a program's name in comm.
constexpr size_t kCommMax = 15;

bool allDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// Up to max bytes of the file name under the folder open at dirfd; "" when unreadable.
std::string readSmall(int dirfd, const char* name, size_t max) {
  int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string out(max, '\0');
  ssize_t n = read(fd, out.data(), max);
  close(fd);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string linkText(int dirfd, const char* name) {
  char buf[8192];
  ssize_t n = readlinkat(dirfd, name, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// comm, lengthened from the executable's or argv[0]'s base name when those go on from
// where the kernel cut it.
std::string programName(int pidfd) {
  std::string comm = readSmall(pidfd, "comm", 64);
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm.size() < kCommMax) return comm;
  std::string exe = linkText(pidfd, "exe");
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  std::string candidates[2] = {std::string(LastElement(exe)), ""};
  std::string cmdline = readSmall(pidfd, "cmdline", 4096);
  candidates[1] = LastElement(std::string_view(cmdline.c_str()));
  for (const std::string& c : candidates) {
    if (c.size() > comm.size() && c.starts_with(comm)) return c;
  }
  return comm;
}

// The deleted files on dev that the process open at pidfd holds, added to seen (the inodes
// counted for the whole result) and to total; returns the bytes this process holds.
int64_t scanProcess(int pidfd, uint64_t dev, std::unordered_set<uint64_t>& seen, int64_t& total) {
  int fdDir = openat(pidfd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return 0;  // another user's process, or already gone
  DIR* d = fdopendir(fdDir);
  if (!d) {
    close(fdDir);
    return 0;
  }
  std::unordered_set<uint64_t> mine;
  int64_t bytes = 0;
  while (struct dirent* e = readdir(d)) {
    if (!allDigits(e->d_name)) continue;
    // The link text only preselects (stat follows it to the file, which may sit on a slow
    // file system); the link count decides, so a file really named "x (deleted)" is not
    // taken for a deleted one. A text cut at the buffer's end is looked at too.
    std::string target = linkText(fdDir, e->d_name);
    if (target.size() < 8192 && !target.ends_with(kDeleted)) continue;
    struct statx sx;
    if (statx(fdDir, e->d_name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_NLINK | STATX_INO | STATX_BLOCKS, &sx) != 0)
      continue;
    if (!S_ISREG(sx.stx_mode) || sx.stx_nlink != 0) continue;
    if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != dev) continue;
    int64_t size = static_cast<int64_t>(sx.stx_blocks) * 512;
    if (mine.insert(sx.stx_ino).second) bytes += size;
    if (seen.insert(sx.stx_ino).second) total += size;
  }
  closedir(d);
  return bytes;
}

}  // namespace

DeletedOpenFiles FindDeletedOpenFiles(uint64_t dev, const PidFilter& only) {
  DeletedOpenFiles out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  out.measurable = true;
  std::unordered_set<uint64_t> seen;
  while (struct dirent* e = readdir(proc)) {
    if (!allDigits(e->d_name)) continue;
    int64_t pid = std::strtoll(e->d_name, nullptr, 10);
    if (only && !only(pid)) continue;
    int pidfd = openat(dirfd(proc), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pidfd < 0) continue;
    int64_t bytes = scanProcess(pidfd, dev, seen, out.bytes);
    if (bytes > 0) {
      out.holders.push_back(DeletedFileHolder{pid, programName(pidfd), bytes});
    }
    close(pidfd);
  }
  closedir(proc);
  std::sort(out.holders.begin(), out.holders.end(), [](const DeletedFileHolder& a, const DeletedFileHolder& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : a.pid < b.pid;
  });
  if (out.holders.size() > kMaxHolders) out.holders.resize(kMaxHolders);
  return out;
}

}  // namespace nuvra
