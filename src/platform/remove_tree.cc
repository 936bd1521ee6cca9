#include "platform/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/beneath.h"
#include "platform/dir_reader.h"

namespace nuvra {

namespace {

// Descriptors the walk keeps open at most; deeper ancestors are reopened through "..".
constexpr int kMaxOpenDirs = 64;

bool IsPermission(int err) { return err == EACCES || err == EPERM; }

// Reads every name of the open directory fd.
Status ListNames(DirReader& reader, int fd, const std::string& path, std::vector<std::string>* names) {
  reader.Start(fd);
  DirEntry e;
  while (reader.Next(&e)) names->emplace_back(e.name, e.len);
  if (reader.error() != 0) return FileOpError("readdir", path, reader.error());
  return Status::Ok();
}

// One folder being deleted.
struct Frame {
  int fd = -1;  // -1 while closed to bound the open descriptors
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
  std::string name;  // name in the parent folder
  std::vector<std::string> names;
  size_t next = 0;
  bool repaired = false;  // this folder's mode was already set to 0700
  Status first;           // first error met in this folder
  int64_t own = 0;        // bytes of non-directories removed directly from it
  int64_t total = 0;      // own plus everything removed below it
};

class TreeRemover {
 public:
  TreeRemover(int top_parent_fd, dev_t dev, const FreedFn& freed, const ListedFn& listed)
      : top_parent_fd_(top_parent_fd), dev_(dev), mount_(MountId(top_parent_fd)), freed_(freed), listed_(listed) {}

  Removal Run(const std::string& parent_path, const std::string& name) {
    Frame top;
    Status s = Enter(top_parent_fd_, parent_path, name, &top);
    if (!s.ok()) return {0, s};
    stack_.push_back(std::move(top));
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.next < f.names.size()) {
        Step(f, f.names[f.next++]);
        continue;
      }
      Status finish = Finish();
      if (!finish.ok()) return Unwind(finish);
    }
    return result_;
  }

 private:
  void Remember(Frame& f, Status s) {
    if (f.first.ok()) f.first = std::move(s);
  }

  // Opens, checks and lists the folder `name` of parent_fd into *out.
  Status Enter(int parent_fd, const std::string& parent_path, const std::string& name, Frame* out) {
    out->path = parent_path + "/" + name;
    out->name = name;
    int fd = OpenDirAt(parent_fd, name.c_str());
    if (fd < 0 && IsPermission(errno)) {
      out->repaired = fchmodat(parent_fd, name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0;
      fd = OpenDirAt(parent_fd, name.c_str());
    }
    if (fd < 0) return FileOpError("open", out->path, errno);
    struct stat now;
    if (fstat(fd, &now) != 0) {
      int err = errno;
      close(fd);
      return FileOpError("stat", out->path, err);
    }
    if (now.st_dev != dev_ || (mount_ != 0 && MountId(fd) != mount_)) {
      // A mount point (a bind mount shares the device), or replaced by one since it was
      // looked at.
      close(fd);
      return Status::Error(out->path + " is another volume — left alone");
    }
    out->fd = fd;
    out->dev = now.st_dev;
    out->ino = now.st_ino;
    Status s = ListNames(reader_, fd, out->path, &out->names);
    if (!s.ok()) {
      close(fd);
      out->fd = -1;
      return s;
    }
    ++open_dirs_;
    if (listed_) listed_(out->path);
    return Status::Ok();
  }

  // Handles one entry of the folder on top of the stack.
  void Step(Frame& f, const std::string& name) {
    struct stat st;
    if (fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone or unreadable
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != dev_) {
        Remember(f, Status::Error(f.path + "/" + name + " is another volume — left alone"));
        return;
      }
      Frame child;
      Status s = Enter(f.fd, f.path, name, &child);
      if (s.err() == ELOOP || s.err() == ENOTDIR) {
        // No longer a folder (swapped for a link or a file): remove it as what it is now.
        if (fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (!S_ISDIR(st.st_mode)) Unlink(f, name, st);
        return;
      }
      if (!s.ok()) {
        Remember(f, std::move(s));
        return;
      }
      stack_.push_back(std::move(child));  // f is invalid from here on
      BoundOpenDirs();
      return;
    }
    Unlink(f, name, st);
  }

  void Unlink(Frame& f, const std::string& name, const struct stat& st) {
    int64_t bytes = fileBlocks(st);
    if (unlinkat(f.fd, name.c_str(), 0) != 0) {
      int err = errno;
      if (IsPermission(err) && !f.repaired) {
        f.repaired = true;
        fchmod(f.fd, 0700);
        if (unlinkat(f.fd, name.c_str(), 0) == 0)
          err = 0;
        else
          err = errno;
      }
      if (err != 0) {
        Remember(f, FileOpError("remove", f.path + "/" + name, err));
        return;
      }
    }
    f.own += bytes;
  }

  // Closes the descriptor of the oldest open ancestor when too many are open.
  void BoundOpenDirs() {
    while (open_dirs_ > kMaxOpenDirs && oldest_open_ + 1 < stack_.size()) {
      Frame& old = stack_[oldest_open_++];
      if (old.fd >= 0) {
        close(old.fd);
        old.fd = -1;
        --open_dirs_;
      }
    }
  }

  // The parent of the top frame, open; reopened through ".." when it was closed.
  Result<int> ParentFd() {
    if (stack_.size() == 1) return top_parent_fd_;
    Frame& child = stack_.back();
    Frame& parent = stack_[stack_.size() - 2];
    if (parent.fd >= 0) return parent.fd;
    int fd = ReopenParent(child.fd, parent.dev, parent.ino);
    if (fd < 0 && errno == ESTALE) {
      return Status::Error("open " + parent.path + ": folder moved while it was being deleted", ESTALE);
    }
    if (fd < 0) return FileOpError("open", parent.path, errno);
    parent.fd = fd;
    ++open_dirs_;
    oldest_open_ = stack_.size() - 2;
    return fd;
  }

  // The top folder has been emptied as far as possible: report it, remove it, pop it.
  // Fails only when its parent cannot be reopened; the walk then stops.
  Status Finish() {
    Frame& f = stack_.back();
    Report(f);
    Result<int> parent_fd = ParentFd();
    if (!parent_fd.ok()) return parent_fd.status();
    Status err = f.first;
    if (err.ok()) err = RemoveDir(*parent_fd, f);
    CloseTop();
    Pop(std::move(err));
    return Status::Ok();
  }

  Status RemoveDir(int parent_fd, const Frame& f) {
    if (unlinkat(parent_fd, f.name.c_str(), AT_REMOVEDIR) == 0) return Status::Ok();
    int err = errno;
    if (IsPermission(err)) {
      struct stat ps;
      if (fstat(parent_fd, &ps) == 0) {
        fchmod(parent_fd, (ps.st_mode & 0777) | 0700);
        if (unlinkat(parent_fd, f.name.c_str(), AT_REMOVEDIR) == 0) return Status::Ok();
        err = errno;
      }
    }
    return FileOpError("remove", f.path, err);
  }

  // Hands the folder's own bytes to the callback, once.
  void Report(Frame& f) {
    if (freed_) freed_(f.own);
    f.total += f.own;
    f.own = 0;
  }

  void CloseTop() {
    Frame& f = stack_.back();
    if (f.fd >= 0) {
      close(f.fd);
      f.fd = -1;
      --open_dirs_;
    }
  }

  void Pop(Status err) {
    int64_t total = stack_.back().total;
    stack_.pop_back();
    if (stack_.empty()) {
      result_ = {total, std::move(err)};
      return;
    }
    Frame& parent = stack_.back();
    parent.total += total;
    if (!err.ok()) Remember(parent, std::move(err));
  }

  // Stops the walk with error: reports what is left unreported and closes everything.
  Removal Unwind(Status error) {
    int64_t total = 0;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.own != 0) Report(f);
      total += f.total;
      CloseTop();
      stack_.pop_back();
    }
    return {total, std::move(error)};
  }

  int top_parent_fd_;
  dev_t dev_;
  uint64_t mount_;  // mount of the folder the deletion started in; 0 when unknown
  const FreedFn& freed_;
  const ListedFn& listed_;
  DirReader reader_;
  std::vector<Frame> stack_;
  size_t oldest_open_ = 0;
  int open_dirs_ = 0;
  Removal result_;
};

}  // namespace

int64_t fileBlocks(const struct stat& st) {
  if (st.st_nlink >= 2) return 0;
  return static_cast<int64_t>(st.st_blocks) * 512;
}

Status FileOpError(const std::string& op, const std::string& path, int err) {
  std::string reason = ErrnoText(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return Status::Error(op + " " + path + ": " + reason, err);
}

Result<OpenedDir> OpenDirForRemoval(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FileOpError("open", path, errno);
  Result<std::string> real = DescriptorPath(fd);
  if (!real.ok()) {
    close(fd);
    return real.status();
  }
  return OpenedDir{fd, *real};
}

Removal RemoveEntryAt(int parent_fd, const std::string& parent_path, const std::string& name, const struct stat& st,
                      const FreedFn& freed, const ListedFn& listed) {
  if (S_ISDIR(st.st_mode)) return TreeRemover(parent_fd, st.st_dev, freed, listed).Run(parent_path, name);
  int64_t bytes = fileBlocks(st);
  if (unlinkat(parent_fd, name.c_str(), 0) != 0) {
    return {0, FileOpError("remove", parent_path + "/" + name, errno)};
  }
  if (freed) freed(bytes);
  return {bytes, Status::Ok()};
}

}  // namespace nuvra
