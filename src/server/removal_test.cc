/*
 * Runs the removal functions on real files in temporary folders and checks both the returned
 * status and what is left on disk. Home and time are passed in where possible, which makes the
 * Trash names predictable. The log test has to set HOME instead, because logCleanup finds its
 * folder through the configuration. Together the tests cover name collisions, links, a second
 * volume, the home rule, freed bytes, failure texts and the log format.
 */
#include "server/removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using ::testing::MatchesRegex;

TEST(TrashAbs, NamesItemWithMillisecondsAndNumbersCollisions) {
  TempDir home;
  MakeDirs(home / ".Trash");
  const int64_t t = 1700000000123;
  // The same path is trashed three times at the same millisecond. Each file holds its expected
  // Trash name as content, so reading it back shows that no earlier item was overwritten.
  for (const char* want : {"report.pdf.nuvra-1700000000123", "report.pdf.nuvra-1700000000123-1",
                           "report.pdf.nuvra-1700000000123-2"}) {
    std::string file = WriteFile(home / "Documents/report.pdf", want);
    ASSERT_TRUE(trashAbs(file, home.path(), t).ok());
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ReadFile(home / (".Trash/" + std::string(want))), want);
  }
}

TEST(TrashAbs, MakesMissingTrashAndMovesFoldersAndLinksWhole) {
  TempDir home;
  WriteFile(home / "proj/node_modules/a/index.js", "x");
  std::string target = WriteFile(home / "elsewhere/keep", "x");
  symlink(target.c_str(), (home / "link").c_str());
  ASSERT_TRUE(trashAbs(home / "proj/node_modules", home.path(), 5).ok());
  ASSERT_TRUE(trashAbs(home / "link", home.path(), 5).ok());
  struct stat st;
  ASSERT_EQ(stat((home / ".Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Exists(home / ".Trash/node_modules.nuvra-5/a/index.js"));
  // lstat looks at the moved link itself; stat would follow it to the file in elsewhere.
  EXPECT_EQ(lstat((home / ".Trash/link.nuvra-5").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Exists(target));
}

TEST(TrashAbs, AnotherVolumeFailsAndStaysInPlace) {
  TempDir home;
  std::optional<ScopedEnv> tmp;
  // Points TMPDIR at /dev/shm just while the second folder is made, to get one on another device.
  // Where both folders share a device, rename would succeed, so the test is skipped.
  tmp.emplace("TMPDIR", "/dev/shm");
  TempDir other;
  tmp.reset();
  struct stat a, b;
  if (stat(home.path().c_str(), &a) != 0 || stat(other.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume to try";
  }
  std::string file = WriteFile(other / "big.iso", "x");
  Status s = trashAbs(file, home.path(), 7);
  EXPECT_EQ(s.err(), EXDEV);
  EXPECT_EQ(s.message(), "rename " + file + " " + home.path() + "/.Trash/big.iso.nuvra-7: invalid cross-device link");
  EXPECT_EQ(explain(s), "it lives on another volume, so it cannot be moved to this Mac's Trash");
  EXPECT_TRUE(Exists(file));
}

TEST(RemoveTree, HomeRuleAndVanishedPaths) {
  TempDir root;
  std::string home = root / "home";
  std::string outside = WriteFile(root / "outside/keep", "x");
  MakeDirs(home);
  symlink((root / "outside").c_str(), (home + "/to-outside").c_str());

  Removal refused = removeTree(root / "outside", home, nullptr);
  EXPECT_EQ(refused.status.message(), "refusing to touch anything outside " + home);
  // The text of this path lies below home, but the link leads out of it, so a check of the text
  // alone would not do.
  refused = removeTree(home + "/to-outside/keep", home, nullptr);
  EXPECT_EQ(refused.status.message(), "refusing to touch anything outside " + home);
  refused = removeTree(home, home, nullptr);
  EXPECT_FALSE(refused.status.ok());

  Removal gone = removeTree(home + "/never-was", home, nullptr);
  EXPECT_TRUE(gone.status.ok());
  EXPECT_EQ(gone.freed, 0);
  // Here even the parent folder is missing. removeTree takes ENOENT from opening it as nothing
  // left to remove.
  gone = removeTree(home + "/no/parent/either", home, nullptr);
  EXPECT_TRUE(gone.status.ok());

  // The link's own parent is home, so removing it is allowed, and the file behind it must survive.
  Removal link = removeTree(home + "/to-outside", home, nullptr);
  EXPECT_TRUE(link.status.ok());
  EXPECT_FALSE(Exists(home + "/to-outside"));
  EXPECT_TRUE(Exists(outside));
}

TEST(RemoveTree, DeletesInsideHomeAndReportsAsItGoes) {
  TempDir home;
  WriteFile(home / "proj/dist/a.js", std::string(9000, 'a'));
  WriteFile(home / "proj/dist/deep/b.js", std::string(9000, 'b'));
  int64_t reported = 0;
  int calls = 0;
  // The callback receives increments, not running totals, so their sum must equal r.freed. The
  // exact number depends on how the file system allocates blocks, hence the check for more than 0.
  Removal r = removeTree(home / "proj/dist", home.path(), [&](int64_t n) {
    reported += n;
    ++calls;
  });
  EXPECT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_GT(r.freed, 0);
  EXPECT_EQ(reported, r.freed);
  // The two folders are dist and dist/deep, with one file in each.
  EXPECT_EQ(calls, 2);  // once per folder
  EXPECT_FALSE(Exists(home / "proj/dist"));
  EXPECT_TRUE(Exists(home / "proj"));
}

TEST(Explain, Table) {
  struct Case {
    int err;
    std::string want;
  };
  const std::string text = "remove /u/x: some reason";
  // ENOTEMPTY and 0 have no sentence of their own and must come back as the bare text.
  const Case cases[] = {
      {EACCES, "macOS would not allow it (" + text + ") — the item is protected, or NUVRA needs Full Disk Access"},
      {EPERM, "macOS would not allow it (" + text + ") — the item is protected, or NUVRA needs Full Disk Access"},
      {EXDEV, "it lives on another volume, so it cannot be moved to this Mac's Trash"},
      {EBUSY, "it is in use right now (" + text + ")"},
      {ENOTEMPTY, text},
      {0, text},
  };
  for (const Case& c : cases) EXPECT_EQ(explain(Status::Error(text, c.err)), c.want) << c.err;
}

TEST(LogCleanup, AppendsOneEscapedLinePerRemovalWithoutMakingTheFolder) {
  TempDir home;
  // Must be set before the first logCleanup call, so that the log goes to the temporary home.
  ScopedEnv env("HOME", home.path());
  const std::string dir = home / "Library/Application Support/NUVRA";
  logCleanup("rm", home / "x", "caches", 10);
  EXPECT_FALSE(Exists(dir));

  MakeDirs(dir);
  logCleanup("trash", home / "a<b>&c", "nodeModules", 4096);
  logCleanup("tool", "/opt/homebrew/bin/brew cleanup --prune=30", "tool", 0);
  // The byte 0xff is not valid UTF-8; the log must hold the replacement character instead, the
  // bytes ef bf bd.
  logCleanup("rm", home / "bad\xff", "catalog", 1);
  std::string log = ReadFile(dir + "/cleanup.log");
  const std::string at = R"re(\{"at":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})",)re";
  EXPECT_THAT(log, MatchesRegex(at + R"("freed":4096,"kind":"nodeModules","mode":"trash","path":")" + home.path() +
                                R"(/a\\u003cb\\u003e\\u0026c"\}
)" + at + R"("freed":0,"kind":"tool","mode":"tool","path":"/opt/homebrew/bin/brew cleanup --prune=30"\}
)" + at + R"("freed":1,"kind":"catalog","mode":"rm","path":")" + home.path() + "/bad\xef\xbf\xbd\"\\}\n"));
  struct stat st;
  ASSERT_EQ(stat((dir + "/cleanup.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace nuvra
