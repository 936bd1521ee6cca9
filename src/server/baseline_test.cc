// Scans compared with the last scan of the same root, through the route table, on a
// temporary home; the cleanup phase is a stub whose one finding the test sizes.
#include "server/baseline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/mux.h"
#include "server/routes.h"
#include "server/state.h"
#include "server/update_check.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using testing::MakeDirs;
using testing::TempHome;

constexpr int64_t MiB = 1 << 20;

// A file of exactly bytes allocated, replacing what was there.
void allocate(const std::string& path, int64_t bytes) {
  MakeDirs(path.substr(0, path.rfind('/')));
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0) << path;
  close(fd);
}

class Baselines : public ::testing::Test {
 protected:
  ~Baselines() override {
    mux_.reset();
    for (auto& st : states_) {
      testing::WaitUntil([&] { return st.use_count() <= 1; }, 20s);
    }
  }

  std::string home(const std::string& rel = "") const { return rel.empty() ? home_.path() : home_ / rel; }

  void start() {
    auto s = newState(config::Load(), UpdateSource{"http://127.0.0.1:9/m", "https://x/", 200ms, 65536});
    s->mountTable = nuvra::testing::kNoMounts;
    auto cache = cacheSize_;
    std::string cachePath = home("Library/Caches/app");
    s->work.cleanup = [cache, cachePath](const std::vector<std::string>&, const Register&, Progress&, const Exclusions&,
                                         const std::string&) {
      Cleanup c;
      Item it;
      it.Path = cachePath;
      it.Size = cache->load();
      c.Caches.push_back(it);
      return c;
    };
    states_.push_back(s);
    mux_ = std::make_unique<Mux>();
    routes(s, *mux_);
  }

  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& query = "") {
    Request r;
    r.method = method;
    r.path = path;
    r.query = query;
    r.body = body;
    Reply w;
    mux_->Serve(r, w);
    return w;
  }
  Json get(const std::string& path, const std::string& query = "") {
    return Json::parse(call("GET", path, "", query).body);
  }

  void scan(const std::string& root) {
    ASSERT_EQ(call("POST", "/api/scan", Json{{"root", root}}.dump()).status, 200);
    Json st;
    bool ended = testing::WaitUntil(
        [&] {
          st = get("/api/status");
          return st["status"] == "error" || (st["status"] == "done" && st["scannedAt"].get<int64_t>() > 0);
        },
        20s);
    ASSERT_TRUE(ended) << "scan did not end";
    ASSERT_NE(st["status"], "error");
  }

  // The child of node named name.
  static Json child(const Json& node, const std::string& name) {
    for (const Json& c : node["children"]) {
      if (c["name"] == name) return c;
    }
    ADD_FAILURE() << "no child " << name;
    return Json::object();
  }

  TempHome home_;
  std::shared_ptr<std::atomic<int64_t>> cacheSize_ = std::make_shared<std::atomic<int64_t>>(5 * MiB);
  std::unique_ptr<Mux> mux_;
  std::vector<std::shared_ptr<State>> states_;
};

TEST_F(Baselines, EachScanIsComparedWithTheLastOfItsRootAcrossRestarts) {
  allocate(home("work/grows/a"), 2 * MiB);
  allocate(home("work/goes/b"), 4 * MiB);
  start();
  scan("~/work");
  Json first = get("/api/tree");
  EXPECT_TRUE(first["baselineAt"].is_null());
  EXPECT_TRUE(first["prev"].is_null());
  EXPECT_TRUE(child(first, "grows")["prev"].is_null());
  EXPECT_TRUE(get("/api/cleanup")["caches"][0]["prev"].is_null());
  const int64_t firstAt = get("/api/status")["scannedAt"];

  allocate(home("work/grows/a"), 6 * MiB);
  allocate(home("work/new/c"), 3 * MiB);
  std::filesystem::remove_all(home("work/goes"));
  cacheSize_->store(9 * MiB);
  scan("~/work");
  Json second = get("/api/tree");
  EXPECT_EQ(second["baselineAt"], firstAt);
  EXPECT_EQ(second["prev"], first["size"]);
  EXPECT_EQ(child(second, "grows")["prev"], child(first, "grows")["size"]);
  EXPECT_GT(child(second, "grows")["size"], child(second, "grows")["prev"]);
  EXPECT_TRUE(child(second, "new")["prev"].is_null());
  EXPECT_EQ(get("/api/cleanup")["caches"][0]["prev"], 5 * MiB);
  const std::string treeBody = call("GET", "/api/tree").body;
  const std::string reportBody = call("GET", "/api/cleanup").body;
  const int64_t secondAt = get("/api/status")["scannedAt"];

  // A restart restores the scan together with its baseline.
  start();
  EXPECT_EQ(call("GET", "/api/tree").body, treeBody);
  EXPECT_EQ(call("GET", "/api/cleanup").body, reportBody);

  // Another root in between: the next scan of the first one reads its baseline from disk.
  MakeDirs(home("elsewhere"));
  scan("~/elsewhere");
  EXPECT_TRUE(get("/api/tree")["baselineAt"].is_null());
  scan("~/work");
  Json third = get("/api/tree");
  EXPECT_EQ(third["baselineAt"], secondAt);
  EXPECT_EQ(child(third, "grows")["prev"], child(second, "grows")["size"]);
  EXPECT_EQ(child(third, "new")["prev"], child(second, "new")["size"]);
  EXPECT_EQ(get("/api/cleanup")["caches"][0]["prev"], 9 * MiB);

  // Every walk of the root is listed, oldest first.
  Json hist = get("/api/history", "root=" + home("work"));
  ASSERT_EQ(hist.size(), 3u);
  EXPECT_EQ(hist[0]["bytes"], first["size"]);
  EXPECT_EQ(hist[2]["bytes"], third["size"]);
  EXPECT_LE(hist[0]["scannedAt"], hist[2]["scannedAt"]);
  EXPECT_EQ(hist[0].size(), 3u);
  EXPECT_EQ(get("/api/history", "root=%7E%2Fwork"), hist);  // the scan's own reading of "~/work"
  EXPECT_EQ(get("/api/history", "root=" + home("never")), Json::array());
  Reply missing = call("GET", "/api/history");
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(Json::parse(missing.body).contains("error"));
}

TEST_F(Baselines, FilesAreBoundedAndNeverFollowLinks) {
  auto at = [](int s) { return std::chrono::system_clock::time_point(std::chrono::seconds(s)); };
  auto tree = std::make_shared<Node>();
  auto store = [&](const std::string& root, int t, int64_t gen, std::map<std::string, int64_t> f) {
    tree->Path = root;
    ASSERT_TRUE(storeBaseline(BaselineScan{root, at(t), gen, tree, std::move(f)}));
    // Distinct modification times, whatever the file system's resolution.
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, baselineFile(root).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
  };
  for (size_t i = 0; i <= kMaxBaselineRoots; ++i) store("/root" + std::to_string(i), 100 + int(i), int64_t(i), {});
  EXPECT_TRUE(loadBaselines("/root0").empty());  // the root written longest ago went first
  for (size_t i = 1; i <= kMaxBaselineRoots; ++i) {
    EXPECT_EQ(loadBaselines("/root" + std::to_string(i)).size(), 1u) << i;
  }

  // Scans of one root keep the latest two.
  store("/root1", 200, 20, {{"/x", 7}});
  store("/root1", 300, 30, {});
  std::vector<BaselineScan> both = loadBaselines("/root1");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].scanGen, 30);
  EXPECT_EQ(both[1].findings, (std::map<std::string, int64_t>{{"/x", 7}}));
  EXPECT_EQ(both[0].tree->Path, "/root1");
  // A restored scan's baseline is the one before it; a scan older than both has none.
  EXPECT_EQ(baselineBefore(both, 30, at(300))->scanGen, 20);
  EXPECT_EQ(baselineBefore(both, 5, at(50)), nullptr);

  // A baseline file that is a symbolic link is not read, not even when it points at one.
  ASSERT_EQ(unlink(baselineFile("/root2").c_str()), 0);
  ASSERT_EQ(symlink(baselineFile("/root3").c_str(), baselineFile("/root2").c_str()), 0);
  EXPECT_TRUE(loadBaselines("/root2").empty());
  EXPECT_EQ(loadBaselines("/root3").size(), 1u);
}

}  // namespace
}  // namespace nuvra
