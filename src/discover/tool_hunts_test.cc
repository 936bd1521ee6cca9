/*
 * Runs the three tool hunts against a temporary home folder and shell scripts that stand in for
 * docker and brew. The scripts exit with an error unless they get the exact arguments or
 * environment expected, so a changed command line shows up as a missing row. File sizes are chosen
 * just above or below the floors of 20 MiB and 200 MiB. Besides the rows, the tests check the
 * registered candidates and, through prog.CleanTotal, how many jobs were started.
 */
#include "discover/tool_hunts.h"

#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using testing::Allocate;
using testing::Allocated;
using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;
using testing::MakeDirs;

// lutimes sets the times of a link itself instead of its target. The ASSERT only leaves this
// helper, so the calling test goes on after a failure.
void setMtime(const std::string& path, int64_t t) {
  struct timeval tv[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
  ASSERT_EQ(lutimes(path.c_str(), tv), 0) << path;
}

using ToolHunts = HuntFixture;

TEST_F(ToolHunts, AgentVersionsKeepTheNewestAndTheOneInUse) {
  // Claude: plain files; the launcher points at an older one.
  const std::string claude = home(".local/share/claude/versions");
  // Each file is above the 20 MiB floor on its own, so a build that is wrongly listed would change
  // both Paths and Size.
  Allocate(claude + "/1.0.1", 30 * kMiB);
  Allocate(claude + "/1.0.0", 25 * kMiB);
  Allocate(claude + "/0.9.0", 21 * kMiB);
  setMtime(claude + "/1.0.1", 3000);
  setMtime(claude + "/1.0.0", 2000);
  setMtime(claude + "/0.9.0", 1000);
  MakeDirs(home(".local/bin"));
  // The link points at 1.0.0, the second newest, so that the rule for the newest and the rule for
  // the one in use each protect a different file.
  ASSERT_EQ(symlink((claude + "/1.0.0").c_str(), home(".local/bin/claude").c_str()), 0);

  // Cursor: folders; the launcher points inside one of them; the only old one is small.
  const std::string cursor = home(".local/share/cursor-agent/versions");
  FolderOf(cursor + "/2025.1", 30 * kMiB);
  FolderOf(cursor + "/2024.9/bin", 30 * kMiB);
  testing::WriteFile(cursor + "/2024.9/bin/cursor-agent", "");
  FolderOf(cursor + "/2024.5", 15 * kMiB);
  // The folder times are set last because creating something in a folder changes its modification
  // time.
  setMtime(cursor + "/2025.1", 3000);
  setMtime(cursor + "/2024.9", 2000);
  setMtime(cursor + "/2024.5", 1000);
  ASSERT_EQ(symlink((cursor + "/2024.9/bin/cursor-agent").c_str(), home(".local/bin/cursor-agent").c_str()), 0);

  auto rows = Run([](Hunt& h) { agentVersions(h); });

  // Both agents start a job, though Cursor yields no row: its only old build takes about 15 MiB,
  // below the floor.
  EXPECT_EQ(prog.CleanTotal.load(), 2);
  ASSERT_EQ(rows["ai"].size(), 1u);
  const Item& it = rows["ai"][0];
  EXPECT_EQ(it.Label, "Claude Code — old versions");
  EXPECT_EQ(it.Path, claude);
  EXPECT_THAT(it.Paths, ElementsAre(claude + "/0.9.0"));
  EXPECT_EQ(it.Size, Allocated(claude + "/0.9.0"));
  EXPECT_EQ(it.Risk, kRiskSafe);
  EXPECT_EQ(it.Note, "Builds left behind by self-updates — the newest and the one in use are kept");
  Candidate c = rec.byID(it.ID);
  EXPECT_EQ(c.kind, CandidateKind::kCatalog);
  EXPECT_THAT(c.paths, ElementsAre(claude + "/0.9.0"));
}

// The single build is 30 MiB, so its size cannot be the reason for the empty result.
TEST_F(ToolHunts, AgentWithOneVersionStartsNoJob) {
  Allocate(home(".local/share/claude/versions/1.0.0"), 30 * kMiB);
  auto rows = Run([](Hunt& h) { agentVersions(h); });
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(prog.CleanTotal.load(), 0);
}

TEST_F(ToolHunts, DockerOffersPrunableTypesAndExplainsItsDisk) {
  // The four lines cover two types above the floor, one below it and one that the table does not
  // list.
  const std::string dockerProg = Tool("docker",
                                      "[ \"$*\" = 'system df --format {{json .}}' ] || exit 9\n"
                                      "echo '{\"Type\":\"Images\",\"Reclaimable\":\"1.2GB (50%)\"}'\n"
                                      "echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"800MB\"}'\n"
                                      "echo '{\"Type\":\"Containers\",\"Reclaimable\":\"10MB (100%)\"}'\n"
                                      "echo '{\"Type\":\"Local Volumes\",\"Reclaimable\":\"5GB (100%)\"}'\n");
  const std::string data = home("Library/Containers/com.docker.docker");
  FolderOf(data, 210 * kMiB);

  auto rows = Run([](Hunt& h) { nuvra::docker(h); });

  std::map<std::string, Item> byLabel;
  for (const Item& it : rows["containers"]) byLabel[it.Label] = it;
  // Images, build cache and the disk row remain. Containers fall out at 10 MB, and Local Volumes
  // has no table entry despite its 5 GB.
  ASSERT_EQ(byLabel.size(), 3u);
  const Item& images = byLabel["Docker images not used by any container"];
  // 1.2 times 1000 three times over; the "(50%)" after the space is ignored.
  EXPECT_EQ(images.Size, 1200000000);
  EXPECT_EQ(images.Risk, kRiskMind);
  EXPECT_EQ(images.Path, data);
  EXPECT_EQ(images.Tool, "docker image prune -af");
  EXPECT_EQ(images.Action, kActionTool);
  EXPECT_THAT(rec.byID(images.ID).tool, ElementsAre(dockerProg, "image", "prune", "-af"));
  const Item& build = byLabel["Docker build cache"];
  EXPECT_EQ(build.Size, 800000000);
  EXPECT_EQ(build.Risk, kRiskSafe);
  EXPECT_THAT(rec.byID(build.ID).tool, ElementsAre(dockerProg, "builder", "prune", "-af"));
  const Item& disk = byLabel["Docker Desktop disk"];
  EXPECT_EQ(disk.Size, Allocated(data));
  EXPECT_EQ(disk.Risk, kRiskReview);
  EXPECT_EQ(disk.Note,
            "The virtual disk everything Docker lives in. It shrinks after pruning; volumes hold your data and are "
            "never pruned from here");
  EXPECT_EQ(rec.byID(disk.ID).kind, CandidateKind::kReview);
}

// The script fails as docker does without its daemon, so only the data folder can produce a row:
// none at 150 MiB, one at 210 MiB.
TEST_F(ToolHunts, DockerNotRunningReportsOnlyABigDataFolder) {
  Tool("docker", "echo 'Cannot connect to the Docker daemon' >&2\nexit 1\n");
  const std::string data = home("Library/Containers/com.docker.docker");
  FolderOf(data, 150 * kMiB);
  auto rows = Run([](Hunt& h) { nuvra::docker(h); });
  EXPECT_TRUE(rows.empty());

  Allocate(data + "/more", 60 * kMiB);
  rows = Run([](Hunt& h) { nuvra::docker(h); });
  ASSERT_EQ(rows["containers"].size(), 1u);
  EXPECT_EQ(rows["containers"][0].Label, "Docker Desktop data");
  EXPECT_EQ(rows["containers"][0].Note,
            "Images, containers and volumes. Docker is not running — start it and rescan, and Nuvra can prune build "
            "cache and unused images for you");
  // The counter adds up over both runs, and the first one started a job even though it gave no
  // row.
  EXPECT_EQ(prog.CleanTotal.load(), 2);

  // With the program gone and a home without the data folder, the hunt must stop before it starts
  // a job.
  ASSERT_EQ(unlink(bin("docker").c_str()), 0);
  testing::TempDir emptyHome;
  Hunt h(emptyHome.path(), rec.reg(), prog);
  docker(h);
  h.wait();
  EXPECT_EQ(prog.CleanTotal.load(), 2);  // neither program nor data: no job
}

TEST_F(ToolHunts, BrewDryRunWithoutSelfUpdate) {
  // The script prints a neighbouring file, so the test can change the answer later without writing
  // a new script.
  const std::string brewProg = Tool("brew-prefix/bin/brew",
                                    "[ \"$HOMEBREW_NO_AUTO_UPDATE\" = 1 ] || exit 7\n"
                                    "[ \"$*\" = 'cleanup -n --prune=30' ] || exit 8\n"
                                    "cat \"$(dirname \"$0\")/out\"\n");
  testing::WriteFile(bin("brew-prefix/bin/out"),
                     "Would remove: /x (1KB)\n==> This operation would free approximately 1.5 GB of disk space.\n");

  auto rows = Run([](Hunt& h) { nuvra::brew(h); });
  ASSERT_EQ(rows["packages"].size(), 1u);
  const Item& it = rows["packages"][0];
  EXPECT_EQ(it.Label, "Homebrew — old versions");
  EXPECT_EQ(it.Path, bin("brew-prefix"));
  // 1.5 times 1024 three times over, as Homebrew's sizes are read in binary units, unlike
  // Docker's.
  EXPECT_EQ(it.Size, 1610612736);
  EXPECT_EQ(it.Tool, "brew cleanup");
  EXPECT_EQ(it.Note, "Superseded versions of installed packages and downloads older than 30 days");
  EXPECT_THAT(rec.byID(it.ID).tool, ElementsAre(brewProg, "cleanup", "--prune=30"));

  // 19 times 1024 twice over is 19922944 bytes, just under the floor of 20971520.
  testing::WriteFile(bin("brew-prefix/bin/out"), "==> This operation would free approximately 19MB of disk space.\n");
  EXPECT_TRUE(Run([](Hunt& h) { nuvra::brew(h); }).empty());
}

}  // namespace
}  // namespace nuvra
