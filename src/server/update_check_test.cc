#include "server/update_check.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempHome;

TEST(NewerVersion, ComparesNumbersAsIntegers) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"v0.1.10", "v0.1.5", true},  // not text order
      {"v0.1.5", "v0.1.10", false},
      {"v0.2.0", "v0.1.5", true},
      {"v1.0.0", "v0.99.99", true},
      {"v0.1.6", "v0.1.5", true},
      {"v0.1.4", "v0.1.5", false},
      {"v0.1.5", "v0.1.5", false},                              // equal is not newer
      {"v0.1.05", "v0.1.5", false},                             // the same number
      {"v123456789012345678901234567890.0.0", "v0.1.5", true},  // no overflow
      {"v0.1.5", "v123456789012345678901234567890.0.0", false},
      {"0.2.0", "v0.1.5", false},  // unreadable candidates
      {"v0.2", "v0.1.5", false},
      {"V0.2.0", "v0.1.5", false},
      {"v0.2.0-beta", "v0.1.5", false},
      {" v0.2.0", "v0.1.5", false},
      {"v0.2.0", "0.1.5", false},  // unreadable current
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newerVersion(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  }
}

// A loopback manifest server. Each path answers one case; "/slow" and "/drip" trickle a
// newer manifest one byte at a time (about 1 s and 5 s) and "/stall" sends nothing until the
// test ends, then a newer manifest. finished(path) tells whether a trickle or stall has
// handed over its last byte.
class ManifestServer {
 public:
  ManifestServer() {
    auto json = [](int code, std::string body) {
      return [code, body](const httplib::Request&, httplib::Response& res) {
        res.status = code;
        res.set_content(body, "application/json");
      };
    };
    auto manifest = [&](const std::string& version, const std::string& url) {
      return "{\"version\":\"" + version + "\",\"url\":\"" + url + "\"}";
    };
    // The port is known only after binding; base() is filled below before any request.
    port_ = server_.bind_to_any_port("127.0.0.1");
    std::string site = base() + "/dl/";
    server_.Get("/newer", json(200, manifest("v0.1.10", site + "v0.1.10")));
    server_.Get("/minor", json(200, manifest("v0.2.0", site + "v0.2.0")));
    server_.Get("/equal", json(200, manifest(appVersion, site + "same")));
    server_.Get("/older", json(200, manifest("v0.1.4", site + "old")));
    server_.Get("/no-v", json(200, manifest("0.2.0", site + "x")));
    server_.Get("/two-parts", json(200, manifest("v0.2", site + "x")));
    server_.Get("/404", json(404, manifest("v0.2.0", site + "x")));
    server_.Get("/500", json(500, manifest("v0.2.0", site + "x")));
    server_.Get("/foreign", json(200, manifest("v0.2.0", "https://elsewhere.example/nuvra")));
    server_.Get("/lookalike", json(200, manifest("v0.2.0", base() + "/dlx/v0.2.0")));
    server_.Get("/malformed", json(200, "{\"version\":\"v0.2.0\",\"url\":"));
    server_.Get("/wrong-type", json(200, "{\"version\":2,\"url\":\"" + site + "x\"}"));
    server_.Get("/other-case", json(200, "{\"Version\":\"v0.2.0\",\"URL\":\"" + site + "v0.2.0\",\"notes\":[1]}"));
    server_.Get("/oversized", json(200, "{\"version\":\"v0.2.0\",\"url\":\"" + site + "x\",\"pad\":\"" +
                                            std::string(70000, 'a') + "\"}"));
    server_.Get("/long-tail", json(200, manifest("v0.2.0", site + "v0.2.0") + std::string(100000, ' ')));
    server_.Get("/redirect",
                [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(base() + "/newer"); });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::string body = "{\"version\":\"v0.2.0\",\"url\":\"" + base() + "/dl/x\"}";
      res.set_chunked_content_provider("application/json", [this, body](size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) sink.write(body.data() + offset, 1);
        if (offset + 1 >= body.size()) {
          finish("/slow");
          sink.done();
        }
        return !waitForEnd(20ms);
      });
    });
    server_.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      std::string body = std::string(250, ' ') + "{\"version\":\"v0.2.0\",\"url\":\"" + base() + "/dl/x\"}";
      res.set_chunked_content_provider("application/json", [this, body](size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) sink.write(body.data() + offset, 1);  // white space first, for about 5 s
        if (offset + 1 >= body.size()) {
          finish("/drip");
          sink.done();
        }
        return !waitForEnd(20ms);
      });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      waitForEnd(10s);
      finish("/stall");
      res.set_content("{\"version\":\"v0.2.0\",\"url\":\"" + base() + "/dl/x\"}", "application/json");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    EXPECT_TRUE(testing::WaitUntil([this] { return server_.is_running(); }));
  }

  ~ManifestServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ending_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  UpdateSource source(const std::string& path, std::chrono::milliseconds timeout = 5s) const {
    return {base() + path, base() + "/dl/", timeout};
  }
  bool finished(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    return finished_.count(path) > 0;
  }

 private:
  void finish(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    finished_.insert(path);
  }
  // Sleeps for d or until the server ends; true when it ends.
  bool waitForEnd(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, d, [this] { return ending_; });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ending_ = false;
  std::set<std::string> finished_;
};

TEST(FetchUpdate, AcceptsOnlyANewerVersionOnTheVendorSite) {
  ManifestServer server;
  struct Case {
    const char* path;
    const char* announced;  // nullptr: nothing announced
  } cases[] = {
      {"/newer", "v0.1.10"},     {"/minor", "v0.2.0"},    {"/equal", nullptr},     {"/older", nullptr},
      {"/no-v", nullptr},        {"/two-parts", nullptr}, {"/404", nullptr},       {"/500", nullptr},
      {"/foreign", nullptr},     {"/lookalike", nullptr}, {"/malformed", nullptr}, {"/wrong-type", nullptr},
      {"/other-case", "v0.2.0"},  // keys match without regard to case; extra keys are ignored
      {"/oversized", nullptr},    // the object does not end within 64 KiB
      {"/long-tail", "v0.2.0"},   // it does; what follows is not read
      {"/redirect", nullptr},     // one request, no redirects followed
      {"/missing", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<UpdateManifest> m = fetchUpdate(server.source(c.path), "v0.1.5");
    if (!c.announced) {
      EXPECT_FALSE(m.has_value()) << c.path << " announced " << (m ? m->version : "");
      continue;
    }
    ASSERT_TRUE(m.has_value()) << c.path;
    EXPECT_EQ(m->version, c.announced) << c.path;
    EXPECT_EQ(m->url, server.base() + "/dl/" + c.announced) << c.path;
  }
}

TEST(FetchUpdate, NoServerIsSilent) {
  EXPECT_FALSE(fetchUpdate({"http://127.0.0.1:1/latest.json", "http://127.0.0.1:1/"}, "v0.1.5"));
  EXPECT_FALSE(fetchUpdate({"not a url", "http://127.0.0.1:1/"}, "v0.1.5"));
}

// The time-out covers the whole exchange: a server that keeps sending one byte at a time,
// or that sends nothing, is given up on when it runs out, not after each quiet spell. Each
// would answer with a newer version in the end; the check has returned before it could.
TEST(FetchUpdate, GivesUpWhenTheWholeExchangeOutlastsTheTimeout) {
  {
    ManifestServer server;
    EXPECT_TRUE(fetchUpdate(server.source("/slow", 20s), "v0.1.5"));  // slow but in time
    EXPECT_TRUE(server.finished("/slow"));
  }
  for (const char* path : {"/slow", "/drip", "/stall"}) {
    ManifestServer server;
    EXPECT_FALSE(fetchUpdate(server.source(path, 500ms), "v0.1.5")) << path;
    EXPECT_FALSE(server.finished(path)) << path << ": the check waited for the whole answer";
  }
}

TEST(CheckUpdate, NewStateAnnouncesANewerVersionAndOpenDownloadOpensIt) {
  TempHome home;
  std::string bin = home / "bin";
  testing::WriteProgram(bin, "xdg-open", "printf '%s\\n' \"$@\" > \"" + home / "opened" + "\"\n");
  ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  ManifestServer server;
  std::shared_ptr<State> s = newState(Config{}, server.source("/minor"));
  std::string latest, url;
  testing::WaitUntil([&] {
    MutexLock lock(&s->mu);
    latest = s->latest;
    url = s->latestURL;
    return !latest.empty();
  });
  EXPECT_EQ(latest, "v0.2.0");
  EXPECT_EQ(url, server.base() + "/dl/v0.2.0");

  Reply w;
  s->handleOpenDownload(Request{"POST", "/api/open-download", {}, ""}, w);
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "{\"ok\":true}\n");
  EXPECT_EQ(testing::WaitForFile(home / "opened"), url + "\n");

  // A failed check leaves the fields empty.
  auto fresh = std::make_shared<State>();
  fresh->checkUpdate(server.source("/500"));
  EXPECT_EQ(fresh->latest, "");
  EXPECT_EQ(fresh->latestURL, "");
}

}  // namespace
}  // namespace nuvra
