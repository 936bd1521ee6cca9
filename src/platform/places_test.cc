/*
 * Checks the Linux answers of the platform table: folder layout, scan roots and skips, pseudo file
 * systems and the user's special folders. Each test asks linux() first and skips itself elsewhere,
 * so the same source builds on both systems. Environments are passed in as maps through envOf, so
 * the folder tests do not depend on the variables of the machine they run on.
 */
#include "platform/places.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

bool linux() { return std::string(PlatformName()) == "linux"; }

// The map is captured by value, so the lookup stays valid after a temporary such as envOf({}) is
// gone.
EnvLookup envOf(const std::map<std::string, std::string>& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Places, LinuxAppDirsFollowTheBaseDirectories) {
  if (!linux()) GTEST_SKIP() << "the Linux layout";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    AppDirs want;
  };
  // The wanted folders stand in AppDirs order: config, state, crash, webData, webCache, lock. In
  // the last case an empty or relative value counts as unset, so "state" gives
  // /h/.local/state/nuvra, and the refused runtime folder sends the lock to the state folder.
  const Case cases[] = {
      {"defaults",
       {},
       {"/h/.config/nuvra", "/h/.local/state/nuvra", "/h/.local/state/nuvra/crash", "/h/.local/share/nuvra",
        "/h/.cache/nuvra", "/h/.local/state/nuvra"}},
      {"set",
       {{"XDG_CONFIG_HOME", "/c"},
        {"XDG_STATE_HOME", "/s"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CACHE_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {"/c/nuvra", "/s/nuvra", "/s/nuvra/crash", "/d/nuvra", "/k/nuvra", "/run/user/1000"}},
      {"empty and relative",
       {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "run"}},
       {"/h/.config/nuvra", "/h/.local/state/nuvra", "/h/.local/state/nuvra/crash", "/h/.local/share/nuvra",
        "/h/.cache/nuvra", "/h/.local/state/nuvra"}},
  };
  for (const Case& c : cases) {
    AppDirs got = ResolveAppDirs("/h", envOf(c.env));
    EXPECT_EQ(got, c.want) << c.name << ": " << got.config << " " << got.state << " " << got.crash << " " << got.webData
                           << " " << got.webCache << " " << got.lock;
    // No folder of the macOS layout may turn up on Linux.
    for (const std::string& dir : {got.config, got.state, got.crash, got.webData, got.webCache}) {
      EXPECT_EQ(dir.find("Library"), std::string::npos) << c.name << ": " << dir;
    }
  }
  EXPECT_EQ(AppDirMode(), 0700u);
  // With neither a home nor variables, every folder must be empty rather than a path at the root.
  EXPECT_EQ(ResolveAppDirs("", envOf({})), AppDirs{});
}

TEST(Places, LinuxRootsAndSkips) {
  if (!linux()) GTEST_SKIP() << "the Linux places";
  EXPECT_TRUE(DefaultExtraRoots("/h").empty());
  EXPECT_TRUE(SuggestedExtraRoots("/h").empty());
  const std::vector<std::string>& skips = RootSkips();
  for (const char* dir : {"/proc", "/sys", "/dev", "/run"}) {
    EXPECT_NE(std::find(skips.begin(), skips.end(), dir), skips.end()) << dir;
  }
  // Home folders live under /home on Linux, so a whole-disk scan must enter it, unlike on macOS,
  // where the name is skipped.
  EXPECT_EQ(std::find(skips.begin(), skips.end(), "/home"), skips.end());
  std::vector<std::string> volumes = VolumeFolders();
  // Two folders come back only when the running user has an account name; otherwise VolumeFolders
  // gives /media alone.
  ASSERT_EQ(volumes.size(), 2u);
  // rfind from position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(volumes[0].rfind("/media/", 0), 0u);
  EXPECT_EQ(volumes[1].rfind("/run/media/", 0), 0u);
}

TEST(Places, PseudoFileSystemsByType) {
  if (!linux()) GTEST_SKIP() << "the Linux kernel's file systems";
  struct Case {
    const char* path;
    bool pseudo;
  } cases[] = {{"/proc", true}, {"/sys", true}, {"/", false}};
  for (const Case& c : cases) {
    int fd = open(c.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // not mounted in this sandbox
    EXPECT_EQ(PseudoFileSystem(fd), c.pseudo) << c.path;
    close(fd);
  }
}

TEST(Places, UserDirNamesTable) {
  if (!linux()) GTEST_SKIP() << "user-dirs.dirs is a Linux desktop's file";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  // The wanted names keep the order of kinds, whatever the order of the lines: Documents is listed
  // after Downloads in the localised text, yet fills the second slot. That text also has an
  // indented line and one ending in a carriage return. In the third case "$HOME/" is home itself,
  // Films has no quotes, and /hx merely begins with the same letters as /h.
  const Case cases[] = {
      {"no file", "", {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates", "Public"}},
      {"localised",
       "# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
       "XDG_DOCUMENTS_DIR=\"/h/Mes documents/\"\n  XDG_PICTURES_DIR=\"$HOME/Images\"\r\n",
       {"Bureau", "Mes documents", "Téléchargements", "Music", "Images", "Videos", "Templates", "Public"}},
      {"outside home, home itself, escapes and climbs keep the default",
       "XDG_DESKTOP_DIR=\"/elsewhere/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n"
       "XDG_MUSIC_DIR=\"$HOME/../x\"\nXDG_VIDEOS_DIR=$HOME/Films\nXDG_PUBLICSHARE_DIR=\"/hx/Pub\"\n",
       {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates", "Public"}},
      {"nested folder",
       "XDG_TEMPLATES_DIR=\"$HOME/work/templates\"",
       {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "work/templates", "Public"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UserDirNames(c.text, "/h"), c.want) << c.name;
}

TEST(Places, LinuxProtectedNamesReadTheUserDirsFile) {
  if (!linux()) GTEST_SKIP() << "user-dirs.dirs is a Linux desktop's file";
  testing::TempDir tmp;
  testing::WriteFile(tmp / "cfg/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musique\"\n");
  const std::vector<std::string> want = {"Desktop",
                                         "Documents",
                                         "Downloads",
                                         "Musique",
                                         "Pictures",
                                         "Videos",
                                         "Templates",
                                         "Public",
                                         ".local/share",
                                         ".config",
                                         ".ssh",
                                         ".gnupg",
                                         ".local/share/keyrings"};
  // The home folder is never created here: its path is only compared as text, while cfg is really
  // read.
  EXPECT_EQ(ProtectedHomeNames(tmp / "home", tmp / "cfg"), want);
  std::vector<std::string> fallback = ProtectedHomeNames(tmp / "home", tmp / "missing");
  // Index 3 is the Music slot, which held Musique while the file was found.
  EXPECT_EQ(fallback[3], "Music");
}

}  // namespace
}  // namespace nuvra
