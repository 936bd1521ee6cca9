/*
 * Puts and removes keep marks through a directory descriptor instead of a path string. Both
 * operations first have openFolder pick a base and step down from it to the folder, then work with
 * *at calls on that descriptor, so a rename of the path in between cannot send them elsewhere.
 * Both close the descriptor before they return.
 */
#include "server/keep_marks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/beneath.h"
#include "scan/exclusions.h"

namespace nuvra {

namespace {

// folder opened from the first base that holds it; -1 with *err set otherwise.
int openFolder(const std::string& folder, const std::vector<std::string>& bases, Status* err) {
  // The first match decides: with bases /h and /h/p, the folder /h/p/x is opened from /h, and a
  // failure there is final.
  for (const std::string& base : bases) {
    std::string_view rel;
    if (folder != base && !RelativeBelow(base, folder, &rel)) continue;
    int bfd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (bfd < 0) {
      *err = PosixError("open " + base, errno);
      return -1;
    }
    int fd = OpenDirBeneath(bfd, std::string(rel));
    // Saved before close, which may overwrite errno.
    int e = errno;
    close(bfd);
    if (fd >= 0) return fd;
    if (e == ELOOP || e == ENOTDIR || e == EINVAL) {
      *err = Status::Error(folder + " is not a folder reached without following a link", e);
    } else {
      *err = PosixError("open " + folder, e);
    }
    return -1;
  }
  *err = Status::Error(folder + " lies outside your home folder and the scan roots");
  return -1;
}

}  // namespace

Status PutKeepMark(const std::string& folder, const std::vector<std::string>& bases) {
  Status err;
  int dfd = openFolder(folder, bases, &err);
  if (dfd < 0) return err;
  const std::string name(kKeepMark);
  // With O_EXCL even a dangling link of that name gives EEXIST, and nothing is created through it.
  int fd = openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  int e = errno;
  close(dfd);
  if (fd >= 0) {
    close(fd);
    return Status::Ok();
  }
  if (e == EEXIST) return Status::Ok();  // kept already, whatever the mark is
  return PosixError("create " + folder + "/" + name, e);
}

Status RemoveKeepMark(const std::string& folder, const std::vector<std::string>& bases) {
  Status err;
  int dfd = openFolder(folder, bases, &err);
  if (dfd < 0) return err;
  const std::string name(kKeepMark);
  struct stat st;
  Status out;
  if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) out = PosixError("stat " + folder + "/" + name, errno);
  } else if (S_ISDIR(st.st_mode)) {
    out = Status::Error(folder + "/" + name + " is a folder — remove it yourself");
  } else if (unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
    // ENOENT does not get here: a mark that vanished after the stat counts as removed.
    out = PosixError("remove " + folder + "/" + name, errno);
  }
  close(dfd);
  return out;
}

}  // namespace nuvra
