// Scanning from the outside: the real executable ($NUVRA_BIN) in dev mode with a temporary
// home, spoken to over HTTP, killed and started again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/places.h"
#include "tests/testing/dev_service.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using nuvra::testing::DevService;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;
using Json = nlohmann::json;

// Waits until no scan phase runs and the scan has a finish time.
Json waitScanned(DevService& svc) {
  // 1500 rounds with a 20 ms pause allow about 30 s, plus the time the requests take.
  for (int i = 0; i < 1500; ++i) {
    Json st = svc.get("/api/status");
    // A request without an answer yields a discarded value, not an object. It counts as still
    // running, so the loop asks again instead of indexing into it.
    bool running = !st.is_object() || st["status"] == "scanning";
    if (!running)
      for (auto& [k, v] : st["phases"].items()) running = running || v == "running";
    if (!running && st["scannedAt"].get<int64_t>() > 0) return st;
    std::this_thread::sleep_for(20ms);
  }
  // ADD_FAILURE marks the test failed but does not leave the function, which still has to return a
  // value; the caller's checks then run on whatever status comes back.
  ADD_FAILURE() << "the scan did not end";
  return svc.get("/api/status");
}

class ScanFromOutside : public ::testing::Test {
 protected:
  ScanFromOutside() {
    WriteProgram(bin.path(), "git", "exit 1\n");
    WriteProgram(bin.path(), "node", "exit 1\n");
    // One node_modules folder and one dist folder in the same project: the first scan is expected
    // to report exactly one entry of each kind.
    WriteFile(home.path() + "/Projects/shop/node_modules/pkg/index.js", std::string(400000, 'x'));
    WriteFile(home.path() + "/Projects/shop/dist/app.js", std::string(300000, 'x'));
    MakeDirs(home.path() + "/Documents");
  }
  std::string path() const { return bin.path() + ":/usr/bin:/bin"; }
  std::string snapshot() const { return AppDirsFromEnv(home.path()).state + "/last-scan.json"; }

  // Declared in the fixture, the folders outlive a DevService local to a test body, so the process
  // is killed before its home is removed.
  TempDir home, bin;
};

TEST_F(ScanFromOutside, ScanRestartAndStaleIds) {
  // Both values outlive the first service, to be compared with what the restarted one answers.
  std::string nmID, body;
  {
    DevService svc(home.path(), path());
    ASSERT_TRUE(svc.ready());
    auto r = svc.post("/api/scan", "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"ok\":true}\n");
    Json st = waitScanned(svc);
    EXPECT_EQ(st["status"], "done");
    EXPECT_EQ(st["root"], home.path());
    EXPECT_EQ(svc.get("/api/tree")["name"], "~");
    auto cr = svc.client().Get("/api/cleanup");
    ASSERT_TRUE(cr);
    // The raw text is kept, not the parsed report, so the check after the restart compares byte
    // for byte.
    body = cr->body;
    Json report = Json::parse(body);
    ASSERT_EQ(report["nodeModules"].size(), 1u);
    ASSERT_EQ(report["artifacts"].size(), 1u);
    nmID = report["nodeModules"][0]["id"];
    EXPECT_EQ(report["nodeModules"][0]["project"], "shop");
    EXPECT_EQ(report["artifacts"][0]["kind"], "dist");
    // rfind with position 0 is a prefix test: the id must start with "s1-c".
    EXPECT_EQ(nmID.rfind("s1-c", 0), 0u);
    // Killed without warning: the snapshot written at the end of the scan stays.
  }

  // Same home but a new process, so the status and report below can come only from what the first
  // one left on disk.
  DevService svc(home.path(), path());
  ASSERT_TRUE(svc.ready());
  Json st = svc.get("/api/status");
  EXPECT_EQ(st["status"], "done");
  EXPECT_TRUE(st["restored"].get<bool>());
  EXPECT_EQ(svc.client().Get("/api/cleanup")->body, body);

  ASSERT_EQ(svc.post("/api/scan", R"({"root":"~/Documents"})")->status, 200);
  st = waitScanned(svc);
  EXPECT_FALSE(st["restored"].get<bool>());
  EXPECT_EQ(st["root"], home.path() + "/Documents");
  // The restored id belongs to the previous scan now.
  ASSERT_EQ(svc.post("/api/clean", Json{{"ids", {nmID, "s2-c999"}}, {"mode", "trash"}}.dump())->status, 200);
  // Stays null if no result arrives within the 500 rounds, which the is_object check then reports.
  Json results;
  for (int i = 0; i < 500; ++i) {
    auto r = svc.client().Get("/api/clean-result");
    if (r && r->status == 200) {
      results = Json::parse(r->body);
      if (!svc.get("/api/status")["cleaning"]["active"].get<bool>()) break;
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(results.is_object()) << results.dump();
  std::string all = results.dump();
  // The two ids fail differently: the one from the first scan is stale, while "s2-c999" is
  // unknown. dump() leaves non-ASCII text as UTF-8, so the dash matches directly.
  EXPECT_NE(all.find("stale candidate from a previous scan \u2014 rescan and select again"), std::string::npos) << all;
  EXPECT_NE(all.find("unknown candidate"), std::string::npos) << all;
  EXPECT_TRUE(testing::Exists(home.path() + "/Projects/shop/node_modules/pkg/index.js"));
}

TEST_F(ScanFromOutside, HostileSnapshotsStartIdle) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string cases[] = {
      "",
      "{\"v\":1,\"root\":\"/x\",\"tree\":",
      deep,
      "{\"v\":1,\"root\":\"/x\",\"finishedAt\":\"2099-01-01T00:00:00Z\",\"tree\":{\"name\":[]},\"cleanup\":{}}",
      "{\"v\":1,\"root\":\"/x\",\"finishedAt\":\"2099-01-01T00:00:00Z\",\"tree\":{},\"cleanup\":{\"groups\":"
      "[{\"items\":[{\"paths\":[1]}]}]}}",
  };
  // The service of one round is killed at the end of the loop body, before the next snapshot
  // overwrites the file.
  for (const std::string& c : cases) {
    WriteFile(snapshot(), c);
    DevService svc(home.path(), path());
    // Cut to 80 characters, because the nested case alone is 200000 long.
    ASSERT_TRUE(svc.ready()) << c.substr(0, 80);
    Json st = svc.get("/api/status");
    EXPECT_EQ(st["status"], "idle") << c.substr(0, 80);
    EXPECT_FALSE(st["restored"].get<bool>());
    EXPECT_EQ(svc.client().Get("/api/tree")->status, 404);
    EXPECT_TRUE(svc.alive());
  }
}

}  // namespace
}  // namespace nuvra
