/*
 * Runs trashing, deleting, explaining and logging against real temporary folders and checks both
 * the returned Status and what is left on disk. The ~/.Trash form is reached through DotTrashAbs
 * and dotTrashAt, the desktop form through trashAbs on systems that use it. Times are passed in as
 * fixed numbers, so Trash names can be predicted exactly. Tests that need a second volume, name
 * exchange, a mount namespace or an installed tool skip themselves where it is lacking.
 */
#include "clean/removal.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "config/config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/places.h"
#include "platform/process.h"
#include "platform/trash_dirs.h"
#include "tests/testing/fixtures.h"
#include "tests/testing/mount_ns.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::kNoMounts;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::TempHome;
using nuvra::testing::WriteFile;
using ::testing::MatchesRegex;

// trashAbs in the ~/.Trash form, which macOS uses.
Status DotTrashAbs(const std::string& path, const std::string& home, int64_t nowMs) {
  // Calls dotTrashAt directly, past the platform choice in trashAt, so this form is tested on
  // Linux too. A refusal from openTarget comes back unchanged.
  Result<Target> t = openTarget(path, home);
  if (!t.ok()) return t.status();
  return dotTrashAt(t->dir, t->name, t->path, home, nowMs);
}

// The same path is written and trashed three times at one fixed millisecond, so the second and
// third rounds must take "-1" and "-2". Each file holds its own expected name, which shows that
// this round's file is the one that landed there.
TEST(TrashAbs, NamesItemWithMillisecondsAndNumbersCollisions) {
  TempDir home;
  MakeDirs(home / ".Trash");
  const int64_t t = 1700000000123;
  for (const char* want :
       {"report.pdf.nuvra-1700000000123", "report.pdf.nuvra-1700000000123-1", "report.pdf.nuvra-1700000000123-2"}) {
    std::string file = WriteFile(home / "Documents/report.pdf", want);
    ASSERT_TRUE(DotTrashAbs(file, home.path(), t).ok());
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ReadFile(home / (".Trash/" + std::string(want))), want);
  }
}

// A folder goes over with its contents, and a link goes over as a link. The lstat matters, as stat
// would follow the moved link and report the file it points to, which must stay where it was.
TEST(TrashAbs, MakesMissingTrashAndMovesFoldersAndLinksWhole) {
  TempDir home;
  WriteFile(home / "proj/node_modules/a/index.js", "x");
  std::string target = WriteFile(home / "elsewhere/keep", "x");
  symlink(target.c_str(), (home / "link").c_str());
  ASSERT_TRUE(DotTrashAbs(home / "proj/node_modules", home.path(), 5).ok());
  ASSERT_TRUE(DotTrashAbs(home / "link", home.path(), 5).ok());
  struct stat st;
  ASSERT_EQ(stat((home / ".Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Exists(home / ".Trash/node_modules.nuvra-5/a/index.js"));
  EXPECT_EQ(lstat((home / ".Trash/link.nuvra-5").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Exists(target));
}

TEST(TrashAbs, AnotherVolumeFailsAndStaysInPlace) {
  TempDir home;
  std::optional<ScopedEnv> tmp;
  // TMPDIR points to /dev/shm only while other is made, so home and other usually land on
  // different file systems. The device numbers below confirm it, or the test skips.
  tmp.emplace("TMPDIR", "/dev/shm");
  TempDir other;
  tmp.reset();
  struct stat a, b;
  if (stat(home.path().c_str(), &a) != 0 || stat(other.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume to try";
  }
  std::string file = WriteFile(other / "big.iso", "x");
  // other lies outside home, so openTarget would refuse the file before any rename. Opening the
  // folder here lets dotTrashAt get as far as the cross-device error.
  int dir = open(other.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  Status s = dotTrashAt(dir, "big.iso", file, home.path(), 7);
  close(dir);
  EXPECT_EQ(s.err(), EXDEV);
  EXPECT_EQ(s.message(), "rename " + file + " " + home.path() + "/.Trash/big.iso.nuvra-7: invalid cross-device link");
  EXPECT_EQ(explain(s), Texts().otherVolume);
  EXPECT_TRUE(Exists(file));
}

// Covers three refusals (a path outside home, a path through a link that leaves home, home itself)
// and two ways of being already gone (the entry missing, its parent missing). Only the refusals
// are errors.
TEST(RemoveTree, HomeRuleAndVanishedPaths) {
  TempDir root;
  std::string home = root / "home";
  std::string outside = WriteFile(root / "outside/keep", "x");
  MakeDirs(home);
  symlink((root / "outside").c_str(), (home + "/to-outside").c_str());

  Removal refused = removeTree(root / "outside", home, nullptr);
  EXPECT_EQ(refused.status.message(), "refusing to touch anything outside " + home);
  refused = removeTree(home + "/to-outside/keep", home, nullptr);
  EXPECT_EQ(refused.status.message(), "refusing to touch anything outside " + home);
  refused = removeTree(home, home, nullptr);
  EXPECT_FALSE(refused.status.ok());

  Removal gone = removeTree(home + "/never-was", home, nullptr);
  EXPECT_TRUE(gone.status.ok());
  EXPECT_EQ(gone.freed, 0);
  gone = removeTree(home + "/no/parent/either", home, nullptr);
  EXPECT_TRUE(gone.status.ok());

  // Here the link is the last element, not a step on the way, so the link itself is deleted and
  // the file behind it stays.
  Removal link = removeTree(home + "/to-outside", home, nullptr);
  EXPECT_TRUE(link.status.ok());
  EXPECT_FALSE(Exists(home + "/to-outside"));
  EXPECT_TRUE(Exists(outside));
}

// dist and dist/deep hold one file each, and the callback is expected once per folder, hence two
// calls whose sum equals freed. The exact size is left open because the space a file takes depends
// on the file system.
TEST(RemoveTree, DeletesInsideHomeAndReportsAsItGoes) {
  TempDir home;
  WriteFile(home / "proj/dist/a.js", std::string(9000, 'a'));
  WriteFile(home / "proj/dist/deep/b.js", std::string(9000, 'b'));
  int64_t reported = 0;
  int calls = 0;
  Removal r = removeTree(home / "proj/dist", home.path(), [&](int64_t n) {
    reported += n;
    ++calls;
  });
  EXPECT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_GT(r.freed, 0);
  EXPECT_EQ(reported, r.freed);
  EXPECT_EQ(calls, 2);  // once per folder
  EXPECT_FALSE(Exists(home / "proj/dist"));
  EXPECT_TRUE(Exists(home / "proj"));
}

// Builds runs of a multi-byte sequence, which the fill constructor of std::string, taking a single
// char, cannot do. Zero or a negative n gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Names of 250 bytes: a cut keeps the extension and never splits a UTF-8 sequence.
TEST(TrashAbs, LongNamesAreShortenedKeepingTheirExtension) {
  TempDir home;
  const std::string stem(246, 'n');
  struct Case {
    std::string name;
    std::string kept;  // how the Trash name must end before ".nuvra-<ms>"
  };
  // With 229 bytes of room, the first name keeps 226 n's plus ".gz" and the second 229 d's. In the
  // third, byte 229 is the second half of the first two-byte character, so the cut steps back to
  // 228 and only a's remain.
  for (const Case& c : {Case{stem + ".tar.gz", ".gz"}, Case{std::string(250, 'd'), "d"},
                        Case{std::string(228, 'a') + Repeat("\xc3\xa9", 11), "a"}}) {
    std::string file = WriteFile(home / ("Downloads/" + c.name), "x");
    ASSERT_TRUE(DotTrashAbs(file, home.path(), 1700000000123).ok()) << c.name.size();
    ASSERT_TRUE(DotTrashAbs(WriteFile(file, "y"), home.path(), 1700000000123).ok());  // numbered twin
    EXPECT_FALSE(Exists(file));
    std::string name = trashName(c.name, 1700000000123);
    // The 2 stands for the "-1" that the twin gets; the numbered name must still fit into 255
    // bytes.
    EXPECT_LE(name.size() + 2, 255u);
    const std::string end = c.kept + ".nuvra-1700000000123";
    EXPECT_EQ(name.substr(name.size() - end.size()), end);
    EXPECT_EQ(ReadFile(home / (".Trash/" + name)), "x");
    EXPECT_EQ(ReadFile(home / (".Trash/" + name + "-1")), "y");
  }
  EXPECT_EQ(trashName("short.txt", 5), "short.txt.nuvra-5");
}

// The link leads to a folder that the same user owns, so an owner check alone would let it pass;
// the refusal has to come from opening .Trash without following links. The file must stay in place
// and nothing may arrive behind the link.
TEST(TrashAbs, RefusesATrashThatIsALinkAndNeverReplaces) {
  TempDir root;
  std::string home = root / "home";
  std::string elsewhere = WriteFile(root / "elsewhere/keep", "k");
  MakeDirs(home);
  ASSERT_EQ(symlink((root / "elsewhere").c_str(), (home + "/.Trash").c_str()), 0);
  std::string file = WriteFile(home + "/junk", "j");
  Status s = DotTrashAbs(file, home, 1);
  EXPECT_EQ(s.message(), home + "/.Trash is not a folder of yours — nothing was moved to it");
  EXPECT_TRUE(Exists(file));
  EXPECT_FALSE(Exists(root / "elsewhere/junk.nuvra-1"));
}

// A folder on the way to the cleaned path is swapped, again and again, with a link to a
// folder outside the home folder while trash and delete run on it: whatever they do, the
// outside folder keeps every file.
TEST(Removal, SwappingAFolderOnTheWayForALinkNeverReachesOutside) {
  TempDir root;
  const std::string home = root / "home";
  const std::string outside = root / "outside";
  MakeDirs(home + "/dev/proj");
  MakeDirs(home + "/.Trash");
  symlink(outside.c_str(), (home + "/dev/swap").c_str());
  const std::string proj = home + "/dev/proj", swap = home + "/dev/swap";
  // RENAME_EXCHANGE swaps both names in one step, so proj exists at every moment, either as the
  // folder or as the link. Two plain renames would leave gaps in which the removal just finds
  // nothing.
  auto exchange = [&] { return renameat2(AT_FDCWD, proj.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0; };
  // The first exchange tests for support and the second restores the starting state.
  if (!exchange() || !exchange()) GTEST_SKIP() << "this file system cannot exchange names";
  int outsideHits = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // Set up with proj a real folder, then swap it back and forth while the removal runs.
    struct stat st;
    // The previous trial may have stopped after an odd number of swaps, with proj as the link.
    // Without this step the junk file below would be written into the outside folder. The ASSERT
    // has to run before the thread starts, since returning with a joinable std::thread ends the
    // program.
    if (lstat(proj.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      ASSERT_TRUE(exchange());
    }
    WriteFile(outside + "/victim/precious", "p");
    WriteFile(proj + "/victim/junk", "j");
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      while (!stop.load()) swaps += exchange() ? 1 : 0;
    });
    while (swaps.load() < 1) std::this_thread::yield();  // the swapping is under way
    // Even trials trash and odd ones delete. The results are ignored because success, refusal and
    // nothing found are all fair outcomes of the race; only the outside file counts. The trial
    // number serves as the time, which keeps the Trash names apart.
    if (trial % 2 == 0) {
      (void)DotTrashAbs(proj + "/victim", home, trial);
    } else {
      (void)removeTree(proj + "/victim", home, nullptr);
    }
    // The swapper is joined before the check, which names the outside folder directly and so does
    // not depend on which way round the names ended up.
    stop = true;
    swapper.join();
    if (!Exists(outside + "/victim/precious")) ++outsideHits;
  }
  EXPECT_EQ(outsideHits, 0);
}

// Shortened as text, "dev/link/../victim.txt" is the harmless dev/victim.txt, while the kernel
// would follow the link first and climb from there, out of home. The path must be refused: neither
// file may go, and the answer must not be the success given for a vanished path.
TEST(RemoveTree, PathsClimbingThroughALinkAreRefusedNotReportedDone) {
  TempDir root;
  const std::string home = root / "home";
  std::string victim = WriteFile(root / "victim.txt", "v");
  MakeDirs(home + "/dev");
  symlink(root.path().c_str(), (home + "/dev/link").c_str());
  WriteFile(home + "/dev/victim.txt", "inside");
  for (const std::string& p : {home + "/dev/link/../victim.txt", home + "/dev/./link/../victim.txt"}) {
    Removal r = removeTree(p, home, nullptr);
    EXPECT_EQ(r.status.message(), "refusing to touch anything outside " + home) << p;
    EXPECT_EQ(DotTrashAbs(p, home, 1).message(), "refusing to touch anything outside " + home) << p;
  }
  EXPECT_TRUE(Exists(victim));
  EXPECT_TRUE(Exists(home + "/dev/victim.txt"));
}

// What the desktop's own tools list from a trash: trash-list (Debian's trash-cli), run with
// the test's data folder, reads back every item with its original place.
TEST(DesktopTrash, ItemsAreListedByTheDesktopToolsWithTheirPlace) {
  if (!UsesDesktopTrash()) GTEST_SKIP() << "this system has no desktop trash";
  TempHome home;
  const std::string data = home / "xdg data";
  ScopedEnv xdg("XDG_DATA_HOME", data);
  // The space and the percent sign have to survive the escaping of the trash's info files, and the
  // data folder has a space of its own. The second file shares the name but not the folder, so it
  // must be stored as "report 1%.2.pdf".
  std::string a = WriteFile(home / "Docs/report 1%.pdf", "a");
  WriteFile(home / "proj/node_modules/pkg/index.js", "x");
  std::string twin = home / "Other/report 1%.pdf";
  ASSERT_TRUE(trashAbs(a, home.path(), 1700000000123, kNoMounts).ok());
  ASSERT_TRUE(trashAbs(WriteFile(twin, "b"), home.path(), 1700000000123, kNoMounts).ok());
  ASSERT_TRUE(trashAbs(home / "proj/node_modules", home.path(), 1700000000123, kNoMounts).ok());
  EXPECT_EQ(ReadFile(data + "/Trash/files/report 1%.pdf"), "a");
  EXPECT_EQ(ReadFile(data + "/Trash/files/report 1%.2.pdf"), "b");
  EXPECT_TRUE(Exists(data + "/Trash/files/node_modules/pkg/index.js"));
  // The whole file must match, so the single line for the folder also shows that the two plain
  // files got no entry.
  EXPECT_THAT(ReadFile(data + "/Trash/directorysizes"), MatchesRegex("[0-9]+ [0-9]+ node_modules\n"));

  Result<std::string> listed =
      runOut(std::chrono::seconds(60), std::vector<std::string>{"XDG_DATA_HOME=" + data}, "trash-list", {});
  // A message starting with "exec " is taken to mean that the tool could not be started, which
  // skips; any other failure fails the test.
  if (!listed.ok() && listed.status().message().starts_with("exec ")) GTEST_SKIP() << "trash-list is not installed";
  ASSERT_TRUE(listed.ok()) << listed.status().message();
  std::vector<std::string> mine;
  std::istringstream lines(*listed);
  for (std::string line; std::getline(lines, line);) {
    // Each line starts with "YYYY-MM-DD HH:MM:SS ", 19 characters and a space, so the path begins
    // at 20. Lines without the test's home are dropped, as the tool may list other trashes too.
    if (line.find(home.path()) != std::string::npos) mine.push_back(line.substr(20));  // after the date
  }
  std::sort(mine.begin(), mine.end());
  EXPECT_THAT(mine, ::testing::ElementsAre(a, twin, home / "proj/node_modules"));
}

TEST(DesktopTrash, AnotherVolumeUsesItsOwnTrashOrIsRefused) {
  if (!UsesDesktopTrash()) GTEST_SKIP() << "this system has no desktop trash";
  TempHome home;
  MakeDirs(home / "vol");
  const std::string vol = home / "vol";
  const std::string uid = std::to_string(geteuid());
  // Each step returns its own number, so run.code names the first one that failed; 99 is kept for
  // a tmpfs that cannot be mounted. The volume sits inside home, which lets openTarget accept its
  // files although the device differs. The real mount table is needed here so that the new mount
  // can be found.
  nuvra::testing::NsRun run = nuvra::testing::InMountNamespace([&] {
    if (mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) return 99;
    std::string file = WriteFile(vol + "/dir/big.iso", "x");
    if (!trashAbs(file, home.path(), 1700000000123, DefaultMountTable()).ok()) return 1;
    if (!Exists(vol + "/.Trash-" + uid + "/files/big.iso")) return 2;
    if (ReadFile(vol + "/.Trash-" + uid + "/info/big.iso.trashinfo").find("\nPath=dir/big.iso\n") ==
        std::string::npos) {
      return 3;
    }
    if (Exists(home / ".local/share/Trash/files/big.iso")) return 4;
    // Where no trash folder may be made, the item stays and the reason is given.
    chmod((vol + "/.Trash-" + uid).c_str(), 0700);
    // The working trash folder is moved aside and a link to it takes its name. It would still be
    // usable through the link, so the refusal comes from the link alone.
    if (rename((vol + "/.Trash-" + uid).c_str(), (vol + "/kept").c_str()) != 0) return 5;
    if (symlink((vol + "/kept").c_str(), (vol + "/.Trash-" + uid).c_str()) != 0) return 6;
    std::string second = WriteFile(vol + "/dir/second.iso", "y");
    Status s = trashAbs(second, home.path(), 1700000000123, DefaultMountTable());
    if (s.ok() || !Exists(second)) return 7;
    // explain must hand the text back unchanged, which holds only while this refusal carries no
    // errno that has a sentence of its own.
    if (explain(s) != second + " was left where it is: the volume " + vol + " has no Trash folder that may be used (" +
                          vol + "/.Trash-" + uid + " is not a folder (a link or a file))") {
      return 8;
    }
    return 0;
  });
  if (!run.started) GTEST_SKIP() << run.why;
  if (run.code == 99) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(run.code, 0);
}

// One text is paired with each errno, so any difference in the result comes from the errno.
// ENOTEMPTY and 0 stand for the default branch, which returns the text alone.
TEST(Explain, Table) {
  struct Case {
    int err;
    std::string want;
  };
  const std::string text = "remove /u/x: some reason";
  const Case cases[] = {
      {EACCES, std::string(Texts().refusedBySystem) + " (" + text + ")" + Texts().refusedHint},
      {EPERM, std::string(Texts().refusedBySystem) + " (" + text + ")" + Texts().refusedHint},
      {EXDEV, Texts().otherVolume},
      {EBUSY, "it is in use right now (" + text + ")"},
      {ENOTEMPTY, text},
      {0, text},
  };
  for (const Case& c : cases) EXPECT_EQ(explain(Status::Error(text, c.err)), c.want) << c.err;
}

TEST(LogCleanup, AppendsOneEscapedLinePerRemovalWithoutMakingTheFolder) {
  TempHome home;
  const std::string dir = config::StateDir();
  // The program's folder does not exist yet, so this call must fail silently and leave it missing.
  // Its entry is also absent from the log matched below.
  logCleanup(CleanMode::kDelete, home / "x", CandidateKind::kCaches, 10);
  EXPECT_FALSE(Exists(dir));

  MakeDirs(dir);
  logCleanup(CleanMode::kTrash, home / "a<b>&c", CandidateKind::kNodeModules, 4096);
  logCleanup(CleanMode::kTool, "/opt/homebrew/bin/brew cleanup --prune=30", CandidateKind::kTool, 0);
  // The byte 0xff is not valid UTF-8; the line must carry the replacement character, bytes ef bf
  // bd, in its place, so the log stays readable as JSON.
  logCleanup(CleanMode::kDelete, home / "bad\xff", CandidateKind::kCatalog, 1);
  std::string log = ReadFile(dir + "/cleanup.log");
  const std::string at =
      R"re(\{"at":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})",)re";
  EXPECT_THAT(log, MatchesRegex(at + R"("freed":4096,"kind":"nodeModules","mode":"trash","path":")" + home.path() +
                                R"(/a\\u003cb\\u003e\\u0026c"\}
)" + at + R"("freed":0,"kind":"tool","mode":"tool","path":"/opt/homebrew/bin/brew cleanup --prune=30"\}
)" + at + R"("freed":1,"kind":"catalog","mode":"rm","path":")" +
                                home.path() + "/bad\xef\xbf\xbd\"\\}\n"));
  struct stat st;
  ASSERT_EQ(stat((dir + "/cleanup.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace nuvra
