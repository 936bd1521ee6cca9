#include "scan/walker.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "base/task_pool.h"
#include "config/config.h"
#include "platform/beneath.h"
#include "platform/dir_reader.h"
#include "scan/dir_stack.h"
#include "scan/exclusions.h"
#include "scan/prune.h"
#include "scan/sizing.h"

namespace nuvra {

namespace {

std::string lastElement(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory whose node is finished by whichever thread accounts its last part: the thread
// that listed it, or one of the tasks it started. Nobody waits for a directory's tasks; the
// last arrival completes the node and hands it on to its parent's Pending, and so on upwards.
struct Pending {
  std::mutex mu;
  int outstanding = 1;  // guarded by mu; the owner's own share plus one per child task
  int64_t total = 0;    // guarded by mu
  Node node;            // guarded by mu
  int depth = 0;
  Pending* parent = nullptr;  // set by the owner before it gives up its share; none for the root
};

struct WalkFrame : DirFrame {
  Node node;  // Name and Path only at depths that become nodes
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
      : dev(dev), prog(prog), limits_(limits), ex_(ex), sem(limits.tokens > 0 ? limits.tokens : poolTokens(2)) {
    if (rootIsSlash) skip.insert(rootSkips().begin(), rootSkips().end());
  }

  // Walks the root directory open at fd (taken over) and returns its node once everything
  // below it, on this thread and on tasks, is accounted.
  Node walkRoot(int fd, uint64_t ino, const std::string& path);

  std::vector<BigFile> takeBig() { return std::move(big); }
  std::vector<std::string> takeKept() { return std::move(kept); }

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
  void complete(DirStack<WalkFrame>& st, Pending* up);
  bool account(Pending* p, Node&& child, int childDepth);
  void arrive(Pending* p, Node&& child, int childDepth);
  void settle(Pending* p);
  void deliverRoot(Node&& n);
  Pending* pendingOf(WalkFrame& f);
  void initTops(const WalkFrame& root, const std::string& path);

  const WalkLimits limits_;
  const Exclusions& ex_;
  std::mutex inoMu;
  std::unordered_set<uint64_t> ino;  // guarded by inoMu; multiply-linked inodes counted
  std::mutex bigMu;
  std::vector<BigFile> big;              // guarded by bigMu
  std::vector<std::string> kept;         // guarded by bigMu; folders holding a keep mark
  std::unordered_set<std::string> skip;  // only for the root "/"
  std::mutex rootMu;
  std::condition_variable rootCv;
  bool rootDone = false;  // guarded by rootMu
  Node rootNode;          // guarded by rootMu
  TaskPool sem;           // last member: destroyed first, so no task outlives the state it uses
};

// Lists f (its descriptor open) and accounts its non-directories; subdirectories to enter
// go to f.pending. False when the listing failed: f then counts as an empty directory.
bool Walker::list(WalkFrame& f, std::string& path, DirReader& reader) {
  if (f.depth == 1) prog.setTop(f.node.Path, "running", -1);
  if (f.depth <= 4) prog.SetCurrent(f.node.Path.empty() ? path.substr(0, f.pathLen) : f.node.Path);
  int64_t files = 0, bytes = 0, skipped = 0;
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
      continue;
    }
    if (st.st_nlink > 1) {
      std::lock_guard<std::mutex> lock(inoMu);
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
    if (f.depth == 1) prog.setTop(f.node.Path, "denied", 0);
    return false;
  }
  prog.Dirs.fetch_add(1, std::memory_order_relaxed);
  prog.Files.fetch_add(files, std::memory_order_relaxed);
  prog.Bytes.fetch_add(bytes, std::memory_order_relaxed);
  f.total += bytes;
  if (marked && f.depth <= limits_.nodeDepth) f.node.Kept = true;
  if (!found.empty() || marked) {
    std::lock_guard<std::mutex> lock(bigMu);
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
    n.Name = lastElement(path);
    n.Path = path;
    parent.node.Children.push_back(std::move(n));
  }
}

Pending* Walker::pendingOf(WalkFrame& f) {
  if (!f.pend) {
    f.pend = new Pending;
    f.pend->depth = f.depth;
  }
  return f.pend;
}

void Walker::spawn(WalkFrame& parent, int fd, uint64_t childIno, const std::string& path, int depth) {
  Pending* up = pendingOf(parent);
  {
    std::lock_guard<std::mutex> lock(up->mu);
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
  std::lock_guard<std::mutex> lock(p->mu);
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
    p->node.Size = p->total;
    if (p->depth == 1) prog.setTop(p->node.Path, "done", p->node.Size);
    Pending* up = p->parent;
    Node n = std::move(p->node);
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
  std::lock_guard<std::mutex> lock(rootMu);
  rootNode = std::move(n);
  rootDone = true;
  rootCv.notify_all();
}

// The top frame has entered all its subdirectories: account it in its parent, or hand it
// over to whoever finishes its pending tasks.
void Walker::complete(DirStack<WalkFrame>& st, Pending* up) {
  WalkFrame& f = st.top();
  bool bottom = st.size() == 1;
  int64_t dropped = 0;
  if (!f.pend) {
    f.node.Size = f.total;
    if (f.depth == 1 && !f.unlisted) prog.setTop(f.node.Path, "done", f.node.Size);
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
    std::lock_guard<std::mutex> lock(pp->mu);
    ++pp->outstanding;
    p->parent = pp;
  }
  bool last;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    p->total += f.total;
    p->node.Name = std::move(f.node.Name);
    p->node.Path = std::move(f.node.Path);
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
    f.node.Name = lastElement(path);
    f.node.Path = path;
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
      complete(st, up);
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
    if (cd <= limits_.nodeDepth) {
      c.node.Name.assign(name, len);
      c.node.Path = path;
    }
    list(st.push(std::move(c)), path, reader);
  }
}

Node Walker::walkRoot(int fd, uint64_t dirIno, const std::string& path) {
  mount = MountId(fd);
  walk(fd, dirIno, path, 0, nullptr);
  std::unique_lock<std::mutex> lock(rootMu);
  rootCv.wait(lock, [this] { return rootDone; });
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
  static const char* const kParts[] = {"/.Trash/", "/Library/CloudStorage/", "/Library/Mobile Documents/",
                                       "/node_modules/"};
  for (const char* p : kParts) {
    if (path.find(p) != std::string::npos) return true;
  }
  return false;
}

const std::vector<std::string>& rootSkips() {
  static const std::vector<std::string> kSkips = {"/System/Volumes", "/Volumes", "/dev", "/.vol",   "/.nofollow",
                                                  "/.resolve",       "/home",    "/net", "/Network"};
  return kSkips;
}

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
  if (fd < 0) {
    prog.Skipped.fetch_add(1, std::memory_order_relaxed);
    node.Path = root;
  } else {
    node = w.walkRoot(fd, static_cast<uint64_t>(st.st_ino), root);
  }
  node.Name = lastElement(root);
  if (root == config::Home()) node.Name = "~";
  if (root == "/") node.Name = "This Mac";

  pruneNode(node, std::max(limits.pruneFloor, node.Size / 2000));
  if (root == "/") addSystemHeld(node);

  out.big = w.takeBig();
  out.kept = w.takeKept();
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
