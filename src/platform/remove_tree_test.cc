#include "platform/remove_tree.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"
#include "tests/testing/mount_ns.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using ::testing::HasSubstr;

const std::string kData(10000, 'x');  // allocates at least one block everywhere

int64_t Blocks(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return static_cast<int64_t>(st.st_blocks) * 512;
}

// Deletes parent/name the way the product does, summing what the callback reports.
struct Outcome {
  Removal removal;
  int64_t reported = 0;
};

Outcome RemoveIn(const std::string& parent, const std::string& name, const ListedFn& listed = nullptr) {
  Outcome run;
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << parent;
  struct stat st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ADD_FAILURE() << "nothing at " << parent << "/" << name;
    close(fd);
    return run;
  }
  run.removal = RemoveEntryAt(
      fd, parent, name, st, [&](int64_t n) { run.reported += n; }, listed);
  close(fd);
  return run;
}

TEST(RemoveTree, DeletesTreeAndCountsAllocatedBytesOfSingleLinkedFiles) {
  TempDir dir;
  std::string outside = WriteFile(dir / "outside/keep", kData);
  std::string shared = WriteFile(dir / "outside/shared", kData);
  int64_t expected = 0;
  for (const char* rel : {"t/a", "t/sub/b", "t/sub/deeper/c", "t/.hidden"}) {
    expected += Blocks(WriteFile(dir / rel, kData));
  }
  MakeDirs(dir / "t/empty");
  // Not counted: a second name of an outside file, and a link to an outside folder
  // (removed as a link, its target untouched).
  ASSERT_EQ(link(shared.c_str(), (dir / "t/sub/hard").c_str()), 0);
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/sub/to-outside").c_str()), 0);
  expected += Blocks(dir / "t/sub/to-outside");

  Outcome run = RemoveIn(dir.path(), "t");
  EXPECT_TRUE(run.removal.status.ok()) << run.removal.status.message();
  EXPECT_EQ(run.removal.freed, expected);
  EXPECT_EQ(run.reported, expected);
  EXPECT_FALSE(Exists(dir / "t"));
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(Exists(shared));
}

TEST(RemoveTree, FilesWithTwoLinksFreeNothing) {
  TempDir dir;
  for (const char* name : {"a", "b"}) {
    std::string f = WriteFile(dir / ("t/" + std::string(name)), kData);
    ASSERT_EQ(link(f.c_str(), (dir / ("other-" + std::string(name))).c_str()), 0);
  }
  Outcome run = RemoveIn(dir.path(), "t");
  EXPECT_TRUE(run.removal.status.ok());
  EXPECT_EQ(run.removal.freed, 0);
  EXPECT_FALSE(Exists(dir / "t"));
}

TEST(RemoveTree, LoneFileAndLinkAreRemovedThemselves) {
  TempDir dir;
  int64_t bytes = Blocks(WriteFile(dir / "f", kData));
  Outcome run = RemoveIn(dir.path(), "f");
  EXPECT_TRUE(run.removal.status.ok());
  EXPECT_EQ(run.removal.freed, bytes);
  EXPECT_EQ(run.reported, bytes);
  EXPECT_FALSE(Exists(dir / "f"));

  std::string target = WriteFile(dir / "target/keep", kData);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(RemoveIn(dir.path(), "link").removal.status.ok());
  EXPECT_FALSE(Exists(dir / "link"));
  EXPECT_TRUE(Exists(target));
}

// A folder swapped for a link to an outside folder while the deletion runs: whether the
// swap happens before the folder is reached or after it was entered, nothing outside is
// touched.
TEST(RemoveTree, SwapForLinkDuringDeletionNeverReachesOutside) {
  struct Case {
    const char* swap_when_listed;  // relative to the tree
    bool whole_tree_goes;
  };
  for (const Case& c : {Case{"t", true}, Case{"t/sub", false}}) {
    SCOPED_TRACE(c.swap_when_listed);
    TempDir dir;
    std::string secret = WriteFile(dir / "outside/secret", kData);
    std::string nested = WriteFile(dir / "outside/inner/more", kData);
    WriteFile(dir / "t/sub/f1", kData);
    WriteFile(dir / "t/sub/inner/more", kData);
    WriteFile(dir / "t/other", kData);
    std::string trigger = dir / c.swap_when_listed;
    bool swapped = false;
    Outcome run = RemoveIn(dir.path(), "t", [&](const std::string& listed) {
      if (listed != trigger || swapped) return;
      swapped = true;
      ASSERT_EQ(rename((dir / "t/sub").c_str(), (dir / "moved-sub").c_str()), 0);
      ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/sub").c_str()), 0);
    });

    EXPECT_TRUE(swapped);
    EXPECT_TRUE(Exists(secret));
    EXPECT_TRUE(Exists(nested));
    EXPECT_EQ(Exists(dir / "t"), !c.whole_tree_goes);
    EXPECT_EQ(run.removal.status.ok(), c.whole_tree_goes) << run.removal.status.message();
    EXPECT_EQ(run.reported, run.removal.freed);
  }
}

// Builds a chain of depth folders below root without ever using a long path.
void MakeChain(const std::string& root, int depth) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int f = openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(write(f, kData.data(), kData.size()), static_cast<ssize_t>(kData.size()));
  close(f);
  close(fd);
}

TEST(RemoveTree, DeepChainOnSmallStackWithFewDescriptors) {
  // Deep folder chains are slow to take apart on some disk file systems; a memory one
  // keeps the test quick where there is one.
  std::optional<nuvra::testing::ScopedEnv> tmp;
  if (access("/dev/shm", W_OK) == 0) tmp.emplace("TMPDIR", "/dev/shm");
  TempDir dir;
  MakeDirs(dir / "chain");
  MakeChain(dir / "chain", 10000);
  // Far fewer descriptors than levels, and a small thread stack.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Arg {
    std::string dir;
    Outcome run;
  } arg{dir.path(), {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* a = static_cast<Arg*>(p);
                  a->run = RemoveIn(a->dir, "chain");
                  return nullptr;
                },
                &arg),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(arg.run.removal.status.ok()) << arg.run.removal.status.message();
  EXPECT_GT(arg.run.removal.freed, 0);
  EXPECT_FALSE(Exists(dir / "chain"));
}

// Permission repairs need an ordinary user: root ignores permission bits. Runs body in a
// child that has become nobody when the tests run as root; the child's exit code is the
// result (0 ok).
int AsOrdinaryUser(const std::function<int()>& body) {
  if (getuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(RemoveTree, RepairsPermissionsOncePerFolder) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  // p (read-only) holds x (read-only, with files) which holds locked (no access at all).
  WriteFile(dir / "p/x/a", kData);
  WriteFile(dir / "p/x/b", kData);
  WriteFile(dir / "p/x/locked/c", kData);
  if (getuid() == 0) {
    for (const char* rel : {"p", "p/x", "p/x/a", "p/x/b", "p/x/locked", "p/x/locked/c"}) {
      ASSERT_EQ(lchown((dir / rel).c_str(), 65534, 65534), 0);
    }
  }
  chmod((dir / "p/x/locked").c_str(), 0);
  chmod((dir / "p/x").c_str(), 0500);
  chmod((dir / "p").c_str(), 0500);
  std::string parent = dir / "p";
  int code = AsOrdinaryUser([&] {
    Outcome run = RemoveIn(parent, "x");
    if (!run.removal.status.ok()) {
      std::fprintf(stderr, "%s\n", run.removal.status.message().c_str());
      return 1;
    }
    return run.removal.freed == run.reported && run.reported > 0 ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(Exists(dir / "p/x"));
}

TEST(RemoveTree, PermissionFailureIsReportedWithItsErrno) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make a folder that stays locked";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  // Owned by root: nobody can neither repair its mode nor unlink in it.
  WriteFile(dir / "p/x/a", kData);
  chmod((dir / "p/x").c_str(), 0555);
  ASSERT_EQ(lchown((dir / "p").c_str(), 65534, 65534), 0);
  std::string parent = dir / "p";
  int code = AsOrdinaryUser([&] {
    Outcome run = RemoveIn(parent, "x");
    const Status& s = run.removal.status;
    if (s.err() != EACCES && s.err() != EPERM) return 1;
    if (s.message() != "remove " + parent + "/x/a: permission denied") {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Exists(dir / "p/x/a"));
}

TEST(RemoveTree, AnotherVolumeInsideIsLeftAlone) {
  TempDir dir;
  WriteFile(dir / "t/a", kData);
  WriteFile(dir / "t/z/b", kData);
  MakeDirs(dir / "t/mnt");
  if (mount("tmpfs", (dir / "t/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  WriteFile(dir / "t/mnt/on-other", kData);
  Outcome run = RemoveIn(dir.path(), "t");
  std::string mounted = dir / "t/mnt";
  bool kept = Exists(dir / "t/mnt/on-other");
  umount(mounted.c_str());
  EXPECT_EQ(run.removal.status.message(), mounted + " is another volume — left alone");
  EXPECT_TRUE(kept);
  EXPECT_FALSE(Exists(dir / "t/a"));
  EXPECT_FALSE(Exists(dir / "t/z"));
  EXPECT_TRUE(Exists(dir / "t"));
  EXPECT_EQ(run.reported, run.removal.freed);
  EXPECT_GT(run.removal.freed, 0);
}

// A bind mount shares the device of the tree around it: it is told apart by its mount.
TEST(RemoveTree, BindMountInsideIsLeftAlone) {
  TempDir outside;
  WriteFile(outside / "precious", kData);
  TempDir dir;
  WriteFile(dir / "t/node_modules/a.js", kData);
  MakeDirs(dir / "t/node_modules/pkg");
  MakeDirs(dir / "u");
  const std::string mnt = dir / "t/node_modules/pkg";
  nuvra::testing::NsRun run = nuvra::testing::InMountNamespace([&] {
    if (mount(outside.path().c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr) != 0) return 99;
    if (mount(outside.path().c_str(), (dir / "u").c_str(), nullptr, MS_BIND, nullptr) != 0) return 99;
    Outcome inside = RemoveIn(dir.path(), "t");
    if (inside.removal.status.message() != mnt + " is another volume — left alone") return 1;
    if (Exists(dir / "t/node_modules/a.js")) return 2;
    if (!Exists(mnt + "/precious")) return 3;
    // The bind mount itself, cleaned as a whole, is not entered either.
    Outcome whole = RemoveIn(dir.path(), "u");
    if (whole.removal.status.ok() || !Exists(dir / "u/precious")) return 4;
    return 0;
  });
  if (!run.started) GTEST_SKIP() << run.why;
  if (run.code == 99) GTEST_SKIP() << "cannot bind-mount here";
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(Exists(outside / "precious"));
}

}  // namespace
}  // namespace nuvra
