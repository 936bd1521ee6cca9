// The scan endpoints through the route table, on a temporary home with fake outside
// programs; the phases' work is swapped for test doubles where a test needs control.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "config/config.h"
#include "platform/tool_paths.h"
#include "server/clean_job.h"
#include "server/crash_report.h"
#include "server/mux.h"
#include "server/routes.h"
#include "server/scan_api.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "server/update_check.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using testing::MakeDirs;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;

// A file with exactly bytes allocated.
void allocate(const std::string& path, int64_t bytes) {
  // Makes the parent folders first, so path must hold a slash; the part before its last slash is
  // the parent.
  MakeDirs(path.substr(0, path.rfind('/')));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  // posix_fallocate returns the error number itself and leaves errno alone, hence the comparison
  // with 0. It reserves real blocks, where ftruncate would leave a sparse file that takes almost
  // no disk space.
  ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0) << path;
  close(fd);
}

// Blocks the threads that wait on it until opened.
class Gate {
 public:
  // Marks the gate as reached before blocking, so waitReached() tells the test that a task really
  // is inside its work. After open() it returns at once.
  void wait() {
    std::unique_lock<std::mutex> l(mu_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(l, [this] { return open_; });
  }
  void waitReached() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return reached_; });
  }
  // Unlike wait(), leaves reached_ alone: the test can wait for a signal from a task without
  // looking like a task that arrived.
  void waitOpen() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> l(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Neither flag goes back to false, so a gate serves one pass; being kept as state, a signal
  // given before the other side waits is not lost.
  bool open_ = false, reached_ = false;
};

// Kept out of line so that it has a stack frame of its own. The crash report test searches for
// this exact message.
[[gnu::noinline]] TreeScan explodingWalk(const std::string&, Progress&, const Exclusions&) {
  throw std::runtime_error("walk exploded");
}

// Runs requests straight through the route table, without a socket, against a temporary home.
// Calling start() twice in a test plays a restart: the new state shares only the home's files with
// the old one.
class ScanAPI : public ::testing::Test {
 protected:
  ScanAPI() {
    testing::WriteProgram(bin_.path(), "git", "exit 1\n");
    testing::WriteProgram(bin_.path(), "node", "exit 1\n");
    MakeDirs(home("Projects"));
  }
  ~ScanAPI() override {
    // Let every background task of this test end (each holds its state) before the home
    // goes away.
    mux_.reset();
    // A count of 1 is the entry in states_ itself. The routes share the state too, so the count
    // could not fall that far had mux_ not been dropped first. After 4000 rounds of 5 ms, about 20
    // s for each state, the wait gives up.
    for (auto& st : states_) {
      for (int i = 0; i < 4000 && st.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
    }
  }

  std::string home(const std::string& rel = "") const { return rel.empty() ? home_.path() : home_ / rel; }

  // Later calls go to the state made last, since the route table is replaced; earlier states stay
  // in states_ so that the destructor can wait for their tasks.
  std::shared_ptr<State> start() {
    // No network: the update check reads from a port where nothing listens.
    auto s = newState(config::Load(), UpdateSource{"http://127.0.0.1:9/m", "https://x/", 200ms, 65536});
    // Must be set before the first scan, because the cleanup phase is handed this table to find
    // the volumes' trash folders.
    s->mountTable = nuvra::testing::kNoMounts;
    states_.push_back(s);
    mux_ = std::make_unique<Mux>();
    routes(s, *mux_);
    return s;
  }

  // Returns as soon as the handler does. A POST to /api/scan is therefore answered while the
  // phases still run in the background, and tests that need results call waitDone() next.
  Reply call(const std::string& method, const std::string& path, const std::string& body = "") {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    Reply w;
    mux_->Serve(r, w);
    return w;
  }
  Json json(const Reply& w) { return Json::parse(w.body); }
  Json status() { return json(call("GET", "/api/status")); }
  std::string error(const Reply& w) { return json(w).value("error", ""); }

  // Waits until the scan has ended: no phase running and a finish time set.
  Json waitDone() {
    for (int i = 0; i < 4000; ++i) {
      Json j = status();
      bool running = false;
      for (auto& [k, v] : j["phases"].items()) running = running || v == "running";
      // The status alone is not enough: it turns to "error" when one phase fails while the other
      // may still run. A scan under way reports a negative scannedAt, so a positive one shows that
      // the finish time was set.
      if (j["status"] != "scanning" && !running && j["scannedAt"].get<int64_t>() > 0) return j;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "scan did not end";
    return status();
  }

  // Members are destroyed in reverse order, so the two temporary folders, declared first, outlive
  // the environment, the tool paths, the routes and the states that refer to them.
  TempHome home_;
  TempDir bin_;
  // The fake git and node come first in the search and hide any real ones; the system folders stay
  // for the other programs.
  ScopedEnv pathEnv_{"PATH", bin_.path() + ":/usr/bin:/bin"};
  // Nothing named "none" is ever written to bin_, so these paths lead to no program and the
  // results do not depend on what the machine has installed.
  ScopedToolPaths tools_{ToolPaths{.xcodeSelect = bin_ / "none",
                                   .docker = {bin_ / "none"},
                                   .brew = {bin_ / "none"},
                                   .defaults = bin_ / "none",
                                   .mdls = bin_ / "none",
                                   .tmutil = bin_ / "none",
                                   .pgrep = bin_ / "none",
                                   .xcodeApps = bin_ / "none",
                                   .simctl = ""}};
  std::unique_ptr<Mux> mux_;
  std::vector<std::shared_ptr<State>> states_;
};

TEST_F(ScanAPI, ScansAFixtureHomeAndRestoresItAfterARestart) {
  allocate(home("Projects/shop/node_modules/blob"), 1 << 20);
  // 262144000 bytes are 250 MiB. The two files of this size give the lower bound for the scanned
  // bytes below, yet only this one may be listed as a big file.
  allocate(home("Movies/big.mov"), 262144000);
  allocate(home(".cargo/registry/cache/sim.img"), 262144000);  // claimed by the catalogue
  auto s = start();

  Reply w = call("POST", "/api/scan", R"({"Root": "~"})");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "{\"ok\":true}\n");
  Json st = waitDone();
  EXPECT_EQ(st["status"], "done");
  EXPECT_EQ(st["root"], home());
  EXPECT_EQ(st["phases"], (Json{{"tree", "done"}, {"cleanup", "done"}}));
  EXPECT_TRUE(st["hasTree"].get<bool>());
  EXPECT_TRUE(st["hasCleanup"].get<bool>());
  EXPECT_FALSE(st["restored"].get<bool>());
  EXPECT_GE(st["bytes"].get<int64_t>(), 2 * 262144000LL);
  EXPECT_EQ(st["expectedBytes"], st["bytes"]);  // this walk is now the history of the root
  EXPECT_EQ(st["expectedDirs"], st["dirs"]);
  EXPECT_EQ(st["cleanDone"], st["cleanTotal"]);
  EXPECT_EQ(st["cleanCurrent"], "done");

  Json tree = json(call("GET", "/api/tree"));
  EXPECT_EQ(tree["name"], "~");
  EXPECT_EQ(tree["path"], home());
  Reply cw = call("GET", "/api/cleanup");
  ASSERT_EQ(cw.status, 200);
  Json report = json(cw);
  ASSERT_EQ(report["nodeModules"].size(), 1u);
  ASSERT_EQ(report["bigFiles"].size(), 1u);
  EXPECT_EQ(report["bigFiles"][0]["path"], home("Movies/big.mov"));
  struct stat movie;
  // The expected size comes from the file system, not from the constant: 262144000 bytes are
  // 512000 units of 512, and st_blocks may count a few more.
  ASSERT_EQ(stat(home("Movies/big.mov").c_str(), &movie), 0);
  const int64_t movieSize = static_cast<int64_t>(movie.st_blocks) * 512;  // may hold a map block
  EXPECT_EQ(report["bigFiles"][0]["size"], movieSize);
  EXPECT_GT(report["bigFiles"][0]["mtime"].get<int64_t>(), 0);
  std::string nmID = report["nodeModules"][0]["id"], bigID = report["bigFiles"][0]["id"];
  {
    MutexLock l(&s->mu);
    EXPECT_EQ(s->scanGen, 1);
    EXPECT_EQ(s->candidates.at(nmID).kind, CandidateKind::kNodeModules);
    EXPECT_EQ(s->candidates.at(bigID),
              (Candidate{home("Movies/big.mov"), CandidateKind::kBigFiles, {}, movieSize, {}, ""}));
    // The generation is part of each id, so an id from an earlier scan can be told apart by its
    // text.
    EXPECT_EQ(idGen(nmID), 1);
  }
  struct stat sb;
  ASSERT_EQ(stat(lastScanFile().c_str(), &sb), 0);
  // The snapshot lists paths from the user's home, so only the owner may read or write it.
  EXPECT_EQ(sb.st_mode & 0777, 0600u);

  // A restart restores the scan, its report and its ids.
  auto t = start();
  Json rst = status();
  EXPECT_EQ(rst["status"], "done");
  EXPECT_TRUE(rst["restored"].get<bool>());
  EXPECT_EQ(rst["scannedAt"], st["scannedAt"]);
  EXPECT_EQ(rst["elapsed"], st["elapsed"]);
  EXPECT_EQ(rst["dirs"], st["dirs"]);
  EXPECT_EQ(rst["tops"], Json::array());
  // Comparing the whole body also proves that the restored items keep their ids, which the
  // candidates below must still answer to.
  EXPECT_EQ(call("GET", "/api/cleanup").body, cw.body);
  {
    MutexLock l(&t->mu);
    EXPECT_EQ(t->candidates.count(nmID), 1u);
    EXPECT_EQ(t->candidates.count(bigID), 1u);
  }

  // The next scan moves the generation on: the old ids are stale.
  EXPECT_EQ(call("POST", "/api/scan", "").status, 200);
  EXPECT_FALSE(status()["restored"].get<bool>());
  waitDone();
  Json again = json(call("GET", "/api/cleanup"));
  // No request may follow in this scope: handlers run on this thread and would wait for the lock
  // it already holds.
  MutexLock l(&t->mu);
  // The restored state went on from generation 1 instead of starting over; otherwise the new ids
  // could equal the old ones and name other files.
  EXPECT_EQ(t->scanGen, 2);
  EXPECT_EQ(t->root, home());  // the first configured scan root
  EXPECT_EQ(t->candidates.count(nmID), 0u);
  EXPECT_EQ(again["nodeModules"][0]["id"].get<std::string>().rfind("s2-c", 0), 0u);
}

// The settings reply tells what each pattern kept out in the last scan: nothing known before
// a scan and after a restart, [] for a pattern that kept nothing out, else its roots in the
// settings' order with the folders counted once though both phases met them.
TEST_F(ScanAPI, TheSettingsTellWhatEachPatternKeptOut) {
  // The table below gives each root one node_modules folder. The one in Downloads lies only under
  // home, so this one, which lies under both roots, is counted for Projects alone. The pattern
  // "/Projects/old" is anchored: it matches from home, while from the developer root it would mean
  // Projects/Projects/old.
  MakeDirs(home("Projects/shop/node_modules/pkg"));
  MakeDirs(home("Projects/old/src"));
  MakeDirs(home("Downloads/tool/node_modules"));
  auto s = start();
  ASSERT_EQ(
      call(
          "PUT", "/api/config",
          R"({"scanRoots": ["~"], "devRoots": ["~/Projects"], "exclude": ["node_modules/", "*.iso", "/Projects/old"]})")
          .status,
      200);
  EXPECT_EQ(json(call("GET", "/api/config"))["excludeHits"], nullptr);

  ASSERT_EQ(call("POST", "/api/scan", "").status, 200);
  EXPECT_EQ(waitDone()["status"], "done");
  Reply w = call("GET", "/api/config");
  // In a braced Json value, a list made up of pairs that start with a string becomes an object and
  // other lists become arrays. The extra braces around a single row keep it an array of one
  // object.
  const Json want{
      {"node_modules/", {{{"root", home()}, {"folders", 1}}, {{"root", home("Projects")}, {"folders", 1}}}},
      {"*.iso", Json::array()},
      {"/Projects/old", {{{"root", home()}, {"folders", 1}}}},
  };
  EXPECT_EQ(json(w)["excludeHits"], want);
  // Beside the patterns, each hit naming its root first.
  EXPECT_NE(w.body.find(R"(,"excludeHits":{"*.iso":[],"/Projects/old":[{"root":")" + home() + R"(","folders":1}])"),
            std::string::npos)
      << w.body;
  // Saving the settings answers with the same table.
  EXPECT_EQ(json(call("PUT", "/api/config", R"({"scanRoots": ["~"], "exclude": ["*.iso"]})"))["excludeHits"], want);

  // The snapshot does not keep it.
  start();
  // Shows that a scan was restored, so the null below means that the table was not kept and not
  // that there was no scan.
  EXPECT_TRUE(status()["restored"].get<bool>());
  EXPECT_EQ(json(call("GET", "/api/config"))["excludeHits"], nullptr);
}

TEST_F(ScanAPI, RootsThatCannotBeScanned) {
  auto s = start();
  testing::WriteFile(home("file.txt"), "x");
  ASSERT_EQ(symlink(home("nowhere").c_str(), home("dangling").c_str()), 0);
  ASSERT_EQ(symlink(home("Projects").c_str(), home("link").c_str()), 0);
  struct Case {
    std::string root, want;
  } cases[] = {
      {home("missing"), "path not found: " + home("missing")},
      {"~/file.txt", "not a directory: " + home("file.txt")},
      {home("dangling"), "path not found: " + home("dangling")},
      {home("bad\xff"), "bad body"},  // not UTF-8: refused, never read as another path
  };
  // The bodies are joined by hand because Json refuses to write a string that is not UTF-8, and
  // the raw 0xff byte has to reach the parser. The wanted messages name the expanded path, not the
  // "~" as typed.
  for (const Case& c : cases) {
    Reply w = call("POST", "/api/scan", "{\"root\":\"" + c.root + "\"}");
    EXPECT_EQ(w.status, 400) << c.root;
    EXPECT_EQ(error(w), c.want) << c.root;
  }
  {
    // The JSON escape decodes to a NUL byte inside the path. A C file call would stop reading
    // there and find Projects, which exists, so the refusal shows that the whole string was
    // judged.
    Reply w = call("POST", "/api/scan", "{\"root\":\"" + home("Projects") + "\\u0000/x\"}");
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), "path not found: " + home("Projects") + std::string(1, '\0') + "/x");
  }
  // A refused root leaves the state as it was before the first scan.
  EXPECT_EQ(status()["status"], "idle");

  // A link to a folder is scanned under its target.
  EXPECT_EQ(call("POST", "/api/scan", R"({"root":"~/link"})").status, 200);
  EXPECT_EQ(status()["root"], home("Projects"));
  waitDone();
}

TEST_F(ScanAPI, WhileRunningResultsAreHiddenAndConflictsRefused) {
  auto s = start();
  auto gate = std::make_shared<Gate>();
  // Put in before the POST, as the phase reads it from a background task. The lambda shares
  // ownership of the gate, so the gate lives as long as the work does.
  s->work.tree = [gate](const std::string& root, Progress& p, const Exclusions&) {
    gate->wait();
    return ScanTree(root, p);
  };
  ASSERT_EQ(call("POST", "/api/scan", "{}").status, 200);
  // From here the tree task is held inside its work, so the checks below do not depend on timing.
  gate->waitReached();
  Json st = status();
  EXPECT_EQ(st["status"], "scanning");
  EXPECT_EQ(st["scannedAt"], -62135596800LL);
  EXPECT_EQ(st["phases"]["tree"], "running");
  // No earlier walk of this root exists in the fresh home, so there is no history to expect a size
  // from.
  EXPECT_EQ(st["expectedBytes"], 0);
  Reply w = call("POST", "/api/scan", "{}");
  EXPECT_EQ(w.status, 409);
  EXPECT_EQ(error(w), "scan already running");
  EXPECT_EQ(call("GET", "/api/tree").status, 404);
  EXPECT_EQ(error(call("GET", "/api/tree")), "no scan yet");
  gate->open();
  waitDone();
  EXPECT_EQ(call("GET", "/api/tree").status, 200);

  {
    // Fakes a running clean job by its flag alone. The scope ends before the next call because the
    // handler needs the same lock.
    MutexLock l(&s->mu);
    s->cleanJob = std::make_shared<CleanJob>();
    s->cleanJob->active = true;
  }
  w = call("POST", "/api/scan", "{}");
  EXPECT_EQ(w.status, 409);
  EXPECT_EQ(error(w), "cleaning in progress \u2014 let her finish first");
  MutexLock l(&s->mu);
  s->cleanJob->active = false;
}

TEST_F(ScanAPI, AFailedPhaseLeavesTheOtherPublishedAndACrashReport) {
  auto s = start();
  EXPECT_EQ(error(call("GET", "/api/panic-report")), "no crash report");
  s->work.tree = explodingWalk;
  ASSERT_EQ(call("POST", "/api/scan", "").status, 200);
  Json st = waitDone();
  EXPECT_EQ(st["status"], "error");
  EXPECT_EQ(st["phases"], (Json{{"tree", "error"}, {"cleanup", "done"}}));
  EXPECT_EQ(call("GET", "/api/cleanup").status, 200);
  EXPECT_EQ(call("GET", "/api/tree").status, 404);
  // A failed scan writes no snapshot, though its cleanup phase did succeed and is served.
  EXPECT_FALSE(testing::Exists(lastScanFile()));

  std::string report = st["panicReport"];
  EXPECT_EQ(report.rfind(crashReportDir(config::Home()) + "/panic-", 0), 0u) << report;
  Reply w = call("GET", "/api/panic-report");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(w.header("Cache-Control"), "no-store");
  EXPECT_EQ(w.body.rfind("NUVRA v0.1.5 \u2014 panic in tree phase at ", 0), 0u) << w.body;
  // The exception's text stands between blank lines, followed by the first stack frame.
  EXPECT_NE(w.body.find("\n\nwalk exploded\n\n#0 "), std::string::npos) << w.body;

  // The state still names the report after its file is gone, so the request fails with 500 instead
  // of the 404 given when there was none. The system's own reason ends the message and is not
  // compared.
  unlink(report.c_str());
  w = call("GET", "/api/panic-report");
  EXPECT_EQ(w.status, 500);
  EXPECT_EQ(error(w).rfind("report unreadable: open " + report + ": ", 0), 0u) << w.body;

  // A new scan may start; it clears the report.
  s->work = defaultScanWork();
  ASSERT_EQ(call("POST", "/api/scan", "").status, 200);
  // Read right after the start, so the old report is dropped when the new scan begins and not when
  // it ends.
  EXPECT_EQ(status()["panicReport"], "");
  EXPECT_EQ(waitDone()["status"], "done");
}

TEST_F(ScanAPI, ALatePhaseOfAnOlderScanNeverStoresIntoTheNewerOne) {
  auto s = start();
  auto gate = std::make_shared<Gate>();
  auto oldDone = std::make_shared<Gate>();
  int calls = 0;  // guarded by the sequence of the test: the second call starts after the first waits
  // The tree phase fails at once, which ends the first scan as an error while its cleanup is still
  // held at the gate. That is what lets a second scan overtake it.
  s->work.tree = explodingWalk;
  s->work.cleanup = [&calls, gate, oldDone](const std::vector<std::string>&, const Register& reg, Progress&,
                                            const Exclusions&, const std::string&) {
    Cleanup c;
    // The first call belongs to the old scan: it sleeps until the newer scan is done, then
    // registers "/old" and returns a result. The second call returns at once.
    if (++calls == 1) {
      gate->wait();
      c.DevRoots = {"old"};
      Item it;
      it.Path = "/old";
      it.ID = reg(Candidate{"/old", CandidateKind::kCaches, {}, 1, {}, ""});
      c.Caches.push_back(it);
      oldDone->open();
      return c;
    }
    c.DevRoots = {"new"};
    return c;
  };
  // Every background task holds the state; without any, only the test and its routes do.
  auto probe = std::make_shared<State>();
  Mux probeRoutes;
  routes(probe, probeRoutes);
  // Measures how many references the routes hold on a state without tasks: the probe's count less
  // the probe variable. Adding s and the entry in states_ gives the count to which s falls back
  // once its tasks are gone.
  const long idle = 2 + (probe.use_count() - 1);  // s, states_ and the routes
  ASSERT_EQ(call("POST", "/api/scan", "").status, 200);
  gate->waitReached();
  // waitDone() would not return here, since it also waits for the cleanup phase, which the gate
  // still holds.
  for (int i = 0; i < 2000 && status()["status"] != "error"; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(status()["status"], "error");

  // Puts back the tree work only; the cleanup double has to stay for the second scan's call.
  s->work.tree = defaultScanWork().tree;
  ASSERT_EQ(call("POST", "/api/scan", "").status, 200);  // the failed scan no longer blocks
  EXPECT_EQ(waitDone()["status"], "done");
  gate->open();
  oldDone->waitOpen();
  // The old task publishes (or not) right after, then lets the state go.
  ASSERT_TRUE(testing::WaitUntil([&] { return s.use_count() <= idle; }));

  Json st = status();
  EXPECT_EQ(st["status"], "done");
  EXPECT_EQ(st["phases"], (Json{{"tree", "done"}, {"cleanup", "done"}}));
  EXPECT_EQ(json(call("GET", "/api/cleanup"))["devRoots"], Json::array({"new"}));
  MutexLock l(&s->mu);
  // The late task had also registered a candidate, so it is not enough that its report was
  // dropped: its path must not have become something that can be cleaned.
  for (const auto& [id, c] : s->candidates) EXPECT_NE(c.path, "/old") << id;
}

TEST_F(ScanAPI, BigItemsAreTheFirstFortySafeUnclaimedFiles) {
  auto s = std::make_shared<State>();
  s->scanGen = 2;
  std::vector<BigFile> big;
  big.push_back(BigFile{"/etc/outside", 900, 1});
  big.push_back(BigFile{home(".npm/_cacache/x"), 800, 1});  // catalogue places
  big.push_back(BigFile{home(".gradle/caches/y"), 700, 1});
  big.push_back(BigFile{home(), 650, 1});
  // Sizes run from 600 down to 556. With the four refused entries ahead of them, f0 to f39 fill
  // the forty places and f40 to f44 are left out.
  for (int i = 0; i < 45; ++i) big.push_back(BigFile{home("f" + std::to_string(i)), 600 - i, 100 + i});
  MutexLock l(&s->mu);
  std::vector<Item> items = s->bigItems(big);
  ASSERT_EQ(items.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(items[i].Path, home("f" + std::to_string(i)));
    // Numbering starts at 1 with the first accepted file, so refused entries use up no id.
    EXPECT_EQ(items[i].ID, "s2-c" + std::to_string(i + 1));
    EXPECT_EQ(items[i].Size, 600 - i);
    EXPECT_EQ(items[i].Mtime, 100 + i);
  }
  EXPECT_EQ(s->candidates.size(), 40u);
  EXPECT_EQ(s->candidates.at("s2-c1"), (Candidate{home("f0"), CandidateKind::kBigFiles, {}, 600, {}, ""}));
  EXPECT_TRUE(s->bigItems({}).empty());
}

TEST_F(ScanAPI, AFileAHuntReportedIsNotAlsoABigFile) {
  auto s = std::make_shared<State>();
  s->candidates["s1-c1"] = Candidate{home("Downloads/tool.dmg"), CandidateKind::kInstaller, {}, 900, {}, ""};
  s->candidates["s1-c2"] = Candidate{home("proj/node_modules"), CandidateKind::kNodeModules, {}, 900, {}, ""};
  MutexLock l(&s->mu);
  // The first file is a candidate itself and the second lies inside a candidate folder. The third
  // only shares the leading text "node_modules", so the match has to end at a path separator.
  std::vector<Item> items =
      s->bigItems({BigFile{home("Downloads/tool.dmg"), 900, 1}, BigFile{home("proj/node_modules/x/blob.bin"), 800, 1},
                   BigFile{home("proj/node_modules-old/blob.bin"), 700, 1}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Path, home("proj/node_modules-old/blob.bin"));
}

}  // namespace
}  // namespace nuvra
