/*
 * Empties the folders of an earlier layout into their new places, entry by entry. Each folder is
 * opened once without following a final link, and its entries are reached through that descriptor.
 * An entry is discarded, renamed or, across file systems, copied and then removed. A failure
 * becomes a text in the result and the run goes on with the next entry, so one blocked file does
 * not hold up the others.
 */
#include "config/migrate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/small_files.h"
#include "base/status.h"

namespace nuvra::config {

namespace {

// Lowers the first letter so the reason reads on after a colon: "No such file" becomes "no such
// file".
std::string lowerReason(int err) {
  std::string why = ErrnoText(err);
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return why;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Copies the regular file name of dirfd to dest through a temporary sibling that only
// becomes dest once complete and synced. Returns 0 or the errno of the failure.
int copyFile(int dirfd, const std::string& name, const std::string& dest) {
  // O_NOFOLLOW refuses a link as the last element, and O_NONBLOCK keeps the open from waiting if
  // the name is a FIFO.
  int in = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno ? errno : EINVAL;
    close(in);
    return err;
  }
  const std::string tmp = dest + ".moving";
  // O_EXCL makes an existing temporary name an error instead of overwriting it.
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    close(in);
    return err;
  }
  int err = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    // write may take less than asked: if 40000 of 65536 bytes go out, the next round sends the
    // remaining 25536.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno;
        break;
      }
      done += w;
    }
    if (err != 0) break;
  }
  // The data must be on disk before dest appears, because the caller removes the source after
  // success.
  if (err == 0 && fsync(out) != 0) err = errno;
  if (close(out) != 0 && err == 0) err = errno;
  close(in);
  // No replacing: a dest that appeared meanwhile is kept, and so is the old file.
  if (err == 0 && link(tmp.c_str(), dest.c_str()) != 0) err = errno;
  // After a successful link the file has two names and this drops the temporary one; after a
  // failure it drops the partial copy.
  unlink(tmp.c_str());
  return err;
}

// Moves entry name of dirfd (folder `from`) into folder `to`. "" or why it stayed.
std::string moveEntry(int dirfd, const std::string& from, const std::string& name, const std::string& to, mode_t mode) {
  const std::string old = from + "/" + name;
  const std::string stays = "left " + old + " where it was: ";
  if (to.empty()) return stays + "no folder to move it to";
  if (Status s = makeDirs(to, mode); !s.ok()) return stays + s.message();
  const std::string dest = to + "/" + name;
  struct stat st;
  // lstat also notices a dangling link. The check is needed because a rename would silently
  // replace an existing file.
  if (lstat(dest.c_str(), &st) == 0) return stays + dest + " already exists";
  if (renameat(dirfd, name.c_str(), AT_FDCWD, dest.c_str()) == 0) return "";
  int err = errno;
  // Folders and links are not copied across file systems; they stay, with the rename's error as
  // the reason.
  if (err == EXDEV && fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    err = copyFile(dirfd, name, dest);
    if (err == 0) {
      if (unlinkat(dirfd, name.c_str(), 0) == 0) return "";
      return "copied " + old + " to " + dest + " but could not remove it: " + lowerReason(errno);
    }
  }
  return stays + "move to " + dest + ": " + lowerReason(err);
}

void removeEntry(int dirfd, const std::string& name) {
  // Unlinking a folder gives EISDIR on Linux and EPERM on other systems.
  if (unlinkat(dirfd, name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
    // A folder: removed only when empty; what is left in it was reported when it stayed.
    (void)unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::vector<std::string> MigrateLegacy(const std::vector<LegacyFolder>& folders, mode_t mode) {
  std::vector<std::string> problems;
  for (const LegacyFolder& f : folders) {
    int fd = open(f.from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A missing folder is the normal case after an earlier move, so it is not reported.
      if (errno != ENOENT) problems.push_back("left " + f.from + " where it was: " + lowerReason(errno));
      continue;
    }
    // closedir closes the descriptor it was given, so the listing uses a duplicate and fd stays
    // open for the moves.
    int listFd = dup(fd);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!d) {
      if (listFd >= 0) close(listFd);
      problems.push_back("left " + f.from + " where it was: " + lowerReason(errno));
      close(fd);
      continue;
    }
    std::vector<std::string> names;
    // Names are collected first, since moving entries during readdir could disturb the listing.
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (contains(f.discard, name)) {
        removeEntry(fd, name);
        continue;
      }
      std::string to = f.to;
      // An entry's own target overrides the folder's general one; with duplicates the last wins.
      for (const auto& [entry, folder] : f.byName) {
        if (entry == name) to = folder;
      }
      std::string problem = moveEntry(fd, f.from, name, to, mode);
      if (!problem.empty()) problems.push_back(std::move(problem));
    }
    close(fd);
    // Only empty folders go; one still holding what stayed behind fails and stays.
    if (rmdir(f.from.c_str()) != 0) continue;
    // Removed in list order, so an inner folder must precede its parent.
    for (const std::string& dir : f.prune) (void)rmdir(dir.c_str());
  }
  return problems;
}

}  // namespace nuvra::config
