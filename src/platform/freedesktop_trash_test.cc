/*
 * Exercises moving entries into a freedesktop trash, emptying one, and finding the trashes and
 * mounts of a user. Each test builds real folders, links and permission bits in temporary
 * directories, opens a TrashPlace on them and then checks the names, info files and messages left
 * on disk. Mount lookups read a table written by the test, so results do not depend on what the
 * machine has mounted. Cases that need root or a desktop trash skip themselves elsewhere.
 */
#include "platform/freedesktop_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/beneath.h"
#include "platform/trash_dirs.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::TempHome;
using nuvra::testing::WriteFile;
using ::testing::MatchesRegex;

// Moves dir/name of an ordinary folder into place.
Status Move(const std::string& dir, const std::string& name, const TrashPlace& place, std::time_t when = 0,
            const TrashSizer& sizer = nullptr) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The original place is built as an absolute path from dir, so for a volume trash dir has to lie
  // below the place's top for Path= to come out relative.
  Status s = MoveIntoTrash(fd, name, dir + "/" + name, place, when, sizer);
  close(fd);
  return s;
}

TEST(TrashEntryName, Table) {
  // The suffix .trashinfo takes 10 bytes, which leaves 245 of the 255 for the entry name. With
  // .txt kept, 241 bytes of stem remain; with .2.txt, 239. The 300 bytes of accents are cut to
  // 244, because byte 245 would be the first half of a character.
  const std::string longStem(300, 'a');
  // "é" is two bytes: a cut at an odd place would split one.
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "\xC3\xA9";
    return s;
  }();
  struct Case {
    std::string name;
    int n;
    std::string want;
  } cases[] = {
      {"a.txt", 0, "a.txt"},
      {"a.txt", 1, "a.2.txt"},
      {"a.txt", 2, "a.3.txt"},
      {"archive.tar.gz", 1, "archive.tar.2.gz"},
      {"noext", 1, "noext.2"},
      {".bashrc", 1, ".bashrc.2"},  // a leading dot is no extension
      {"x.averyveryverylongextension", 1, "x.averyveryverylongextension.2"},
      {longStem + ".txt", 0, std::string(241, 'a') + ".txt"},
      {longStem + ".txt", 1, std::string(239, 'a') + ".2.txt"},
      {accents, 0, accents.substr(0, 244)},
  };
  for (const Case& c : cases) {
    std::string got = TrashEntryName(c.name, c.n);
    EXPECT_EQ(got, c.want) << c.name.substr(0, 40) << " " << c.n;
    // Checked for every row, since it is the info file's name, longer than the entry's own, that
    // meets the 255-byte limit first.
    EXPECT_LE(got.size() + std::string(".trashinfo").size(), 255u);
  }
}

TEST(TrashInfo, EncodesThePathAndWritesLocalTime) {
  ScopedEnv tz("TZ", "UTC");
  // A changed TZ is only sure to reach the local time conversion after tzset; without it the
  // expected date could be off by the machine's own zone.
  tzset();
  // The percent sign itself must be encoded or decoding would be ambiguous, and the line feed
  // because it would end the Path= line early. Slashes stay as they are.
  EXPECT_EQ(TrashPathEncode("/home/u/a b%c/\xC3\xA9\n#?"), "/home/u/a%20b%25c/%C3%A9%0A%23%3F");
  EXPECT_EQ(TrashInfoText("/home/u/a b", 1700000000),
            "[Trash Info]\nPath=/home/u/a%20b\nDeletionDate=2023-11-14T22:13:20\n");
}

TEST(HomeTrash, ClaimsTheInfoFirstAndNeverOverwrites) {
  TempDir tmp;
  const std::string data = tmp / "data/share";  // missing: made 0700 with its parents
  Result<TrashPlace> place = OpenHomeTrash(data);
  ASSERT_TRUE(place.ok()) << place.status().message();
  struct stat st;
  ASSERT_EQ(stat((data + "/Trash/files").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  WriteFile(tmp / "one/a.txt", "first");
  WriteFile(tmp / "two/a.txt", "second");
  // A file without its info file holds "a.3.txt": the claim of that name is given back.
  WriteFile(data + "/Trash/files/a.3.txt", "orphan");
  WriteFile(tmp / "three/a.txt", "third");
  // All three entries are called a.txt. The first takes that name, the second finds its info file
  // claimed and becomes a.2.txt. The third can claim a.3.txt, but the rename refuses to replace
  // the orphan, so it goes on to a.4.txt.
  ASSERT_TRUE(Move(tmp / "one", "a.txt", *place).ok());
  ASSERT_TRUE(Move(tmp / "two", "a.txt", *place).ok());
  ASSERT_TRUE(Move(tmp / "three", "a.txt", *place).ok());
  EXPECT_EQ(ReadFile(data + "/Trash/files/a.txt"), "first");
  EXPECT_EQ(ReadFile(data + "/Trash/files/a.2.txt"), "second");
  EXPECT_EQ(ReadFile(data + "/Trash/files/a.3.txt"), "orphan");
  EXPECT_FALSE(Exists(data + "/Trash/info/a.3.txt.trashinfo"));
  EXPECT_EQ(ReadFile(data + "/Trash/files/a.4.txt"), "third");
  // The pattern has to match the whole text, and the temporary path goes into it unencoded, so
  // this relies on that path holding no byte that TrashPathEncode would change. The date is left
  // open except for its 19 characters, as the local zone is not fixed here.
  EXPECT_THAT(ReadFile(data + "/Trash/info/a.2.txt.trashinfo"),
              MatchesRegex("\\[Trash Info\\]\nPath=" + tmp.path() + "/two/a.txt\nDeletionDate=[0-9T:-]{19}\n"));

  // A move that fails leaves no claimed info file behind.
  Status gone = Move(tmp / "one", "missing", *place);
  EXPECT_THAT(gone.message(), MatchesRegex("rename .*/one/missing .*/Trash/files/missing: no such file or directory"));
  EXPECT_FALSE(Exists(data + "/Trash/info/missing.trashinfo"));
}

TEST(HomeTrash, AFolderGetsItsDirectorysizesLine) {
  TempDir tmp;
  WriteFile(tmp / "src/proj/a.js", "x");
  Result<TrashPlace> place = OpenHomeTrash(tmp / "share");
  ASSERT_TRUE(place.ok());
  WriteFile(tmp / "share/Trash/directorysizes", "4096 1 old");  // kept, even without its line feed
  // A fixed size makes the expected line predictable without measuring real disk blocks, which
  // differ between file systems.
  auto sizer = [](int, const std::string&) -> int64_t { return 12288; };
  ASSERT_TRUE(Move(tmp / "src", "proj", *place, 0, sizer).ok());
  struct stat info;
  // The line records the info file's mtime, not the deletion time passed to the move, so the
  // expected number is read back from disk.
  ASSERT_EQ(stat((tmp / "share/Trash/info/proj.trashinfo").c_str(), &info), 0);
  EXPECT_EQ(ReadFile(tmp / "share/Trash/directorysizes"),
            "4096 1 old\n12288 " + std::to_string(info.st_mtime) + " proj\n");
  EXPECT_TRUE(Exists(tmp / "share/Trash/files/proj/a.js"));
}

TEST(HomeTrash, ATrashThatIsALinkIsRefused) {
  TempDir tmp;
  MakeDirs(tmp / "elsewhere");
  MakeDirs(tmp / "share");
  // The link leads to an existing folder made by the same user, so being a link is the only ground
  // for refusal.
  ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "share/Trash").c_str()), 0);
  Result<TrashPlace> place = OpenHomeTrash(tmp / "share");
  ASSERT_FALSE(place.ok());
  // The slash operator appends the whole literal to the temporary path, so the message text is
  // part of the same string.
  EXPECT_EQ(place.status().message(), tmp / "share/Trash is not a folder (a link or a file)");
  // Proves that the refusal came before anything was created through the link.
  EXPECT_FALSE(Exists(tmp / "elsewhere/files"));
  EXPECT_FALSE(OpenHomeTrash("relative/share").ok());
}

TEST(VolumeTrash, PicksTheSharedStickyFolderOrTheUsersOwn) {
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    std::string want;  // the trash folder below the top, "" when refused
  } cases[] = {
      {"sticky .Trash",
       [](const std::string& top) { MakeDirs(top + "/.Trash"), chmod((top + "/.Trash").c_str(), 01777); },
       ".Trash/" + uid},
      {"no .Trash", [](const std::string&) {}, ".Trash-" + uid},
      {".Trash not sticky",
       [](const std::string& top) { MakeDirs(top + "/.Trash"), chmod((top + "/.Trash").c_str(), 0777); },
       ".Trash-" + uid},
      {".Trash a link to a sticky folder",
       [](const std::string& top) {
         // The target has the sticky bit, so a check that followed the link would accept it. Only
         // looking at .Trash itself leads to the fallback.
         MakeDirs(top + "/sticky");
         chmod((top + "/sticky").c_str(), 01777);
         symlink((top + "/sticky").c_str(), (top + "/.Trash").c_str());
       },
       ".Trash-" + uid},
      {".Trash-uid a link",
       [&uid](const std::string& top) {
         // There is no .Trash here, so .Trash-uid is the last form left and its rejection refuses
         // the whole volume.
         MakeDirs(top + "/mine");
         symlink((top + "/mine").c_str(), (top + "/.Trash-" + uid).c_str());
       },
       ""},
      {".Trash-uid a file", [&uid](const std::string& top) { WriteFile(top + "/.Trash-" + uid, "x"); }, ""},
  };
  for (const Case& c : cases) {
    TempDir top;
    c.prepare(top.path());
    WriteFile(top / "dir/big.iso", "x");
    int fd = open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Result<TrashPlace> place = OpenVolumeTrash(fd, top.path(), geteuid());
    // Closed before the move below, so the place has to work through descriptors of its own.
    close(fd);
    if (c.want.empty()) {
      ASSERT_FALSE(place.ok()) << c.what;
      EXPECT_THAT(place.status().message(), MatchesRegex("the volume .* has no Trash folder that may be used .*"));
      continue;
    }
    ASSERT_TRUE(place.ok()) << c.what << ": " << place.status().message();
    EXPECT_EQ(place->path, top / c.want) << c.what;
    struct stat st;
    // lstat reports the folder itself rather than a link's target, and the 07777 mask also shows
    // that no sticky or set-id bit was added.
    ASSERT_EQ(lstat((top / c.want).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    ASSERT_TRUE(Move(top / "dir", "big.iso", *place).ok()) << c.what;
    EXPECT_TRUE(Exists(top / (c.want + "/files/big.iso"))) << c.what;
    // Relative to the top: the volume may be mounted elsewhere next time.
    EXPECT_THAT(ReadFile(top / (c.want + "/info/big.iso.trashinfo")),
                MatchesRegex("(.|\n)*\nPath=dir/big.iso\n(.|\n)*"))
        << c.what;
  }
}

TEST(VolumeTrash, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  TempDir top;
  MakeDirs(top / ".Trash-4242");
  // The name carries the requested uid 4242 while the owner is 4243, so the refusal can only come
  // from the ownership check, not from the name.
  ASSERT_EQ(chown((top / ".Trash-4242").c_str(), 4243, 4243), 0);
  int fd = open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Result<TrashPlace> place = OpenVolumeTrash(fd, top.path(), 4242);
  close(fd);
  ASSERT_FALSE(place.ok());
  EXPECT_EQ(place.status().message(), "the volume " + top.path() + " has no Trash folder that may be used (" +
                                          top.path() + "/.Trash-4242 is not a folder of yours)");
}

TEST(EmptyTrashFolder, RemovesFilesThenInfoAndNeverFollowsLinks) {
  TempDir tmp;
  std::string precious = WriteFile(tmp / "outside/precious", "keep");
  const std::string trash = tmp / "share/Trash";
  WriteFile(trash + "/files/a.txt", "x");
  WriteFile(trash + "/info/a.txt.trashinfo", "[Trash Info]\n");
  WriteFile(trash + "/files/proj/deep/b", "x");
  WriteFile(trash + "/info/proj.trashinfo", "[Trash Info]\n");
  // The link must be removed as an entry of its own; descending through it would delete the
  // precious file.
  ASSERT_EQ(symlink((tmp / "outside").c_str(), (trash + "/files/link").c_str()), 0);
  WriteFile(trash + "/info/link.trashinfo", "[Trash Info]\n");
  WriteFile(trash + "/files/orphan", "x");                      // no info file
  WriteFile(trash + "/info/gone.trashinfo", "[Trash Info]\n");  // no file
  WriteFile(trash + "/directorysizes", "1 2 proj\n");
  ASSERT_TRUE(EmptyTrashFolder(trash).ok());
  EXPECT_TRUE(std::filesystem::is_empty(trash + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(trash + "/info"));
  EXPECT_FALSE(Exists(trash + "/directorysizes"));
  EXPECT_EQ(ReadFile(precious), "keep");
  EXPECT_TRUE(EmptyTrashFolder(tmp / "missing/Trash").ok());

  // A trash folder that is a link is not emptied.
  WriteFile(tmp / "outside/files/x", "keep");
  // The target now has a files folder with an entry, so it would pass for a trash if the link were
  // followed, and x would be lost.
  ASSERT_EQ(symlink((tmp / "outside").c_str(), (tmp / "Trash").c_str()), 0);
  EXPECT_FALSE(EmptyTrashFolder(tmp / "Trash").ok());
  EXPECT_TRUE(Exists(tmp / "outside/files/x"));
}

TEST(MountTable, ReadsMountPointsAndSkipsPseudoFileSystems) {
  if (!UsesDesktopTrash()) GTEST_SKIP() << "no mount table here";
  // The rows vary in their optional fields before the lone dash: one, two or none. The octal
  // escape 040 stands for a space in the mount point. The proc and cgroup2 rows and the malformed
  // last one must drop out, leaving two of five.
  const std::string table =
      "22 1 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
      "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "41 29 8:17 / /media/u/My\\040Disk rw,nosuid shared:30 master:1 - vfat /dev/sdb1 rw\n"
      "45 29 0:40 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "garbage\n";
  std::vector<MountPoint> got = ParseMountTable(table);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 29u);
  EXPECT_EQ(got[0].path, "/");
  EXPECT_EQ(got[1].id, 41u);
  EXPECT_EQ(got[1].path, "/media/u/My Disk");
}

TEST(UserTrashDirs, HomeTrashFirstThenTheVolumesOfTheUser) {
  if (!UsesDesktopTrash()) GTEST_SKIP() << "this system has no desktop trash";
  TempHome home;
  TempDir vol;
  TempDir other;
  const std::string uid = std::to_string(geteuid());
  MakeDirs(vol / (".Trash-" + uid));
  MakeDirs(other / ".Trash");  // not sticky: its per-user folder is not the user's trash
  MakeDirs(other / (".Trash/" + uid));
  std::string table = WriteFile(home / "mountinfo", "1 0 8:1 / " + vol.path() + " rw - ext4 /dev/x rw\n2 0 8:2 / " +
                                                        other.path() + " rw - ext4 /dev/y rw\n");
  // Order matters: the home trash comes first. The second volume is missing although its per-user
  // folder exists, because .Trash lacks the sticky bit.
  EXPECT_THAT(UserTrashDirs(home.path(), table),
              ::testing::ElementsAre(home / ".local/share/Trash", vol / (".Trash-" + uid)));
  // An unreadable mount table costs only the volumes; the home trash is still listed.
  EXPECT_THAT(UserTrashDirs(home.path(), home / "missing"), ::testing::ElementsAre(home / ".local/share/Trash"));
  ScopedEnv data("XDG_DATA_HOME", "/elsewhere/data");
  EXPECT_EQ(UserTrashDirs(home.path(), table).front(), "/elsewhere/data/Trash");
  // XDG_DATA_HOME is still set here, yet an empty home gives no folders at all, not even the
  // volume's.
  EXPECT_THAT(UserTrashDirs("", table), ::testing::IsEmpty());
}

// The volume of a folder is found by its mount id in the table given, not in the process's own.
TEST(VolumeTopOf, NamesTheMountOfTheFolderInTheTableGiven) {
  if (!UsesDesktopTrash()) GTEST_SKIP() << "this system has no desktop trash";
  TempDir d;
  int fd = open(d.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const uint64_t id = MountId(fd);
  ASSERT_NE(id, 0u);
  // The row with the neighbouring id comes first, so taking the first row would give the wrong
  // answer. Neither mount point is where the folder really lies, so the expected path can only
  // come from matching the id in this table.
  std::string table =
      WriteFile(d / "mountinfo", std::to_string(id + 1) + " 1 8:1 / /other rw - ext4 /dev/y rw\n" + std::to_string(id) +
                                     " 1 8:2 / /media/u/Big\\040Disk rw - ext4 /dev/x rw\n");
  EXPECT_EQ(VolumeTopOf(fd, table), "/media/u/Big Disk");
  EXPECT_EQ(VolumeTopOf(fd, d / "missing"), "");
  close(fd);
}

}  // namespace
}  // namespace nuvra
