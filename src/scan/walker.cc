#include "scan/walker.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/mutex.h"
#include "base/path.h"
#include "base/task_pool.h"
#include "config/config.h"
#include "platform/beneath.h"
#include "platform/dir_reader.h"
#include "platform/places.h"
#include "scan/dir_stack.h"
#include "scan/exclusions.h"
#include "scan/prune.h"
#include "scan/sizing.h"

namespace nuvra {

namespace {

// Gives every node below n its path: a folder its parent's path and its own name, a
// synthetic entry the path of the folder it stands in. Nodes stop at a fixed depth, so the
// recursion stays shallow whatever the disk holds.
void fillPaths(Node& n) {
  for (Node& c : n.Children) {
    if (c.Files || c.Aggregate) {
      c.Path = n.Path;
    } else {
      c.Path.reserve(n.Path.size() + 1 + c.Name.size());
      c.Path = n.Path == "/" ? "" : n.Path;
      c.Path += '/';
      c.Path += c.Name;
    }
    fillPaths(c);
  }
}

// A directory whose node is finished by whichever thread accounts its last part: the thread
// that listed it, or one of the tasks it started. Nobody waits for a directory's tasks; the
// last arrival completes the node and hands it on to its parent's Pending, and so on upwards.
struct Pending {
  // Not yet shared: the children's room is reserved without the lock.
  Pending(int depth, size_t children) : depth(depth) { node.Children.reserve(children); }

  Mutex mu;
  int outstanding GUARDED_BY(mu) = 1;  // the owner's own share plus one per child task
  int64_t total GUARDED_BY(mu) = 0;
  Node node GUARDED_BY(mu);
  std::string topPath GUARDED_BY(mu);  // at depth 1, the path of its row in the status' tops
  int depth = 0;
  Pending* parent = nullptr;  // set by the owner before it gives up its share; none for the root
};

// Nodes get no Path during the walk, only a Name (the root both): most of them are pruned
// away afterwards, and fillPaths gives the kept ones theirs.
struct WalkFrame : DirFrame {
  Node node;  // Name only, at depths that become nodes; Path only at the root
  int depth = 0;
  size_t pathLen = 0;       // this directory's path is path[0, pathLen) of the walk's buffer
  int64_t total = 0;        // bytes of files and of children finished on this thread
  Pending* pend = nullptr;  // created when a child goes to a task, or a child is pending
  bool unlisted = false;    // the listing failed: size 0, no children, never "done"
};

}  // namespace

class Walker {
 public:
  Walker(uint64_t dev, Progress& prog, const WalkLimits& limits, bool rootIsSlash, const Exclusions& ex)
      : dev(dev),
        prog(prog),
        limits_(limits),
        ex_(ex),
        hits_(ex, TallyRepeats::kCount),
        sem(limits.tokens > 0 ? limits.tokens : poolTokens(2)) {
    if (rootIsSlash) skip.insert(rootSkips().begin(), rootSkips().end());
  }

  // Walks the root directory open at fd (taken over) and returns its node once everything
  // below it, on this thread and on tasks, is accounted.
  Node walkRoot(int fd, uint64_t ino, const std::string& path);

  std::vector<BigFile> takeBig() {
    MutexLock lock(&bigMu);
    return std::move(big);
  }
  ExclusionHits excludeHits() const { return hits_.Table(); }
  std::vector<std::string> takeKept() {
    MutexLock lock(&bigMu);
    return std::move(kept);
  }

  const uint64_t dev;
  uint64_t mount = 0;  // mount of the root; 0 when unknown. Set before the walk starts.
  Progress& prog;

 private:
  void walk(int fd, uint64_t ino, std::string path, int depth, Pending* up);
  bool list(WalkFrame& f, std::string& path, DirReader& reader);
  void failed(WalkFrame& parent, const std::string& path, int depth);
  // The subfolder name of dirfd, opened; -1 when it cannot be opened, or (with *other set)
  // when it is another mount of the same device (a bind mount): another volume, left out.
  int openSub(int dirfd, const char* name, bool* other) const {
    int fd = OpenDirAt(dirfd, name);
    if (fd >= 0 && mount != 0 && MountId(fd) != mount) {
      close(fd);
      *other = true;
      return -1;
    }
    return fd;
  }
  void spawn(WalkFrame& parent, int fd, uint64_t ino, const std::string& path, int depth);
  void handOver(WalkFrame& f, const std::string& walkPath);
  void complete(DirStack<WalkFrame>& st, Pending* up, const std::string& walkPath);
  bool account(Pending* p, Node&& child, int childDepth);
  void arrive(Pending* p, Node&& child, int childDepth);
  void settle(Pending* p);
  void deliverRoot(Node&& n);
  Pending* pendingOf(WalkFrame& f);
  void initTops(const WalkFrame& root, const std::string& path);

  const WalkLimits limits_;
  const Exclusions& ex_;
  ExclusionTally hits_;  // the folders ex_ kept out
  Mutex inoMu;
  std::unordered_set<uint64_t> ino GUARDED_BY(inoMu);  // multiply-linked inodes counted
  Mutex bigMu;
  std::vector<BigFile> big GUARDED_BY(bigMu);
  std::vector<std::string> kept GUARDED_BY(bigMu);  // folders holding a keep mark
  std::unordered_set<std::string> skip;             // only for the root "/"
  Mutex rootMu;
  CondVar rootCv{&rootMu};
  bool rootDone GUARDED_BY(rootMu) = false;
  Node rootNode GUARDED_BY(rootMu);
  TaskPool sem;  // last member: destroyed first, so no task outlives the state it uses
};

// Lists f (its descriptor open) and accounts its non-directories; subdirectories to enter
// go to f.pending. False when the listing failed: f then counts as an empty directory.
bool Walker::list(WalkFrame& f, std::string& path, DirReader& reader) {
  if (f.depth == 1) prog.setTop(path.substr(0, f.pathLen), "running", -1);
  if (f.depth <= 4) prog.SetCurrent(f.node.Path.empty() ? path.substr(0, f.pathLen) : f.node.Path);
  int64_t files = 0, bytes = 0, skipped = 0;
  size_t subdirs = 0;
  std::vector<BigFile> found;
  bool marked = false;
  reader.Start(f.fd);
  DirEntry e;
  while (reader.Next(&e)) {
    if (std::string_view(e.name, e.len) == kKeepMark) marked = true;
    struct stat st;
    if (fstatat(f.fd, e.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++skipped;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (static_cast<uint64_t>(st.st_dev) != dev) continue;
      if (!skip.empty()) {
        std::string full = path.substr(0, f.pathLen) + "/" + e.name;
        if (skip.count(full)) continue;
      }
      if (!ex_.empty()) {
        std::string full = path.substr(0, f.pathLen) + "/" + e.name;
        if (ex_.ExcludesFolder(full)) {
          hits_.CountFolder(full);
          // Not entered: one empty node says why its bytes are missing.
          if (f.depth + 1 <= limits_.nodeDepth) {
            Node n;
            n.Name.assign(e.name, e.len);
            n.Path = std::move(full);
            n.Excluded = true;
            f.node.Children.push_back(std::move(n));
          }
          continue;
        }
      }
      f.addSubdir(st.st_ino, e.name, e.len);
      ++subdirs;
      continue;
    }
    if (st.st_nlink > 1) {
      MutexLock lock(&inoMu);
      if (!ino.insert(st.st_ino).second) continue;
    }
    int64_t size = static_cast<int64_t>(st.st_blocks) * 512;
    bytes += size;
    ++files;
    if (size >= limits_.bigMin) {
      std::string full = path.substr(0, f.pathLen) + "/" + e.name;
      if (!excludedBig(full)) found.push_back(BigFile{std::move(full), size, st.st_mtime});
    }
  }
  if (skipped) prog.Skipped.fetch_add(skipped, std::memory_order_relaxed);
  if (reader.error() != 0) {
    prog.Skipped.fetch_add(1, std::memory_order_relaxed);
    f.dropPending();
    f.broken = true;
    f.unlisted = true;
    if (f.depth == 1) prog.setTop(path.substr(0, f.pathLen), "denied", 0);
    return false;
  }
  // Room for exactly the children to come, rather than a growing vector's slack.
  if (f.depth < limits_.nodeDepth && subdirs > 0) f.node.Children.reserve(subdirs);
  prog.Dirs.fetch_add(1, std::memory_order_relaxed);
  prog.Files.fetch_add(files, std::memory_order_relaxed);
  prog.Bytes.fetch_add(bytes, std::memory_order_relaxed);
  f.total += bytes;
  if (marked && f.depth <= limits_.nodeDepth) f.node.Kept = true;
  if (!found.empty() || marked) {
    MutexLock lock(&bigMu);
    for (BigFile& b : found) big.push_back(std::move(b));
    if (marked) kept.push_back(path.substr(0, std::max<size_t>(f.pathLen, 1)));
  }
  return true;
}

// A child that could not be opened: an empty node, one skip, "denied" at depth 1.
void Walker::failed(WalkFrame& parent, const std::string& path, int depth) {
  prog.Skipped.fetch_add(1, std::memory_order_relaxed);
  if (depth == 1) {
    prog.setTop(path, "running", -1);
    prog.setTop(path, "denied", 0);
  }
  if (depth <= limits_.nodeDepth) {
    Node n;
    n.Name = LastElement(path);
    parent.node.Children.push_back(std::move(n));
  }
}

Pending* Walker::pendingOf(WalkFrame& f) {
  if (!f.pend) {
    f.pend = new Pending(f.depth, f.node.Children.capacity());
  }
  return f.pend;
}

void Walker::spawn(WalkFrame& parent, int fd, uint64_t childIno, const std::string& path, int depth) {
  Pending* up = pendingOf(parent);
  {
    MutexLock lock(&up->mu);
    ++up->outstanding;
  }
  sem.Run([this, up, fd, childIno, path, depth] { walk(fd, childIno, path, depth, up); });
}

// Starts a task for the next subdirectory of f, a frame below the top of this thread's stack
// (so its path is a prefix of walkPath). REQUIRES: a token taken from sem.
void Walker::handOver(WalkFrame& f, const std::string& walkPath) {
  uint64_t childIno = 0;
  const char* name = nullptr;
  size_t len = 0;
  if (!f.nextSubdir(&childIno, &name, &len)) {
    sem.Release();
    return;
  }
  std::string path = walkPath.substr(0, f.pathLen) + "/" + std::string(name, len);
  bool other = false;
  int fd = openSub(f.fd, name, &other);
  if (fd < 0) {
    sem.Release();
    if (!other) failed(f, path, f.depth + 1);
    return;
  }
  spawn(f, fd, childIno, path, f.depth + 1);
}

// Accounts a finished child in p; true when it was p's last part.
bool Walker::account(Pending* p, Node&& child, int childDepth) {
  MutexLock lock(&p->mu);
  p->total += child.Size;
  if (childDepth <= limits_.nodeDepth) p->node.Children.push_back(std::move(child));
  return --p->outstanding == 0;
}

// Accounts a finished child in p and, when it was p's last part, completes p and its
// ancestors as far as they are complete.
void Walker::arrive(Pending* p, Node&& child, int childDepth) {
  if (account(p, std::move(child), childDepth)) settle(p);
}

// Completes p and hands its node on, upwards for as long as that completes the next one.
// REQUIRES: every part of p has arrived, so p is no longer shared.
void Walker::settle(Pending* p) {
  for (;;) {
    Node n;
    std::string top;
    {
      // Uncontended: nothing else holds p any more. Taken so the compiler can check the rule.
      MutexLock lock(&p->mu);
      p->node.Size = p->total;
      n = std::move(p->node);
      top = std::move(p->topPath);
    }
    if (p->depth == 1) prog.setTop(top, "done", n.Size);
    Pending* up = p->parent;
    int depth = p->depth;
    delete p;
    if (!up) {
      deliverRoot(std::move(n));
      return;
    }
    if (!account(up, std::move(n), depth)) return;
    p = up;
  }
}

// Hands the finished root to walkRoot. Nothing of the walker is touched after this.
void Walker::deliverRoot(Node&& n) {
  MutexLock lock(&rootMu);
  rootNode = std::move(n);
  rootDone = true;
  rootCv.SignalAll();
}

// The top frame has entered all its subdirectories: account it in its parent, or hand it
// over to whoever finishes its pending tasks.
void Walker::complete(DirStack<WalkFrame>& st, Pending* up, const std::string& walkPath) {
  WalkFrame& f = st.top();
  bool bottom = st.size() == 1;
  int64_t dropped = 0;
  if (!f.pend) {
    f.node.Size = f.total;
    if (f.depth == 1 && !f.unlisted) prog.setTop(walkPath.substr(0, f.pathLen), "done", f.node.Size);
    WalkFrame done = st.pop(&dropped);
    if (dropped) prog.Skipped.fetch_add(dropped, std::memory_order_relaxed);
    if (!bottom) {
      WalkFrame& parent = st.top();
      parent.total += done.node.Size;
      if (done.depth <= limits_.nodeDepth) parent.node.Children.push_back(std::move(done.node));
    } else if (up) {
      arrive(up, std::move(done.node), done.depth);
    } else {
      deliverRoot(std::move(done.node));
    }
    return;
  }
  Pending* p = f.pend;
  if (bottom) {
    p->parent = up;  // a task's bottom frame was counted in up when the task started
  } else {
    // The parent frame is below on this stack: it receives p's node whenever p completes.
    WalkFrame& parent = st.at(st.size() - 2);
    Pending* pp = pendingOf(parent);
    MutexLock lock(&pp->mu);
    ++pp->outstanding;
    p->parent = pp;
  }
  bool last;
  {
    MutexLock lock(&p->mu);
    p->total += f.total;
    p->node.Name = std::move(f.node.Name);
    p->node.Path = std::move(f.node.Path);
    if (f.depth == 1) p->topPath = walkPath.substr(0, f.pathLen);
    p->node.Kept = f.node.Kept;
    for (Node& n : f.node.Children) p->node.Children.push_back(std::move(n));
    last = --p->outstanding == 0;
  }
  st.pop(&dropped);
  if (dropped) prog.Skipped.fetch_add(dropped, std::memory_order_relaxed);
  if (last) settle(p);
}

void Walker::walk(int fd, uint64_t dirIno, std::string path, int depth, Pending* up) {
  thread_local DirReader reader;
  bool task = up != nullptr;
  DirStack<WalkFrame> st(dev);
  {
    WalkFrame f;
    f.fd = fd;
    f.ino = dirIno;
    f.depth = depth;
    f.pathLen = path == "/" ? 0 : path.size();
    f.node.Name = LastElement(path);
    if (depth == 0) f.node.Path = path;
    WalkFrame& top = st.push(std::move(f));
    if (list(top, path, reader) && depth == 0) initTops(top, path);
  }
  while (!st.empty()) {
    WalkFrame& t = st.top();
    uint64_t childIno;
    const char* name;
    size_t len;
    if (t.broken || !t.nextSubdir(&childIno, &name, &len)) {
      // A task gives its token back as soon as its own walk is done, before it hands its
      // node on: that may complete the scan root, after which nothing may touch the walker.
      if (task && st.size() == 1) sem.Release();
      complete(st, up, path);
      continue;
    }
    int cd = t.depth + 1;
    path.resize(t.pathLen);
    path.push_back('/');
    path.append(name, len);
    bool other = false;
    int cfd = openSub(t.fd, name, &other);
    if (cfd < 0) {
      if (!other) failed(t, path, cd);
      continue;
    }
    if (sem.TryAcquire()) {
      // Hand over the shallowest subdirectory still waiting on this stack (the biggest piece
      // left) and go on with this one; when nothing waits below, hand over this one.
      WalkFrame* low = st.shallowestPending([this](const WalkFrame& w) { return w.depth <= limits_.taskDepth; });
      if (low) {
        handOver(*low, path);
      } else if (t.depth <= limits_.taskDepth) {
        spawn(t, cfd, childIno, path, cd);
        continue;
      } else {
        sem.Release();
      }
    }
    WalkFrame c;
    c.fd = cfd;
    c.ino = childIno;
    c.depth = cd;
    c.pathLen = path.size();
    if (cd <= limits_.nodeDepth) c.node.Name.assign(name, len);
    list(st.push(std::move(c)), path, reader);
  }
}

Node Walker::walkRoot(int fd, uint64_t dirIno, const std::string& path) {
  mount = MountId(fd);
  walk(fd, dirIno, path, 0, nullptr);
  MutexLock lock(&rootMu);
  while (!rootDone) rootCv.Wait();
  return std::move(rootNode);
}

// The top-level rows: exactly the root's subdirectories that the walk is going to enter.
void Walker::initTops(const WalkFrame& root, const std::string& path) {
  std::vector<std::string> tops;
  DirFrame scan;
  scan.pending = root.pending;
  uint64_t childIno;
  const char* name;
  size_t len;
  while (scan.nextSubdir(&childIno, &name, &len)) {
    tops.push_back(path.substr(0, root.pathLen) + "/" + std::string(name, len));
  }
  prog.InitTops(tops);
}

bool excludedBig(const std::string& path) {
  // Trash folders: ~/.Trash, and the desktop trash of Linux ($XDG_DATA_HOME/Trash/files,
  // .Trash/<uid> and .Trash-<uid> on volumes).
  static const char* const kParts[] = {
      "/.Trash/",      "/Trash/files/", "/.Trash-", "/Library/CloudStorage/", "/Library/Mobile Documents/",
      "/node_modules/"};
  for (const char* p : kParts) {
    if (path.find(p) != std::string::npos) return true;
  }
  return false;
}

const std::vector<std::string>& rootSkips() { return RootSkips(); }

namespace {
constexpr char kSwapName[] = "(swap & sleep image)";
constexpr char kHeldName[] = "(system-held & unreadable)";
}  // namespace

void addSystemHeldFrom(Node& root, int64_t used, int64_t swap) {
  if (swap > 0) {
    Node n;
    n.Name = kSwapName;
    n.Path = root.Path;
    n.Size = swap;
    n.Aggregate = true;
    root.Children.push_back(std::move(n));
    root.Size += swap;
  }
  int64_t hidden = used - root.Size;
  if (hidden > 1073741824) {
    Node n;
    n.Name = kHeldName;
    n.Path = root.Path;
    n.Size = hidden;
    n.Aggregate = true;
    root.Children.push_back(std::move(n));
    root.Size += hidden;
  }
}

int64_t systemHeldBytes(const Node& root) {
  int64_t sum = 0;
  for (const Node& n : root.Children) {
    if (n.Aggregate && n.Path == root.Path && (n.Name == kSwapName || n.Name == kHeldName)) sum += n.Size;
  }
  return sum;
}

void addSystemHeld(Node& root) {
  struct statvfs vfs;
  if (statvfs("/", &vfs) != 0) return;
  int64_t block = static_cast<int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
  int64_t used = (static_cast<int64_t>(vfs.f_blocks) - static_cast<int64_t>(vfs.f_bavail)) * block;
  addSystemHeldFrom(root, used, DirSize("/System/Volumes/VM"));
}

TreeScan scanTreeWith(const std::string& rootIn, Progress& prog, const WalkLimits& limits, const Exclusions& exIn) {
  std::string root = rootIn;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  TreeScan out;
  struct stat st;
  if (root.empty() || lstat(root.c_str(), &st) != 0) return out;

  // The walked root is one of the roots the patterns are relative to, also when it is
  // not among the configured ones.
  Exclusions ex = exIn;
  if (!ex.empty() && std::find(ex.roots.begin(), ex.roots.end(), root) == ex.roots.end()) ex.roots.push_back(root);
  Walker w(static_cast<uint64_t>(st.st_dev), prog, limits, root == "/", ex);
  Node node;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A kernel's pseudo file system (/proc, /sys) holds nothing of the disk: counted as unread.
  if (fd >= 0 && PseudoFileSystem(fd)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    prog.Skipped.fetch_add(1, std::memory_order_relaxed);
    node.Path = root;
  } else {
    node = w.walkRoot(fd, static_cast<uint64_t>(st.st_ino), root);
  }
  node.Name = LastElement(root);
  if (root == config::Home()) node.Name = "~";
  if (root == "/") node.Name = Texts().rootName;

  pruneNode(node, std::max(limits.pruneFloor, node.Size / 2000));
  fillPaths(node);
  if (root == "/") addSystemHeld(node);

  out.big = w.takeBig();
  out.kept = w.takeKept();
  out.excludeHits = w.excludeHits();
  std::sort(out.kept.begin(), out.kept.end());
  auto larger = [](const BigFile& a, const BigFile& b) { return a.Size > b.Size; };
  if (out.big.size() > limits.bigKeep) {
    std::nth_element(out.big.begin(), out.big.begin() + static_cast<std::ptrdiff_t>(limits.bigKeep), out.big.end(),
                     larger);
    out.big.resize(limits.bigKeep);
  }
  std::sort(out.big.begin(), out.big.end(), larger);
  out.root = std::move(node);
  return out;
}

TreeScan ScanTree(const std::string& root, Progress& prog) { return scanTreeWith(root, prog, WalkLimits{}); }

TreeScan ScanTree(const std::string& root, Progress& prog, const Exclusions& ex) {
  return scanTreeWith(root, prog, WalkLimits{}, ex);
}

}  // namespace nuvra
