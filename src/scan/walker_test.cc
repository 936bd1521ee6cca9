#include "scan/walker.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "scan/sizing.h"
#include "scan/test_trees.h"
#include "tests/testing/mount_ns.h"

namespace nuvra {
namespace {

using testing::Allocated;
using testing::MakeDirs;
using testing::OracleSize;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteSized;

constexpr size_t MiB = 1048576;

const Node* child(const Node& n, const std::string& name) {
  for (const Node& k : n.Children) {
    if (k.Name == name) return &k;
  }
  return nullptr;
}

std::map<std::string, TopStatus> topsByPath(const Progress& p) {
  std::map<std::string, TopStatus> m;
  for (const TopStatus& t : p.Tops()) m[t.Path] = t;
  return m;
}

// A folder bind-mounted from elsewhere shares the device of the walked tree; it is still
// another volume, left out of the walk.
TEST(Walker, BindMountInsideIsAnotherVolume) {
  TempDir outside;
  WriteSized(outside / "huge/blob", 3 * MiB);
  TempDir tmp;
  std::string root = tmp / "root";
  WriteSized(root + "/proj/main.c", 5000);
  testing::MakeDirs(root + "/proj/node_modules/pkg");
  testing::NsRun run = testing::InMountNamespace([&] {
    if (mount(outside.path().c_str(), (root + "/proj/node_modules/pkg").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return 99;
    }
    Progress prog;
    TreeScan scan = ScanTree(root, prog);
    return scan.root && scan.root->Size < static_cast<int64_t>(MiB) ? 0 : 1;
  });
  if (!run.started) GTEST_SKIP() << run.why;
  if (run.code == 99) GTEST_SKIP() << "cannot bind-mount here";
  EXPECT_EQ(run.code, 0) << "the bind-mounted folder was counted";
}

TEST(Walker, CountsEachInodeOnceAndNeverFollowsLinks) {
  TempDir outside;
  WriteSized(outside / "huge/blob", 3 * MiB);
  TempDir tmp;
  std::string root = tmp / "root";
  WriteSized(root + "/a/f1", 1500 * 1024);
  WriteSized(root + "/a/sub/f2", 5000);
  WriteSized(root + "/b/g", 1);
  WriteSized(root + "/loose.txt", 3000);
  WriteSized(root + "/b/hard1", 2 * MiB);
  testing::MakeDirs(root + "/c");
  testing::MakeDirs(root + "/empty");
  ASSERT_EQ(link((root + "/b/hard1").c_str(), (root + "/c/hard2").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (root + "/b/out").c_str()), 0);
  ASSERT_EQ(symlink("../a", (root + "/c/up").c_str()), 0);

  Progress prog;
  TreeScan r = ScanTree(root, prog);
  ASSERT_TRUE(r.root.has_value());
  EXPECT_EQ(r.root->Name, "root");
  EXPECT_EQ(r.root->Path, root);
  int64_t expect = Allocated(root + "/a/f1") + Allocated(root + "/a/sub/f2") + Allocated(root + "/b/g") +
                   Allocated(root + "/loose.txt") + Allocated(root + "/b/hard1") + Allocated(root + "/b/out") +
                   Allocated(root + "/c/up");
  EXPECT_EQ(r.root->Size, expect);
  EXPECT_EQ(r.root->Size, OracleSize(root));
  EXPECT_EQ(prog.Bytes.load(), expect);
  EXPECT_EQ(prog.Files.load(), 7);  // f1 f2 g loose hard1/hard2 out up
  EXPECT_EQ(prog.Dirs.load(), 6);   // root a sub b c empty
  EXPECT_EQ(prog.Skipped.load(), 0);
  EXPECT_EQ(prog.Current().rfind(root, 0), 0u);

  auto tops = topsByPath(prog);
  ASSERT_EQ(tops.size(), 4u);
  for (const char* name : {"a", "b", "c", "empty"}) {
    const TopStatus& t = tops[root + "/" + name];
    EXPECT_EQ(t.Name, name);
    EXPECT_EQ(t.State, "done") << name;
  }
  EXPECT_EQ(tops[root + "/a"].Size, Allocated(root + "/a/f1") + Allocated(root + "/a/sub/f2"));
  // The two links of one file count once, in whichever folder the walk met first.
  EXPECT_EQ(
      tops[root + "/b"].Size + tops[root + "/c"].Size,
      Allocated(root + "/b/g") + Allocated(root + "/b/hard1") + Allocated(root + "/b/out") + Allocated(root + "/c/up"));
  EXPECT_EQ(tops[root + "/empty"].Size, 0);
  EXPECT_TRUE(r.big.empty());
}

TEST(Walker, NodesStopAtDepthSevenWithFullSizesAbove) {
  TempDir tmp;
  std::string root = tmp / "deep";
  std::string p = root;
  std::vector<std::string> levels;
  for (int d = 0; d <= 10; ++d) {
    levels.push_back(p);
    WriteSized(p + "/file", 2 * MiB);
    p += "/l" + std::to_string(d + 1);
  }
  Progress prog;
  TreeScan r = ScanTree(root, prog);
  ASSERT_TRUE(r.root);
  EXPECT_EQ(prog.Dirs.load(), 11);
  const Node* n = &*r.root;
  int depth = 0;
  for (;;) {
    EXPECT_EQ(n->Size, OracleSize(levels[depth])) << "depth " << depth;
    const Node* next = child(*n, "l" + std::to_string(depth + 1));
    if (!next) break;
    n = next;
    ++depth;
  }
  EXPECT_EQ(depth, 7);
  for (const Node& k : n->Children) EXPECT_TRUE(k.Files || k.Aggregate);
}

// An excluded folder is never listed: the walk's own count of listed folders leaves out it
// and everything below it, and its bytes count nowhere. A kept folder is measured as any.
TEST(Walker, ExcludedFoldersAreNotEnteredAndKeptOnesAreMeasured) {
  TempDir tmp;
  std::string root = tmp / "r";
  WriteSized(root + "/a/main.c", 5000);
  WriteSized(root + "/proj/src/x.c", 5000);
  WriteFile(root + "/proj/.nuvrakeep");
  for (int i = 0; i < 20; ++i) WriteSized(root + "/cache/d" + std::to_string(i) + "/blob", 3 * MiB);
  for (int i = 0; i < 5; ++i) WriteSized(root + "/p/build/o" + std::to_string(i) + "/obj", MiB);
  WriteSized(root + "/p/src/lib.c", 5000);
  WriteSized(root + "/other/build.txt", 5000);  // a file of that name is no folder

  // "build" is also tried relative to a second root above, where it names nothing.
  Exclusions ex({"cache/", "build", "#not a pattern"}, {tmp.path()});
  WalkLimits limits;
  limits.pruneFloor = 1;
  Progress prog;
  TreeScan r = scanTreeWith(root, prog, limits, ex);
  ASSERT_TRUE(r.root);
  // r, a, proj, proj/src, p, p/src, other: cache, p/build and their 25 folders never listed.
  EXPECT_EQ(prog.Dirs.load(), 7);
  EXPECT_EQ(r.root->Size, OracleSize(root) - OracleSize(root + "/cache") - OracleSize(root + "/p/build"));

  const Node* cache = child(*r.root, "cache");
  ASSERT_TRUE(cache);
  EXPECT_TRUE(cache->Excluded);
  EXPECT_EQ(cache->Size, 0);
  EXPECT_TRUE(cache->Children.empty());
  EXPECT_EQ(cache->Path, root + "/cache");
  const Node* build = child(*child(*r.root, "p"), "build");
  ASSERT_TRUE(build);
  EXPECT_TRUE(build->Excluded);
  EXPECT_EQ(ToJson(*build).dump(), R"({"name":"build","path":")" + root + R"(/p/build","size":0,"excluded":true})");

  const Node* proj = child(*r.root, "proj");
  ASSERT_TRUE(proj);
  EXPECT_TRUE(proj->Kept);
  EXPECT_FALSE(proj->Excluded);
  EXPECT_EQ(proj->Size, OracleSize(root + "/proj"));
  EXPECT_EQ(r.kept, std::vector<std::string>{root + "/proj"});

  // Without exclusions the same tree is walked whole.
  Progress all;
  EXPECT_EQ(scanTreeWith(root, all, limits).root->Size, OracleSize(root));
  EXPECT_EQ(all.Dirs.load(), 7 + 2 + 20 + 5);
}

// Each folder kept out counts once, for the pattern that decided and the innermost root
// under which it did; the walk runs on several threads and past the node depth.
TEST(Walker, CountsWhatEachPatternKeptOutUnderWhichRoot) {
  TempDir tmp;
  const std::string outer = tmp.path();
  const std::string root = tmp / "r";
  for (const char* dir :
       {"/a/node_modules/m", "/b/c/d/e/f/node_modules", "/p1/node_modules", "/old/x", "/x/cache", "/z/src"}) {
    MakeDirs(root + dir);
  }
  WriteFile(root + "/y/cache");  // a file: "cache/" is for folders
  // Relative to r, p1/node_modules is re-included; relative to the root above, the
  // folders-only pattern still keeps it out, so that root is its account.
  Exclusions ex({"node_modules/", "cache/", "/r/old", "!p1/node_modules/", "unused/"}, {outer});
  WalkLimits limits;
  limits.nodeDepth = 2;
  limits.tokens = 2;
  Progress prog;
  TreeScan r = scanTreeWith(root, prog, limits, ex);
  ASSERT_TRUE(r.root);
  const ExclusionHits want{
      {"node_modules/", {{outer, 1}, {root, 2}}},
      {"cache/", {{root, 1}}},
      {"/r/old", {{outer, 1}}},
      {"!p1/node_modules/", {}},
      {"unused/", {}},
  };
  EXPECT_EQ(r.excludeHits, want);

  // Without patterns there is nothing to account for.
  Progress plain;
  EXPECT_TRUE(scanTreeWith(root, plain, limits).excludeHits.empty());
}

TEST(Walker, BigFileThresholdIsInAllocatedBytes) {
  TempDir tmp;
  // A tmpfs, where allowed, allocates exactly what is asked; a disk may add extent blocks.
  testing::TmpfsMount exact(tmp.path(), "size=520m");
  const int64_t kBig = 262144000;
  struct {
    const char* name;
    int64_t bytes;
    bool big;
  } files[] = {
      {"exact.bin", kBig, true}, {"under.bin", kBig - 4096, false},  // one block of this file system less
  };
  for (const auto& f : files) {
    int fd = open((tmp / f.name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
#if defined(__linux__)
    int err = posix_fallocate(fd, 0, f.bytes);
#else
    int err = ENOTSUP;  // no exact preallocation to rely on
#endif
    close(fd);
    if (err != 0 || Allocated(tmp / f.name) != f.bytes) GTEST_SKIP() << "cannot allocate exact sizes here";
  }
  Progress prog;
  TreeScan r = ScanTree(tmp.path(), prog);
  ASSERT_EQ(r.big.size(), 1u);
  EXPECT_EQ(r.big[0].Path, tmp / "exact.bin");
  EXPECT_EQ(r.big[0].Size, kBig);
  struct stat st;
  ASSERT_EQ(lstat((tmp / "exact.bin").c_str(), &st), 0);
  EXPECT_EQ(r.big[0].Mtime, st.st_mtime);
}

TEST(Walker, BigFileExclusionsAndTheLargestSixHundred) {
  TempDir tmp;
  std::string root = tmp / "home";
  for (const char* excluded : {"/proj/node_modules/pkg/x.bin", "/.Trash/x.bin", "/Library/CloudStorage/d/x.bin",
                               "/Library/Mobile Documents/x.bin"}) {
    WriteSized(root + excluded, 64 * 1024);
  }
  std::vector<int64_t> sizes;
  for (int i = 0; i < 700; ++i) {
    std::string f = root + "/many/d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    WriteSized(f, static_cast<size_t>((1 + i % 25) * 4096));
    sizes.push_back(Allocated(f));
  }
  WalkLimits limits;
  limits.bigMin = 4096;
  Progress prog;
  TreeScan r = scanTreeWith(root, prog, limits);
  ASSERT_EQ(r.big.size(), 600u);
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  for (size_t i = 0; i < r.big.size(); ++i) {
    EXPECT_EQ(r.big[i].Size, sizes[i]) << i;
    EXPECT_EQ(r.big[i].Path.find(root + "/many/"), 0u) << r.big[i].Path;
  }
  // With room for all of them, none of the excluded places shows up either.
  limits.bigKeep = 10000;
  Progress again;
  EXPECT_EQ(scanTreeWith(root, again, limits).big.size(), 700u);
}

TEST(Walker, ExcludedBigAndRootSkips) {
  struct {
    const char* path;
    bool excluded;
  } cases[] = {
      {"/Users/u/.Trash/movie.mov", true},
      {"/home/u/.local/share/Trash/files/movie.mov", true},
      {"/media/u/Disk/.Trash-1000/files/movie.mov", true},
      {"/media/u/Disk/.Trash/1000/files/movie.mov", true},
      {"/home/u/Trash/movie.mov", false},
      {"/Users/u/Library/CloudStorage/Drive/x.zip", true},
      {"/Users/u/Library/Mobile Documents/com~apple/x", true},
      {"/Users/u/code/node_modules/x/big.node", true},
      {"/Users/u/node_modules_backup/big.bin", false},
      {"/Users/u/.Trash", false},
      {"/Users/u/Movies/film.mov", false},
  };
  for (const auto& c : cases) EXPECT_EQ(excludedBig(c.path), c.excluded) << c.path;
}

TEST(Walker, SystemHeldEntriesOnlyAboveOneGiBGap) {
  const int64_t GiB = 1073741824;
  struct {
    int64_t used, swap;
    std::vector<std::string> names;
    int64_t size;
  } cases[] = {
      {10 * GiB, 0, {"(system-held & unreadable)"}, 10 * GiB},
      {5 * GiB + GiB, 0, {}, 5 * GiB},  // a gap of exactly 1 GiB is not enough
      {5 * GiB + GiB + 1, 0, {"(system-held & unreadable)"}, 6 * GiB + 1},
      {9 * GiB, 2 * GiB, {"(swap & sleep image)", "(system-held & unreadable)"}, 9 * GiB},
      {7 * GiB, 2 * GiB, {"(swap & sleep image)"}, 7 * GiB},
      {GiB, 0, {}, 5 * GiB},  // more walked than used: nothing to add
  };
  for (const auto& c : cases) {
    Node root{"This Mac", "/", 5 * GiB, {}, false, false};
    root.Children.push_back(Node{"Users", "/Users", 5 * GiB, {}, false, false});
    addSystemHeldFrom(root, c.used, c.swap);
    std::vector<std::string> names;
    for (size_t i = 1; i < root.Children.size(); ++i) {
      names.push_back(root.Children[i].Name);
      EXPECT_TRUE(root.Children[i].Aggregate);
      EXPECT_EQ(root.Children[i].Path, "/");
    }
    EXPECT_EQ(names, c.names) << c.used;
    EXPECT_EQ(root.Size, c.size) << c.used;
    EXPECT_EQ(root.Size - systemHeldBytes(root), 5 * GiB) << "what the walk counted, " << c.used;
  }
}

TEST(Walker, RootNamingAndMissingRoot) {
  TempDir tmp;
  std::string home = tmp / "me";
  WriteFile(home + "/x");
  {
    ScopedEnv env("HOME", home);
    Progress prog;
    EXPECT_EQ(ScanTree(home, prog).root->Name, "~");
    EXPECT_EQ(ScanTree(home + "/", prog).root->Name, "~");
  }
  {
    ScopedEnv env("HOME", tmp.path());
    Progress prog;
    EXPECT_EQ(ScanTree(home, prog).root->Name, "me");
  }
  Progress prog;
  TreeScan missing = ScanTree(tmp / "nope", prog);
  EXPECT_FALSE(missing.root.has_value());
  EXPECT_TRUE(missing.big.empty());
  EXPECT_TRUE(prog.Tops().empty());
}

TEST(Walker, AnotherDeviceIsNotEntered) {
  TempDir tmp;
  std::string root = tmp / "root";
  WriteSized(root + "/own/f", 100000);
  testing::MakeDirs(root + "/mnt");
  testing::TmpfsMount mnt(root + "/mnt");
  if (!mnt.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteSized(root + "/mnt/inside", 200000);
  ASSERT_GT(Allocated(root + "/mnt/inside"), 0);

  Progress prog;
  TreeScan r = ScanTree(root, prog);
  ASSERT_TRUE(r.root);
  EXPECT_EQ(r.root->Size, Allocated(root + "/own/f"));
  EXPECT_EQ(prog.Files.load(), 1);
  auto tops = topsByPath(prog);
  EXPECT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops.count(root + "/mnt"), 0u);
  EXPECT_EQ(DirSize(root), Allocated(root + "/own/f"));
  EXPECT_EQ(DirSize(root + "/mnt"), Allocated(root + "/mnt/inside"));  // measured from inside it counts
}

// The checks of an unreadable top-level folder, run as a user whom permissions bind.
void checkDenied(const std::string& root) {
  Progress prog;
  TreeScan r = ScanTree(root, prog);
  ASSERT_TRUE(r.root);
  auto tops = topsByPath(prog);
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[root + "/locked"].State, "denied");
  EXPECT_EQ(tops[root + "/locked"].Size, 0);
  EXPECT_EQ(tops[root + "/open"].State, "done");
  EXPECT_EQ(prog.Skipped.load(), 1);
  EXPECT_EQ(r.root->Size, Allocated(root + "/open/f"));
  EXPECT_EQ(DirSize(root + "/locked"), 0);
  EXPECT_EQ(DirSize(root), Allocated(root + "/open/f"));
}

TEST(Walker, UnreadableTopFolderIsDenied) {
  TempDir tmp;
  std::string root = tmp / "root";
  WriteSized(root + "/open/f", 50000);
  WriteSized(root + "/locked/secret", 50000);
  ASSERT_EQ(chmod((root + "/locked").c_str(), 0), 0);
  if (getuid() != 0) {
    checkDenied(root);
    return;
  }
  // Root reads everything: repeat the checks in a child process running as "nobody".
  for (const std::string& d : {tmp.path(), root, root + "/open"}) chmod(d.c_str(), 0755);
  chmod((root + "/open/f").c_str(), 0644);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("NUVRA_DENIED_FIXTURE", root.c_str(), 1);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
    execl("/proc/self/exe", "scan_tests", "--gtest_filter=Walker.DeniedAsUnprivilegedChild", nullptr);
    _exit(78);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed; its output is above";
}

TEST(Walker, DeniedAsUnprivilegedChild) {
  const char* root = std::getenv("NUVRA_DENIED_FIXTURE");
  if (!root) GTEST_SKIP() << "only run by UnreadableTopFolderIsDenied";
  checkDenied(root);
}

// A generated tree with hard links across folders, links and empty folders: the walk, the
// progress counters and DirSize all agree with an independent sum over distinct inodes.
TEST(Walker, AgreesWithIndependentSizeOnGeneratedTree) {
  TempDir tmp;
  std::string root = tmp / "gen";
  std::mt19937 rng(42);
  std::vector<std::string> dirs{root}, files;
  testing::MakeDirs(root);
  for (int i = 0; i < 120; ++i) {
    std::string d = dirs[rng() % dirs.size()] + "/d" + std::to_string(i);
    testing::MakeDirs(d);
    dirs.push_back(d);
  }
  for (int i = 0; i < 600; ++i) {
    std::string f = dirs[rng() % dirs.size()] + "/f" + std::to_string(i);
    WriteSized(f, rng() % 3 == 0 ? 0 : rng() % 40000);
    files.push_back(f);
  }
  for (int i = 0; i < 60; ++i) {
    std::string from = files[rng() % files.size()];
    ASSERT_EQ(link(from.c_str(), (dirs[rng() % dirs.size()] + "/h" + std::to_string(i)).c_str()), 0);
    ASSERT_EQ(symlink(from.c_str(), (dirs[rng() % dirs.size()] + "/s" + std::to_string(i)).c_str()), 0);
  }
  int64_t oracle = OracleSize(root);
  ASSERT_GT(oracle, 0);
  for (int tokens : {1, 4}) {
    WalkLimits limits;
    limits.tokens = tokens;
    Progress prog;
    TreeScan r = scanTreeWith(root, prog, limits);
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.root->Size, oracle);
    EXPECT_EQ(prog.Bytes.load(), oracle);
    EXPECT_EQ(prog.Dirs.load(), static_cast<int64_t>(dirs.size()));
    EXPECT_EQ(prog.Files.load(), 600 + 60);  // every hard link after the first adds nothing
  }
  EXPECT_EQ(DirSize(root), oracle);
}

std::string canonical(const Node& n) {
  std::vector<std::string> kids;
  for (const Node& k : n.Children) kids.push_back(canonical(k));
  std::sort(kids.begin(), kids.end());
  std::string out =
      n.Path + "|" + n.Name + "|" + std::to_string(n.Size) + (n.Files ? "|f" : "") + (n.Aggregate ? "|a" : "") + "[";
  for (const std::string& k : kids) out += k + ",";
  return out + "]";
}

// Without hard links the tree is fully determined: every walked node has the size of its
// folder whichever threads walked what, and the tree is the same with one token or many.
TEST(Walker, EveryNodeMatchesItsFolderWhateverTheThreads) {
  TempDir tmp;
  std::string root = tmp / "gen";
  std::mt19937 rng(9);
  std::vector<std::string> dirs{root};
  testing::MakeDirs(root);
  for (int i = 0; i < 150; ++i) {
    std::string d = dirs[rng() % dirs.size()] + "/d" + std::to_string(i);
    testing::MakeDirs(d);
    dirs.push_back(d);
    WriteSized(d + "/f", 1 + rng() % 30000);
    if (i % 3 == 0) WriteSized(d + "/g", 1 + rng() % 30000);
  }
  WalkLimits limits;
  limits.pruneFloor = 1;  // keep every non-empty folder (up to 40 a level)
  std::string first;
  for (int tokens : {1, 2, 4, 8}) {
    limits.tokens = tokens;
    Progress prog;
    TreeScan r = scanTreeWith(root, prog, limits);
    ASSERT_TRUE(r.root);
    std::vector<const Node*> todo{&*r.root};
    int depth = 0;
    while (!todo.empty()) {
      std::vector<const Node*> next;
      for (const Node* n : todo) {
        if (depth > 0) {
          EXPECT_EQ(n->Size, OracleSize(n->Path)) << n->Path;
        }
        for (const Node& k : n->Children) {
          if (!k.Files && !k.Aggregate) next.push_back(&k);
        }
      }
      todo.swap(next);
      ++depth;
    }
    for (const TopStatus& t : prog.Tops()) EXPECT_EQ(t.Size, OracleSize(t.Path)) << t.Path;
    std::string c = canonical(*r.root);
    if (first.empty()) first = c;
    EXPECT_EQ(c, first) << "tokens " << tokens;
  }
}

// Ten thousand nested folders, walked and measured on threads with a 512 KiB stack: the
// depth neither overflows a stack nor hits PATH_MAX or the descriptor limit.
TEST(Walker, TenThousandLevelChain) {
  TempDir tmp;
  const int kLevels = 10000;
  std::string root = tmp / "chain";
  testing::MakeDirs(root);
  // Some disks take milliseconds per folder removal; a tmpfs, where allowed, keeps this quick.
  testing::TmpfsMount fast(root, "size=256m");
  ASSERT_TRUE(testing::MakeChain(root, kLevels, 10000));
  int64_t fileBytes = 0;
  {
    // The bottom file's blocks, read through descriptors since its path is too long.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kLevels; ++i) {
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    struct stat st;
    ASSERT_EQ(fstatat(fd, "bottom", &st, 0), 0);
    close(fd);
    fileBytes = static_cast<int64_t>(st.st_blocks) * 512;
  }
  Progress prog;
  TreeScan r;
  int64_t measured = -1;
  testing::RunOnStack(512 * 1024, [&] {
    r = ScanTree(root, prog);
    measured = DirSize(root);
  });
  ASSERT_TRUE(r.root);
  EXPECT_EQ(r.root->Size, fileBytes);
  EXPECT_EQ(prog.Dirs.load(), kLevels + 1);
  EXPECT_EQ(prog.Skipped.load(), 0);
  EXPECT_EQ(measured, fileBytes);
  int depth = 0;
  for (const Node* n = &*r.root; !n->Children.empty(); n = &n->Children[0]) ++depth;
  EXPECT_LE(depth, 8);  // nodes to depth 7, at most one synthetic entry below
  EXPECT_TRUE(testing::RemoveChain(root, kLevels));
}

}  // namespace
}  // namespace nuvra
