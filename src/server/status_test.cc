/*
 * Checks the status reply through the real handler, and the two time helpers by direct calls. The
 * fixture builds a State over a temporary home, and its status() helper calls handleStatus with no
 * server in between, checks what the replies have in common and returns the parsed body. A test
 * that needs other values writes the State's fields under its lock first, then asks for the
 * status.
 */
#include "server/status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "clean/safety.h"
#include "platform/places.h"
#include "server/clean_job.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using nuvra::testing::TempHome;

class StatusTest : public ::testing::Test {
 protected:
  // Declared before s because members are built in this order: the default configuration must
  // already see the temporary home, which the reply's scanRoots are compared with.
  TempHome home;
  std::shared_ptr<State> s = newState(config::Default());

  // handleStatus takes mu, so the caller must not hold it. out receives the raw reply, for checks
  // on text that parsing would lose, such as the order of keys.
  Json status(Reply* out = nullptr) {
    Reply w;
    s->handleStatus(Request{}, w);
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(w.header("X-Nuvra"), "1");
    EXPECT_EQ(w.header("Cache-Control"), "no-store");
    EXPECT_EQ(w.body.back(), '\n');
    if (out) *out = w;
    return Json::parse(w.body);
  }
};

TEST_F(StatusTest, FirstStartIsIdleWithEveryKey) {
  Reply w;
  Json j = status(&w);
  std::set<std::string> keys;
  for (auto& [k, v] : j.items()) keys.insert(k);
  // Compares whole sets, so a missing key and an extra one both fail; a key added to handleStatus
  // must be added here too.
  EXPECT_EQ(keys,
            (std::set<std::string>{
                "status",    "root",     "dirs",          "files",        "bytes",      "skipped",    "currentPath",
                "elapsed",   "tops",     "expectedBytes", "expectedDirs", "cleanTotal", "cleanDone",  "cleanCurrent",
                "phases",    "home",     "scanRoots",     "devRoots",     "hasTree",    "hasCleanup", "welcomed",
                "fda",       "version",  "latest",        "panicReport",  "cleaning",   "scannedAt",  "restored",
                "protected", "platform", "trashDir"}));
  // The handler sets "status" first, so this order comes from Json and not from the assignments.
  EXPECT_EQ(w.body.substr(0, 10), "{\"bytes\":0");  // keys in ascending order
  EXPECT_EQ(j["status"], "idle");
  EXPECT_EQ(j["phases"], (Json{{"tree", "idle"}, {"cleanup", "idle"}}));
  EXPECT_EQ(j["elapsed"], 0);
  EXPECT_EQ(j["tops"], Json::array());
  EXPECT_EQ(j["hasTree"], false);
  EXPECT_EQ(j["hasCleanup"], false);
  EXPECT_EQ(j["scannedAt"], -62135596800LL);
  EXPECT_EQ(j["restored"], false);
  EXPECT_EQ(j["cleaning"], (Json{{"active", false}, {"done", 0}, {"total", 0}, {"current", ""}, {"freed", 0}}));
  EXPECT_EQ(j["panicReport"], "");
  EXPECT_EQ(j["version"], "v0.1.5");
  EXPECT_EQ(j["home"], home.path());
  EXPECT_EQ(j["devRoots"], nullptr);
  // Order counts in this comparison: the home comes first, then the extra roots.
  Json roots = Json::array({home.path()});
  for (const std::string& extra : DefaultExtraRoots(home.path())) roots.push_back(extra);
  EXPECT_EQ(j["scanRoots"], roots);
  EXPECT_EQ(j["fda"], true);
  EXPECT_EQ(j["platform"], PlatformName());
}

// The window offers a mark only where the protected-places rule lets it through, so the
// lists it is given must be exactly what that rule refuses.
TEST_F(StatusTest, ProtectedPlacesAreWhatTheRuleRefuses) {
  Json p = status()["protected"];
  // ASSERT ends the test on a wrong size, before the lists are indexed below.
  ASSERT_EQ(p["names"].size(), 13u);
  ASSERT_EQ(p["endings"].size(), 5u);
  EXPECT_EQ(p["names"][1], "Documents");
  EXPECT_EQ(p["endings"][0], ".photoslibrary");
  for (const Json& name : p["names"]) {
    std::string place = home.path() + "/" + name.get<std::string>();
    // An empty result lets a place through. Documents itself must be refused while
    // Documents/inside passes, so a name guards the folder but not its contents.
    EXPECT_NE(sacred(place, home.path()), "") << place;
    EXPECT_EQ(sacred(place + "/inside", home.path()), "") << place;
  }
  for (const Json& ending : p["endings"]) {
    // The path lies outside the home on purpose: an ending such as .photoslibrary is refused there
    // too.
    EXPECT_NE(sacred("/anywhere/x" + ending.get<std::string>(), home.path()), "") << ending;
  }
}

TEST_F(StatusTest, ReadsTheScanFieldsAsTheyStand) {
  auto t0 = std::chrono::system_clock::from_time_t(1700000000);
  {
    // The block releases mu before status() below, whose handler locks it again.
    MutexLock lock(&s->mu);
    s->status = ScanStatus::kDone;
    s->root = "/r";
    s->startedAt = t0;
    // The odd 999us must be cut off, not rounded up: 2500.999 ms elapsed reads as 2500, and an end
    // 2.500999 s after t0 reads as 1700000002.
    s->finishedAt = t0 + 2500ms + 999us;
    s->hist.bytes["/r"] = 42;
    s->hist.dirs["/r"] = 7;
    // A second root shows that the lookup goes by root: a sum over the history would give 43, not
    // 42.
    s->hist.bytes["/other"] = 1;
    s->prog->Dirs = 3;
    s->prog->Bytes = 4096;
    s->prog->SetCurrent("/r/a");
    // Only the path is given here; the name "a" expected below is its last part.
    s->prog->InitTops({"/r/a"});
    s->prog->setTop("/r/a", "done", 100);
    s->tree = std::make_shared<Node>();
    s->cleanJob = std::make_shared<CleanJob>();
    s->cleanJob->done = 2;
    s->cleanJob->total = 5;
    s->cleanJob->current = "node_modules";
    s->cleanJob->freed = 1 << 20;
    s->cleanJob->active = true;
  }
  Json j = status();
  EXPECT_EQ(j["elapsed"], 2500);
  EXPECT_EQ(j["scannedAt"], 1700000002);
  EXPECT_EQ(j["expectedBytes"], 42);
  EXPECT_EQ(j["expectedDirs"], 7);
  EXPECT_EQ(j["dirs"], 3);
  EXPECT_EQ(j["bytes"], 4096);
  EXPECT_EQ(j["currentPath"], "/r/a");
  EXPECT_EQ(j["tops"], Json::parse(R"([{"name":"a","path":"/r/a","size":100,"state":"done"}])"));
  EXPECT_EQ(j["hasTree"], true);
  EXPECT_EQ(j["cleaning"],
            (Json{{"active", true}, {"done", 2}, {"total", 5}, {"current", "node_modules"}, {"freed", 1 << 20}}));
}

TEST(StatusTime, ElapsedAndScannedAt) {
  auto t0 = std::chrono::system_clock::from_time_t(1000);
  EXPECT_EQ(elapsedMs(std::nullopt, std::nullopt, t0), 0);
  EXPECT_EQ(elapsedMs(t0, std::nullopt, t0 + 1234ms), 1234);  // still running: up to now
  // Once finished, now is ignored, although it lies an hour later.
  EXPECT_EQ(elapsedMs(t0, t0 + 10ms, t0 + 1h), 10);
  EXPECT_EQ(unixSeconds(std::nullopt), -62135596800LL);
  EXPECT_EQ(unixSeconds(t0 + 999ms), 1000);
  EXPECT_EQ(unixSeconds(std::chrono::system_clock::from_time_t(0) - 1ms), -1);  // rounded down
}

}  // namespace
}  // namespace nuvra
