/*
 * Checks the settings store against a throwaway home folder: where its paths lie, what the
 * defaults are, how odd files decode, how saving behaves and how typed paths are cleaned. Most
 * tests share a fixture that points HOME at a fresh folder; since the config functions work out
 * their paths on every call, they then read and write inside it. A typical test puts raw text or a
 * saved record in the settings file, calls Load and compares the record. Two tests use the
 * operating system to break a save midway, one with a full tmpfs and one by killing a forked
 * writer.
 */
#include "config/config.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

#include "tests/testing/fixtures.h"
#include "tests/testing/mount_ns.h"

namespace nuvra {
namespace {

using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using Paths = std::vector<std::string>;

// Members are initialised in the order they are declared, and each needs the one before: home is
// built from tmp, and env sets HOME from home. Reordering them would use a string or folder that
// does not exist yet.
class ConfigTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Tests compare this string with Home(), which resolves links, so the temporary path must
  // contain no link itself.
  std::string home = tmp.path() + "/home";
  ScopedEnv env{"HOME", home};

  void SetUp() override { MakeDirs(home); }
  // Writes the text as given instead of going through Save, so that a test can supply malformed or
  // outdated files.
  void writeConfig(const std::string& text) { WriteFile(config::file(), text); }
};

TEST_F(ConfigTest, PathsFollowTheHomeFolder) {
  EXPECT_EQ(config::Home(), home);
  EXPECT_EQ(config::Dirs(), AppDirsFromEnv(home));
  // A match at position 0 is the only one rfind may return here, which makes this a "starts with"
  // check that holds for the folder layout of either platform.
  EXPECT_EQ(config::Dir().rfind(home + "/", 0), 0u) << config::Dir();
  EXPECT_EQ(config::file(), config::Dir() + "/config.json");
}

TEST_F(ConfigTest, DefaultsWithoutDeveloperFolders) {
  WriteFile(home + "/src");  // a file, not a folder: left out
  Config c = config::Load();
  EXPECT_EQ(c.Port, 1313);
  Paths scan{home};
  // The extra roots differ by platform (home/Library on macOS, none on Linux), so the expected
  // list is built from the same function.
  for (const std::string& extra : DefaultExtraRoots(home)) scan.push_back(extra);
  EXPECT_EQ(c.ScanRoots, scan);
  EXPECT_TRUE(c.DevRoots.empty());
  EXPECT_FALSE(c.Welcomed);
  // Two fixed roots replace the platform's own, so the expected text below is the same everywhere.
  // DevRoots is empty with its flag unset and is written as null, while the empty exclude and kept
  // lists are written as [].
  c.ScanRoots = {home, home + "/x"};
  EXPECT_EQ(config::Encode(c), "{\n  \"port\": 1313,\n  \"scanRoots\": [\n    \"" + home + "\",\n    \"" + home +
                                   "/x\"\n  ],\n  \"devRoots\": null,\n  \"welcomed\": false,\n  \"exclude\": [],\n  "
                                   "\"kept\": []\n}");
}

TEST_F(ConfigTest, DeveloperFoldersInTheirFixedOrder) {
  // Created in a different order from the expected one, so the result cannot come from creation
  // order.
  for (const char* d : {"workspace", "code", "Projects", "Developer"}) MakeDirs(home + "/" + d);
  ASSERT_EQ(symlink((home + "/Developer").c_str(), (home + "/repos").c_str()), 0);  // links are followed
  // The link is listed under its own name, not its target's, so one real folder appears twice, as
  // Developer and as repos.
  Paths dev{home + "/Developer", home + "/Projects", home + "/code", home + "/repos", home + "/workspace"};
  EXPECT_EQ(config::DevDirs(), dev);
  Config d = config::Default();
  EXPECT_EQ(d.DevRoots, dev);
  Paths scan{home};
  scan.insert(scan.end(), dev.begin(), dev.end());
  for (const std::string& extra : DefaultExtraRoots(home)) scan.push_back(extra);
  EXPECT_EQ(d.ScanRoots, scan);
}

// One developer folder exists so that the default DevRoots is not empty. Without it, "key ignored,
// default kept" and "list emptied by the file" would look the same.
TEST_F(ConfigTest, LoadFileCases) {
  MakeDirs(home + "/Developer");
  const Config def = config::Default();
  // Each row gives a file and the four fields Load must yield. For example, a port of "5000" (a
  // string) and a welcomed of 1 are both ignored, giving 1313 and false, while the valid scanRoots
  // beside them still becomes /s. A null devRoots empties that list, but a null scanRoots ends up
  // as the default roots.
  struct Case {
    const char* name;
    std::string file;
    int64_t port;
    Paths scan;
    Paths dev;
    bool welcomed;
  } cases[] = {
      {"not json", "{port: 5}", 1313, def.ScanRoots, def.DevRoots, false},
      {"not an object", "[1,2]", 1313, def.ScanRoots, def.DevRoots, false},
      {"trailing garbage", R"({"port": 5000} x)", 1313, def.ScanRoots, def.DevRoots, false},
      {"port 0", R"({"port": 0, "welcomed": true})", 1313, def.ScanRoots, def.DevRoots, true},
      {"no port", R"({"devRoots": ["/d"]})", 1313, def.ScanRoots, {"/d"}, false},
      {"wrong type keeps that key only",
       R"({"port": "5000", "scanRoots": ["/s"], "welcomed": 1})",
       1313,
       {"/s"},
       def.DevRoots,
       false},
      {"float port", R"({"port": 5000.0, "devRoots": []})", 1313, def.ScanRoots, {}, false},
      {"keys without regard to case",
       R"({"PORT": 4000, "ScanRoots": ["/x"], "unknown": {}})",
       4000,
       {"/x"},
       def.DevRoots,
       false},
      {"empty scan roots get the defaults", R"({"scanRoots": [], "devRoots": null})", 1313, def.ScanRoots, {}, false},
      {"null scan roots too", R"({"scanRoots": null})", 1313, def.ScanRoots, def.DevRoots, false},
      {"port out of range is kept", R"({"port": 70000})", 70000, def.ScanRoots, def.DevRoots, false},
      {"a list with a number keeps the default", R"({"devRoots": ["/a", 2]})", 1313, def.ScanRoots, def.DevRoots,
       false},
  };
  for (const auto& c : cases) {
    writeConfig(c.file);
    Config got = config::Load();
    // EXPECT with the case name lets the remaining rows run after a mismatch and tells which row
    // failed.
    EXPECT_EQ(got.Port, c.port) << c.name;
    EXPECT_EQ(got.ScanRoots, c.scan) << c.name;
    EXPECT_EQ(got.DevRoots, c.dev) << c.name;
    EXPECT_EQ(got.Welcomed, c.welcomed) << c.name;
  }
}

// Both files load as an empty vector; the difference survives in devRootsEmptyList, which Encode
// consults to choose between [] and null.
TEST_F(ConfigTest, EmptyListReadAsEmptyIsWrittenBackAsEmpty) {
  writeConfig(R"({"devRoots": []})");
  EXPECT_NE(config::Encode(config::Load()).find("\"devRoots\": []"), std::string::npos);
  writeConfig(R"({"devRoots": null})");
  EXPECT_NE(config::Encode(config::Load()).find("\"devRoots\": null"), std::string::npos);
}

TEST_F(ConfigTest, SaveThenLoadRoundTrips) {
  Config c = config::Default();
  c.Port = 5000;
  c.ScanRoots = {home, "/tmp/<odd> & name"};
  c.Welcomed = true;
  c.Exclude = {"*.iso", "!keep.iso", "/mnt/backup/"};
  c.Kept = {home + "/proj"};
  ASSERT_TRUE(config::Save(c).ok());
  std::string text = ReadFile(config::file());
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\\u003codd\\u003e \\u0026 name"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(config::file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(config::Dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, AppDirMode());
  // Equality covers the two empty-list flags as well. DevRoots is empty here, is written as null
  // and so must load with its flag still false.
  EXPECT_EQ(config::Load(), c);
}

TEST_F(ConfigTest, SaveReportsTheOperatingSystemError) {
  const std::string parent = config::Dir().substr(0, config::Dir().rfind('/'));
  // A regular file now sits at the parent of Dir(), so creating the folders has to fail there. The
  // expected message names that parent, not the settings folder below it.
  WriteFile(parent);  // a file where the folder belongs
  Status s = config::Save(config::Default());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "mkdir " + parent + ": not a directory") << s.message();
}

// A save on a full disk fails with the reason and keeps the settings that were there.
TEST_F(ConfigTest, SaveOnAFullDiskKeepsTheOldFile) {
  // The folder must exist beforehand because it serves as the mount point.
  MakeDirs(config::Dir());
  // The body reports through its return value: 0 is success, 1 to 4 name the step that failed, and
  // 99 means the mount was refused and the test is skipped.
  nuvra::testing::NsRun run = nuvra::testing::InMountNamespace([&] {
    if (mount("tmpfs", config::Dir().c_str(), "tmpfs", 0, "size=64k") != 0) return 99;
    Config old = config::Default();
    old.Port = 4242;
    old.Welcomed = true;
    if (!config::Save(old).ok()) return 1;
    // Fill what is left.
    int fd = open((config::Dir() + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(4096, 'f');
    // Keeps writing until a write fails, which leaves no free space for the next save.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    Config bigger = old;
    bigger.Port = 5151;
    // 200 roots with a 24-character ending each make at least 4800 bytes of text, too much for the
    // filled mount.
    bigger.ScanRoots.assign(200, home + "/a-root-with-a-long-name");
    Status s = config::Save(bigger);
    if (s.ok() || s.message().find("no space left on device") == std::string::npos) return 2;
    if (!(config::Load() == old)) return 3;
    // A failed save must also remove its temporary file, or the leftover would go on using the
    // scarce space.
    if (access((config::file() + ".tmp").c_str(), F_OK) == 0) return 4;
    return 0;
  });
  if (!run.started) GTEST_SKIP() << run.why;
  if (run.code == 99) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(run.code, 0);
}

// Killed at any moment of a save, the file holds one whole version or the other.
TEST_F(ConfigTest, KilledDuringSavesLeavesAWholeFile) {
  Config a = config::Default();
  a.Port = 1111;
  a.ScanRoots.assign(300, home + "/a");
  // The two records differ in the port alone, 1111 against 2222, so their texts have equal length.
  // A mix of both would not show in the size, which is why whole texts are compared.
  Config b = a;
  b.Port = 2222;
  ASSERT_TRUE(config::Save(a).ok());
  const std::string textA = config::Encode(a), textB = config::Encode(b);
  for (int trial = 0; trial < 20; ++trial) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never leaves this loop. Its first save is b, so the parent can notice the change
      // from a.
      for (int n = 0;; ++n) (void)config::Save(n % 2 ? a : b);
    }
    // Let it run until it has replaced the file at least once, then kill it.
    for (int i = 0; i < 100000 && ReadFile(config::file()) == textA; ++i) {
    }
    // Reads 0, 50, 100 and so on up to 950 more times before the kill, so that the trials
    // interrupt the writer at different moments.
    for (int i = 0; i < trial * 50; ++i) (void)ReadFile(config::file());
    kill(pid, SIGKILL);
    // Waiting for the child ensures that no save is still running when the file is read.
    waitpid(pid, nullptr, 0);
    std::string text = ReadFile(config::file());
    ASSERT_TRUE(text == textA || text == textB) << "trial " << trial << ": " << text.size() << " bytes";
  }
}

TEST_F(ConfigTest, OnlyARegularFileOfSaneSizeIsRead) {
  TempDir outside;
  MakeDirs(config::Dir());
  Config want = config::Default();
  // A link to a file elsewhere: not read, and a save replaces the link, not its target.
  std::string target = WriteFile(outside / "victim.json", R"({"port": 7777})");
  ASSERT_EQ(symlink(target.c_str(), config::file().c_str()), 0);
  EXPECT_EQ(config::Load(), want);
  ASSERT_TRUE(config::Save(want).ok());
  EXPECT_EQ(ReadFile(target), R"({"port": 7777})");
  struct stat st;
  // lstat looks at the entry itself; stat would follow a link and report a regular file even if
  // the link were still there.
  ASSERT_EQ(lstat(config::file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A FIFO would block a plain open for ever.
  unlink(config::file().c_str());
  ASSERT_EQ(mkfifo(config::file().c_str(), 0644), 0);
  EXPECT_EQ(config::Load(), want);
  unlink(config::file().c_str());
  // Larger than any settings file.
  writeConfig(R"({"port": 7777, "x": ")" + std::string(2 << 20, 'x') + "\"}");
  // The text is valid JSON with port 7777, so getting the defaults shows that its size, over 2
  // MiB, is what kept it from being read.
  EXPECT_EQ(config::Load(), want);
}

TEST(ConfigHome, IsResolvedWhenReachedThroughALink) {
  TempDir tmp;
  MakeDirs(tmp / "real/home");
  ASSERT_EQ(symlink((tmp / "real/home").c_str(), (tmp / "home").c_str()), 0);
  // The temporary folder may itself lie behind a link, so the expected path is resolved too.
  // realpath allocates the result, which the test frees.
  char* real = realpath((tmp / "real/home").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string want = real;
  free(real);
  ScopedEnv env("HOME", tmp / "home");
  EXPECT_EQ(config::Home(), want);
  EXPECT_EQ(config::Expand("~/x"), want + "/x");
}

// The file holds exactly the outdated default lists. With ~/dev missing and ~/Projects present,
// the scan roots become home, home/Projects and the platform's extras; port 1400 and the welcomed
// flag stay.
TEST_F(ConfigTest, MigratesOutdatedDefaultsOnlyWithoutDev) {
  MakeDirs(home + "/Projects");
  std::string old = R"({"port": 1400, "scanRoots": [")" + home + R"(", ")" + home + R"(/dev", ")" + home +
                    R"(/Library"], "devRoots": [")" + home + R"(/dev"], "welcomed": true})";
  writeConfig(old);
  Config c = config::Load();
  Paths migrated{home, home + "/Projects"};
  for (const std::string& extra : DefaultExtraRoots(home)) migrated.push_back(extra);
  EXPECT_EQ(c.ScanRoots, migrated);
  EXPECT_EQ(c.DevRoots, (Paths{home + "/Projects"}));
  EXPECT_EQ(c.Port, 1400);
  EXPECT_TRUE(c.Welcomed);
  EXPECT_EQ(ReadFile(config::file()), old);  // Load never writes

  // Once ~/dev exists, the same file describes a valid choice, and its lists must load untouched.
  MakeDirs(home + "/dev");
  c = config::Load();
  EXPECT_EQ(c.ScanRoots, (Paths{home, home + "/dev", home + "/Library"}));
  EXPECT_EQ(c.DevRoots, (Paths{home + "/dev"}));
}

// In "a/../../b" the first ".." removes a and the second has nothing left to remove, so a relative
// path keeps it: "../b". In "/a/b/../../../c" the surplus ".." is dropped at the root, giving
// "/c".
TEST(ConfigPaths, CleanPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/..", "/a"},
      {"/../a", "/a"},
      {"a/../../b", "../b"},
      {"./", "."},
      {"/a/b/../../..", "/"},
      {"name", "name"},
      {"../../a/..", "../.."},
      {"/a/b/../../../c", "/c"},
      {"a/b/../c/./", "a/c"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(config::CleanPath(in), want) << in;
}

// "~alice" is not taken as another user's home but as a plain relative name. Blank input cleans to
// the working directory, so expected values start from getcwd.
TEST_F(ConfigTest, Expand) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string wd = cwd;
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  ~ \t", home},
      {"~/src/", home + "/src"},
      {" ~/a//b/../c/. ", home + "/a/c"},
      {"~alice", wd + "/~alice"},
      {"/tmp/../var", "/var"},
      {"/", "/"},
      {"", wd},
      {"   ", wd},
      {"rel/x/", wd + "/rel/x"},
      {"\xc2\xa0/opt\xe3\x80\x80", "/opt"},  // Unicode blanks are trimmed too
  };
  for (const auto& c : cases) EXPECT_EQ(config::Expand(c.in), c.want) << "[" << c.in << "]";
}

TEST(ConfigHome, FallsBackToTheUserDatabase) {
  ScopedEnv env("HOME", std::nullopt);
  // The folder depends on the account running the test, so no exact value can be expected.
  EXPECT_FALSE(config::Home().empty());
}

}  // namespace
}  // namespace nuvra
