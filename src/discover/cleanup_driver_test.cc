#include "discover/cleanup_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/trash_dirs.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using testing::Allocate;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MakeDirs;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteProgram;

std::string chain(int levels) {
  std::string p;
  for (int i = 1; i <= levels; ++i) p += "/d" + std::to_string(i);
  return p;
}

TEST(FindCandidates, FindsClutterSortedWithoutDescendingLinksOrGit) {
  TempDir root;
  MakeDirs(root / "b/node_modules/x/node_modules");  // the inner one is never listed
  MakeDirs(root / "a/dist");
  MakeDirs(root / "a/.next");
  MakeDirs(root / "a/src/target");
  MakeDirs(root / ".git/node_modules");  // inside .git: skipped
  MakeDirs(root / ".hidden/coverage");   // other hidden folders are searched
  MakeDirs(root / "c/Build");            // names compare with case
  MakeDirs(root / "elsewhere/node_modules");
  MakeDirs(root / "l");
  ASSERT_EQ(symlink((root / "elsewhere/node_modules").c_str(), (root / "l/node_modules").c_str()), 0);
  ASSERT_EQ(symlink((root / "elsewhere").c_str(), (root / "m").c_str()), 0);
  WriteFile(root / "f/out", "a file named like clutter");

  EXPECT_THAT(findCandidates(root.path()),
              ElementsAre(root / ".hidden/coverage", root / "a/.next", root / "a/dist", root / "a/src/target",
                          root / "b/node_modules", root / "elsewhere/node_modules"));
  EXPECT_THAT(findCandidates(root / "missing"), IsEmpty());
}

TEST(FindCandidates, DepthLimit) {
  TempDir root;
  MakeDirs(root.path() + chain(14) + "/build");         // 15 levels below the root: found
  MakeDirs(root.path() + "/x" + chain(15) + "/build");  // 16 levels: not found
  EXPECT_THAT(findCandidates(root.path()), ElementsAre(root.path() + chain(14) + "/build"));
}

TEST(ProjectLabel, Table) {
  const std::vector<std::string> roots = {"/h/dev", "/h/dev/web", "/h/code/"};
  struct Case {
    std::string dir, want;
  } cases[] = {
      {"/h/dev/web/shop", "web/shop"},  // the first root that holds it wins
      {"/h/dev", "dev"},                // the root itself: its own name
      {"/h/code/app", "app"},           // roots are compared cleaned
      {"/h/other/app", "app"},          // no root fits
      {"/h/devtools/app", "app"},       // a name sharing a prefix is not inside
  };
  for (const Case& c : cases) EXPECT_EQ(projectLabel(roots, c.dir), c.want) << c.dir;
  EXPECT_EQ(projectLabel({}, "/h/x/y"), "y");
}

// Fake git and node on a temporary search path.
class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() : path_("PATH", bin_.path() + ":/usr/bin:/bin") {}
  void Fake(const std::string& name, const std::string& body) { WriteProgram(bin_.path(), name, body); }
  TempDir bin_;
  TempDir work_;
  testing::ScopedEnv path_;
};

TEST_F(ProbeTest, LastActivityFromGitElseModificationTime) {
  MakeDirs(work_ / "p");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (work_ / "p").c_str(), times, 0), 0);

  Fake("git", "echo \"$@\" > '" + work_ / "args" + "'\necho ' 1700000123 '\n");
  EXPECT_EQ(lastActivity(work_ / "p"), (Activity{1700000123, "git"}));
  std::string args;
  for (const std::string& a : gitProbeArgs(work_ / "p")) args += (args.empty() ? "" : " ") + a;
  EXPECT_EQ(testing::ReadFile(work_ / "args"), args + "\n");
  EXPECT_THAT(args, ::testing::EndsWith(" -C " + work_ / "p" +
                                        " log -1 --format=%ct --no-show-signature --no-ext-diff "
                                        "--no-textconv -- ."));

  for (const char* body : {"exit 128\n", "echo ''\n", "echo 0\n", "echo 12abc\n", "sleep 10\n"}) {
    Fake("git", body);
    EXPECT_EQ(lastActivity(work_ / "p"), (Activity{1600000000, "mtime"})) << body;
  }
  EXPECT_EQ(lastActivity(work_ / "gone"), (Activity{0, "none"}));
}

// Repositories a scanned tree may hold, each set up to run `evil` from its own
// configuration when git reads it the ordinary way. The real git (git 2.38 or later).
class HostileRepoTest : public ::testing::Test {
 protected:
  HostileRepoTest() : home_("HOME", tmp_.path()), nosystem_("GIT_CONFIG_NOSYSTEM", "1") {}

  void SetUp() override {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    WriteProgram(tmp_.path(), "evil", "echo \"$@\" >> '" + marker() + "'\nexit 1\n");
    // A commit carrying a signature block, so that showing signatures calls gpg.program.
    const std::string setup = R"sh(set -e
export GIT_AUTHOR_NAME=a GIT_AUTHOR_EMAIL=a@b GIT_COMMITTER_NAME=a GIT_COMMITTER_EMAIL=a@b
evil=$PWD/evil
sign() {
  c=$(git cat-file commit HEAD | awk '{print} /^committer /{print "gpgsig -----BEGIN PGP SIGNATURE-----"; print " "; print " iQ=="; print " -----END PGP SIGNATURE-----"}')
  git update-ref HEAD "$(printf '%s\n' "$c" | git hash-object -t commit -w --stdin)"
}
repo() { git init -q "$1"; mkdir -p "$1/d"; echo x > "$1/d/f"; git -C "$1" add d; git -C "$1" commit -qm one; }

repo signed; (cd signed && sign && git config log.showSignature true && git config gpg.program "$evil" &&
  git config gpg.ssh.program "$evil" && git config gpg.x509.program "$evil")

# A folder laid out as a bare repository, as a clone can carry it among its files.
mkdir clone; git init -q --bare clone/inner; git -C signed push -q ../clone/inner HEAD:refs/heads/master
git -C clone/inner config log.showSignature true; git -C clone/inner config gpg.program "$evil"

repo fsmonitor; git -C fsmonitor config core.fsmonitor "$evil"

# A partial clone missing a tree: reading it fetches from the promisor remote over ssh.
repo lazy; (cd lazy && t=$(git rev-parse HEAD:d) && rm ".git/objects/$(echo $t | cut -c1-2)/$(echo $t | cut -c3-)" &&
  git config core.repositoryformatversion 1 && git config extensions.partialClone origin &&
  git config remote.origin.url ssh://example/x && git config remote.origin.promisor true &&
  git config core.sshCommand "$evil")

repo pager; git -C pager config core.pager "$evil"; git -C pager config pager.log "$evil"
git -C pager config diff.external "$evil"; echo 'f diff=x' > pager/d/.gitattributes
git -C pager config diff.x.textconv "$evil"; git -C pager config diff.x.command "$evil"
)sh";
    WriteFile(tmp_ / "setup.sh", setup);
    ASSERT_EQ(std::system(("cd '" + tmp_.path() + "' && sh setup.sh >/dev/null 2>&1").c_str()), 0);
  }

  std::string marker() const { return tmp_ / "ran"; }
  // What `git -C dir log -1 --format=%ct -- .` without any overrides does: whether it ran evil.
  bool plainGitRuns(const std::string& dir) {
    std::system(("git -C '" + dir + "' log -1 --format=%ct -- . >/dev/null 2>&1 </dev/null").c_str());
    bool ran = !testing::ReadFile(marker()).empty();
    unlink(marker().c_str());
    return ran;
  }

  TempDir tmp_;
  testing::ScopedEnv home_;
  testing::ScopedEnv nosystem_;
};

TEST_F(HostileRepoTest, TheActivityProbeRunsNothingFromTheTree) {
  struct Case {
    std::string dir;
    bool plainRuns;  // the fixture really is hostile to a plain `git log`
    std::string source;
  } cases[] = {
      {"signed", true, "git"},
      {"signed/d", true, "git"},
      {"clone/inner", true, "mtime"},  // not taken for a repository at all
      {"clone/inner/refs", true, "mtime"},
      {"lazy", true, "mtime"},  // the missing tree is not fetched
      {"fsmonitor", false, "git"},
      {"pager/d", false, "git"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainGitRuns(tmp_ / c.dir), c.plainRuns) << c.dir;
    Activity a = lastActivity(tmp_ / c.dir);
    EXPECT_EQ(a.source, c.source) << c.dir;
    EXPECT_GT(a.seconds, 0) << c.dir;
    EXPECT_EQ(testing::ReadFile(marker()), "") << c.dir;
    unlink(marker().c_str());
  }
}

TEST_F(ProbeTest, CurrentNodeVersion) {
  Fake("node", "echo '  v22.1.0\n'\n");
  EXPECT_EQ(currentNodeVersion({"v18.19.0"}), "v22.1.0");

  Fake("node", "exit 1\n");
  EXPECT_EQ(currentNodeVersion({"v18.19.0", "v20.1.0", "v20.11.1"}), "v20.1.0");
  EXPECT_EQ(currentNodeVersion({"system", "vx.1", "v9.9.9", "v10.0.0"}), "v10.0.0");
  EXPECT_EQ(currentNodeVersion({"lts", "v.1"}), "");
  EXPECT_EQ(currentNodeVersion({}), "");
}

TEST(FirstExisting, DoesNotFollowTheFinalLink) {
  TempDir d;
  ASSERT_EQ(symlink("/nowhere", (d / "dangling").c_str()), 0);
  WriteFile(d / "file");
  EXPECT_EQ(firstExisting({d / "no", d / "dangling", d / "file"}), d / "dangling");
  EXPECT_EQ(firstExisting({d / "no"}), "");
}

class ScanCleanupTest : public testing::HuntFixture {
 protected:
  ScanCleanupTest() : path_("PATH", bin("path") + ":/usr/bin:/bin") {
    Tool("path/git", "exit 1\n");
    Tool("path/node", "exit 1\n");
  }
  testing::ScopedEnv path_;
};

TEST_F(ScanCleanupTest, ProjectsNodeVersionsAndTrash) {
  const std::string dev = home("dev");
  Allocate(dev + "/shop/node_modules/blob", 4 * 262144);
  Allocate(dev + "/web/app/node_modules/blob", 262144);  // at the floor: kept
  Allocate(dev + "/web/app/dist/blob", 262144 - 4096);   // under the floor: dropped
  Allocate(dev + "/web/app/.next/blob", 2 * 262144);
  const std::string nvm = home(".nvm/versions/node");
  Allocate(nvm + "/v18.19.0/blob", 8192);
  Allocate(nvm + "/v20.1.0/blob", 4096);
  Allocate(nvm + "/v20.11.1/blob", 12288);
  MakeDirs(nvm + "/system");

  Cleanup c = ScanCleanup({dev}, rec.reg(), prog, testing::kNoMounts);

  ASSERT_EQ(c.NodeModules.size(), 2u);
  EXPECT_EQ(c.NodeModules[0].Path, dev + "/shop/node_modules");
  EXPECT_EQ(c.NodeModules[0].Project, "shop");
  EXPECT_EQ(c.NodeModules[0].Kind, "node_modules");
  EXPECT_EQ(c.NodeModules[0].ActivitySource, "mtime");
  EXPECT_GT(c.NodeModules[0].LastActive, 0);
  EXPECT_EQ(c.NodeModules[1].Project, "web/app");
  EXPECT_EQ(c.NodeModules[1].Size, 262144);
  ASSERT_EQ(c.Artifacts.size(), 1u);
  EXPECT_EQ(c.Artifacts[0].Kind, ".next");
  EXPECT_EQ(rec.byID(c.Artifacts[0].ID),
            (Candidate{dev + "/web/app/.next", CandidateKind::kArtifacts, {}, 2 * 262144, {}, ""}));
  EXPECT_EQ(rec.byID(c.NodeModules[0].ID).kind, CandidateKind::kNodeModules);

  // node -v fails: the highest major, first on a tie, is the one in use and gets no id.
  ASSERT_EQ(c.NodeVersions.size(), 3u);
  EXPECT_EQ(c.NodeVersions[0].Version, "v20.11.1");
  EXPECT_FALSE(c.NodeVersions[0].Current);
  EXPECT_EQ(rec.byID(c.NodeVersions[0].ID).kind, CandidateKind::kNodeVersions);
  EXPECT_EQ(c.NodeVersions[2].Version, "v20.1.0");
  EXPECT_TRUE(c.NodeVersions[2].Current);
  EXPECT_EQ(c.NodeVersions[2].ID, "");

  EXPECT_EQ(c.TrashSize, 0);  // no Trash folder
  EXPECT_THAT(c.DevRoots, ElementsAre(dev));
  EXPECT_THAT(c.BigFiles, IsEmpty());
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
  // 4 project folders, 4 version entries (the non-"v" one too), the Trash.
  EXPECT_GE(prog.CleanTotal.load(), 9);
  EXPECT_EQ(prog.CleanCurrent(), "done");
}

TEST_F(ScanCleanupTest, NoDeveloperRootsStillBuildsTheRest) {
  Allocate(UserTrashDirs(home(), testing::kNoMounts).front() + "/files/old", 8192);
  Cleanup c = ScanCleanup({}, rec.reg(), prog, testing::kNoMounts);
  EXPECT_THAT(c.NodeModules, IsEmpty());
  EXPECT_THAT(c.Artifacts, IsEmpty());
  EXPECT_EQ(c.TrashSize, 8192);
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
}

TEST_F(ScanCleanupTest, ActivityComesFromGit) {
  const std::string dev = home("dev");
  Allocate(dev + "/p/node_modules/blob", 262144);
  Allocate(dev + "/p/build/blob", 262144);
  Tool("path/git", "echo 1700000000\n");
  Cleanup c = ScanCleanup({dev}, rec.reg(), prog, testing::kNoMounts);
  ASSERT_EQ(c.NodeModules.size(), 1u);
  ASSERT_EQ(c.Artifacts.size(), 1u);
  EXPECT_EQ(c.NodeModules[0].LastActive, 1700000000);
  EXPECT_EQ(c.NodeModules[0].ActivitySource, "git");
  EXPECT_EQ(c.Artifacts[0].ActivitySource, "git");
}

// Kept folders and excluded ones stay out of the report and of the registry: the project
// search does not enter them, and whatever another hunt finds inside one is left out.
TEST_F(ScanCleanupTest, KeptAndExcludedFoldersAreNeverOffered) {
  const std::string dev = home("dev");
  Allocate(dev + "/live/node_modules/blob", 262144);
  Allocate(dev + "/kept/node_modules/blob", 262144);
  WriteFile(dev + "/kept/.nuvrakeep");
  Allocate(dev + "/app/node_modules/blob", 262144);
  WriteFile(dev + "/app/node_modules/.nuvrakeep", "any content");
  Allocate(dev + "/skip/node_modules/blob", 262144);
  Allocate(dev + "/deep/x/target/blob", 262144);
  Allocate(home(".cache/puppeteer/chrome/blob"), 64 * 1048576);
  Allocate(home(".cache/ms-playwright/chromium/blob"), 64 * 1048576);
  WriteFile(home(".cache/puppeteer/.nuvrakeep"));

  // "skip/" relative to the developer root; "/.cache/ms-playwright" relative to the home.
  Exclusions ex({"skip/", "/.cache/ms-playwright", "**/x/target"}, {home()});
  Cleanup c = ScanCleanup({dev}, rec.reg(), prog, ex, testing::kNoMounts);

  ASSERT_EQ(c.NodeModules.size(), 1u);
  EXPECT_EQ(c.NodeModules[0].Path, dev + "/live/node_modules");
  EXPECT_THAT(c.Artifacts, IsEmpty());
  for (const Group& g : c.Groups) {
    for (const Item& it : g.Items) {
      EXPECT_EQ(it.Path.find("/.cache/puppeteer"), std::string::npos) << it.Path;
      EXPECT_EQ(it.Path.find("/.cache/ms-playwright"), std::string::npos) << it.Path;
    }
  }
  for (const Candidate& cand : rec.cands()) {
    EXPECT_TRUE(KeptFolderOf(cand.path).empty()) << cand.path;
    EXPECT_FALSE(ex.Excludes(cand.path, true)) << cand.path;
    EXPECT_EQ(cand.path.find("/skip/"), std::string::npos) << cand.path;
  }
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
  // Each folder kept out counts for the innermost root its pattern matched under: the
  // developer root, which the search adds after the given roots, or the home, for the
  // cache folder that held a finding.
  const ExclusionHits hits{
      {"skip/", {{dev, 1}}},
      {"/.cache/ms-playwright", {{home(), 1}}},
      {"**/x/target", {{dev, 1}}},
  };
  EXPECT_EQ(c.ExcludeHits, hits);
  // A developer root inside another is searched twice; its folder counts once, for it.
  testing::Recorder nested;
  Progress p3;
  Cleanup twice = ScanCleanup({dev, dev + "/deep"}, nested.reg(), p3, ex, testing::kNoMounts);
  EXPECT_EQ(twice.ExcludeHits["**/x/target"], (std::vector<ExclusionHit>{{dev + "/deep", 1}}));
  EXPECT_EQ(twice.ExcludeHits["skip/"], (std::vector<ExclusionHit>{{dev, 1}}));

  // The same home without keep marks or patterns offers them all.
  testing::Recorder all;
  Progress p2;
  ASSERT_EQ(unlink((dev + "/kept/.nuvrakeep").c_str()), 0);
  Cleanup every = ScanCleanup({dev}, all.reg(), p2, testing::kNoMounts);
  EXPECT_EQ(every.NodeModules.size(), 3u);  // app's node_modules still holds its mark
  EXPECT_EQ(every.Artifacts.size(), 1u);
}

}  // namespace
}  // namespace nuvra
