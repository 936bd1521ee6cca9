/*
 * Runs the move of old files on a made-up home folder laid out the earlier way, then checks where
 * each file ended up. The fixture fills the old folders before every test, and the folder list
 * comes from the same platform functions the program uses. One test covers a clear path, the other
 * a path with two obstacles, where files must stay and be explained.
 */
#include "config/migrate.h"

#include <sys/stat.h>

#include <string>

#include "config/config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using ::testing::HasSubstr;

class MigrateTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string home = tmp / "home";
  ScopedEnv env{"HOME", home};
  std::string old = home + "/Library/Application Support/NUVRA";
  std::string logs = home + "/Library/Logs/NUVRA";

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the Linux paths below are not
    // checked elsewhere.
    if (std::string(PlatformName()) != "linux") GTEST_SKIP() << "only the Linux layout moved";
    testing::MakeDirs(home);
    WriteFile(old + "/config.json", R"({"port": 1400})");
    WriteFile(old + "/state.json", "{}");
    WriteFile(old + "/last-scan.json", "snapshot");
    WriteFile(old + "/cleanup.log", "line\n");
    WriteFile(old + "/baselines/ab.json", "baseline");
    WriteFile(old + "/WebKit/localstorage/page.db", "stored");
    WriteFile(old + std::string("/") + "app.nuvra.NUVRA.lock");
    WriteFile(logs + "/panic-20260101-120000.log", "report");
  }
  // Works out the folders anew on each call, so a second call sees what the first one left.
  std::vector<std::string> migrate() {
    return config::MigrateLegacy(LegacyFolders(config::Home(), config::Dirs()), AppDirMode());
  }
};

TEST_F(MigrateTest, MovesEverythingAndRemovesTheOldFolders) {
  EXPECT_THAT(migrate(), ::testing::IsEmpty());
  const std::string state = home + "/.local/state/nuvra";
  EXPECT_EQ(ReadFile(home + "/.config/nuvra/config.json"), R"({"port": 1400})");
  EXPECT_EQ(config::Load().Port, 1400);
  EXPECT_EQ(ReadFile(state + "/state.json"), "{}");
  EXPECT_EQ(ReadFile(state + "/last-scan.json"), "snapshot");
  EXPECT_EQ(ReadFile(state + "/cleanup.log"), "line\n");
  EXPECT_EQ(ReadFile(state + "/baselines/ab.json"), "baseline");
  // Logs came from a second old folder and get a place of their own below the state folder.
  EXPECT_EQ(ReadFile(state + "/crash/panic-20260101-120000.log"), "report");
  EXPECT_EQ(ReadFile(home + "/.local/share/nuvra/localstorage/page.db"), "stored");
  // The lock file is discarded, not moved.
  EXPECT_FALSE(Exists(state + "/app.nuvra.NUVRA.lock"));
  // Library can go once both old folders under it are gone, so this checks the pruning of parents
  // too.
  EXPECT_FALSE(Exists(home + "/Library"));
  struct stat st;
  ASSERT_EQ(stat((home + "/.config/nuvra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_THAT(migrate(), ::testing::IsEmpty());  // once only: nothing left to move
}

TEST_F(MigrateTest, WhatCannotMoveStaysWithItsReason) {
  // Two different obstacles: config.json finds its target name taken, while the state files cannot
  // even get their folder, because a regular file sits at .local/state.
  WriteFile(home + "/.config/nuvra/config.json", R"({"port": 2000})");  // the new place is taken
  WriteFile(home + "/.local/state", "a file where the folder belongs");
  std::vector<std::string> problems = migrate();
  EXPECT_THAT(problems, ::testing::Contains(HasSubstr("left " + old + "/config.json where it was: " + home +
                                                      "/.config/nuvra/config.json already exists")));
  // Matches up to "mkdir" because the failure arises while the target folder is being created,
  // before any move.
  EXPECT_THAT(problems, ::testing::Contains(HasSubstr("left " + old + "/state.json where it was: mkdir")));
  EXPECT_THAT(problems, ::testing::Contains(HasSubstr("left " + logs + "/panic-20260101-120000.log where it was")));
  EXPECT_EQ(ReadFile(home + "/.config/nuvra/config.json"), R"({"port": 2000})");
  EXPECT_EQ(ReadFile(old + "/config.json"), R"({"port": 1400})");
  EXPECT_EQ(ReadFile(old + "/last-scan.json"), "snapshot");
  EXPECT_EQ(ReadFile(logs + "/panic-20260101-120000.log"), "report");
  // The web data had a place of its own and moved.
  EXPECT_EQ(ReadFile(home + "/.local/share/nuvra/localstorage/page.db"), "stored");
  // A folder that empties is removed even though its parent still holds files that stayed.
  EXPECT_FALSE(Exists(old + "/WebKit"));
}

}  // namespace
}  // namespace nuvra
