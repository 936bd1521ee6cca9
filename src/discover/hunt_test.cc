/*
 * Exercises the hunt frame and the path rules it relies on. The HuntFrame tests queue jobs or rows
 * on a Hunt over a fixture home, wait for them, and compare the returned rows with the candidates
 * the recorder stored under the same ids. The HuntPaths and Claimed tests only pass strings
 * through the path functions, so their homes need not exist. Jobs run on other threads, so results
 * are read after wait().
 */
#include "discover/hunt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "discover/catalog.h"
#include "discover/hunt_test_util.h"
#include "discover/process_running.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using ::testing::ElementsAre;
using testing::HuntFixture;

using HuntFrame = HuntFixture;

TEST_F(HuntFrame, JobsRunSixAtATimeAndAlwaysCountAsDone) {
  constexpr int kJobs = 20;
  // These locals stand outside the inner block because the jobs capture them by reference, so they
  // outlive the Hunt.
  std::mutex mu;
  std::condition_variable cv;
  int running = 0, maxRunning = 0, released = 0;
  bool sixReached = false;
  {
    Hunt h(home(), rec.reg(), prog);
    for (int i = 0; i < kJobs; ++i) {
      h.job("job " + std::to_string(i), [&, i] {
        std::unique_lock<std::mutex> lock(mu);
        ++running;
        maxRunning = std::max(maxRunning, running);
        // sixReached stays true once set. A waiter that wakes after running has dropped again
        // still sees it and goes on.
        if (running == Hunt::kSlots) sixReached = true;
        cv.notify_all();
        // The first six hold their slot until all six run together: the jobs do not wait
        // on one another to start. A missing slot shows as sixReached staying false.
        if (i < Hunt::kSlots) cv.wait_for(lock, std::chrono::seconds(10), [&] { return sixReached; });
        ++released;
        --running;
        // The throw comes after both counters are updated, so the failing job is in released too.
        if (i == kJobs - 1) throw std::runtime_error("boom");
      });
    }
    // The total grows as jobs are queued, so it is already 20 before wait().
    EXPECT_EQ(prog.CleanTotal.load(), kJobs);
    EXPECT_THROW(h.wait(), std::runtime_error);
  }
  EXPECT_TRUE(sixReached);
  EXPECT_EQ(maxRunning, Hunt::kSlots);
  EXPECT_EQ(released, kJobs);
  EXPECT_EQ(prog.CleanDone.load(), kJobs);
}

TEST_F(HuntFrame, RowAppliesTheReviewRuleGuardAndRegistration) {
  // A fake pgrep that finds only "Safari".
  Tool("pgrep", "[ \"$1\" = -x ] && [ \"$2\" = -- ] && [ \"$3\" = Safari ] && exit 0\nexit 1\n");
  auto rows = Run([](Hunt& h) {
    Item review;
    review.Path = "/r";
    review.Risk = kRiskReview;
    review.Size = 5;
    review.Kind = "own";
    // The row is offered as kTool with a command, but its review risk wins: it is registered as
    // kReview with just its path and size.
    h.row("system", CandidateKind::kTool, {"/x/simctl", "delete", "unavailable"}, review);

    Item guarded;
    guarded.Path = "/g";
    guarded.Paths = {"/g/a", "/g/b"};
    guarded.Risk = kRiskSafe;
    guarded.Guard = "Safari";
    h.row("browsers", CandidateKind::kCatalog, {}, guarded);

    Item idle = guarded;
    idle.Guard = "Arc";
    idle.Busy = true;  // replaced by the check
    h.row("browsers", CandidateKind::kCatalog, {}, idle);
  });

  ASSERT_EQ(rows["system"].size(), 1u);
  const Item& r = rows["system"][0];
  EXPECT_EQ(r.Action, kActionReview);
  EXPECT_EQ(r.Kind, "own");
  Candidate rc = rec.byID(r.ID);
  EXPECT_EQ(rc.kind, CandidateKind::kReview);
  EXPECT_EQ(rc.path, "/r");
  EXPECT_EQ(rc.scannedSize, 5);

  ASSERT_EQ(rows["browsers"].size(), 2u);
  EXPECT_TRUE(rows["browsers"][0].Busy);
  EXPECT_FALSE(rows["browsers"][1].Busy);
  Candidate gc = rec.byID(rows["browsers"][0].ID);
  EXPECT_EQ(gc.kind, CandidateKind::kCatalog);
  EXPECT_THAT(gc.paths, ElementsAre("/g/a", "/g/b"));
  EXPECT_EQ(gc.guard, "Safari");
  EXPECT_EQ(rows["browsers"][0].Action, "");
}

TEST_F(HuntFrame, ProcessRunningTrustsOnlyANoMatchAnswer) {
  // Only an empty name or pgrep's exit status 1 gives false. A missing, failing or hanging pgrep
  // counts as running, which keeps a guarded row busy.
  EXPECT_FALSE(ProcessRunning(""));
  EXPECT_TRUE(ProcessRunning("Safari"));  // pgrep missing
  Tool("pgrep", "case \"$3\" in found) exit 0;; gone) exit 1;; broken) exit 2;; slow) sleep 30;; esac\n");
  EXPECT_TRUE(ProcessRunning("found"));
  EXPECT_FALSE(ProcessRunning("gone"));
  EXPECT_TRUE(ProcessRunning("broken"));
  EXPECT_TRUE(ProcessRunning("slow"));  // stopped at the time limit
  // The explicit length keeps the NUL inside the name. Cut there, it would be "gone", for which
  // the fake exits 1, and the answer would be false.
  EXPECT_TRUE(ProcessRunning(std::string("gone\0x", 6)));
}

TEST(HuntPaths, AbsJoinsOnlyRelativePlaces) {
  Progress prog;
  Hunt h("/home/ann", nullptr, prog);
  EXPECT_EQ(h.abs("Library/Caches"), "/home/ann/Library/Caches");
  EXPECT_EQ(h.abs("/Library/Caches"), "/Library/Caches");
  Hunt homeless("", nullptr, prog);
  // Without a home a relative place gives nothing, not a path at the root.
  EXPECT_EQ(homeless.abs("Library/Caches"), "");
  EXPECT_EQ(homeless.abs("/Library/Logs"), "/Library/Logs");
}

TEST(HuntPaths, XdgPlaces) {
  const XdgDirs xdg{"/x/cache", "/x/data", ""};
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$C"), "/x/cache");
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$C/pip"), "/x/cache/pip");
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$D/pnpm/store"), "/x/data/pnpm/store");
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$G/Code"), "");  // unknown config folder
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$X/y"), "");
  // "$C" counts as a base folder only alone or before a slash, so "$Cx" is an ordinary name under
  // the home.
  EXPECT_EQ(resolvePlace("/home/ann", xdg, "$Cx"), "/home/ann/$Cx");
}

TEST(HuntPaths, DirName) {
  EXPECT_EQ(dirName("/a/b/c"), "/a/b");
  EXPECT_EQ(dirName("/a/b/"), "/a/b");
  EXPECT_EQ(dirName("/a"), "/");
  EXPECT_EQ(dirName("a"), ".");
  EXPECT_EQ(dirName(""), ".");
}

// The match needs a whole component and something below it: Developer itself and Developer2/x both
// fail.
TEST(Claimed, StrictlyInsideCataloguedAndExtraPlaces) {
  const std::string home = "/Users/ann";
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {home + "/Library/Developer/Xcode/x.ipa", true},
      {home + "/Library/Developer", false},
      {home + "/Library/Developer2/x", false},
      {home + "/.npm/_cacache/index", true},
      {home + "/.npm/other", false},
      {home + "/Applications/Big.app/Contents/x", true},
      {home + "/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", true},
      {"/private/var/folders/zz/file", true},
      {"/private/var/folders", false},
      {"/Library/Updates/x.pkg", true},
      {home + "/Downloads/x.dmg", false},
  };
  auto claimed = [](const std::string& h, const std::string& path) {
    return claimedBy(kMacCatalogSet, h, XdgFromEnv(h), path);
  };
  for (const auto& c : cases) EXPECT_EQ(claimed(home, c.path), c.want) << c.path;
  // Joining an empty home with "Library/Developer" must not claim the system's own
  // /Library/Developer.
  EXPECT_FALSE(claimed("", "/Library/Developer/x"));
  EXPECT_TRUE(claimed("", "/Library/Updates/x"));
}

}  // namespace
}  // namespace nuvra
