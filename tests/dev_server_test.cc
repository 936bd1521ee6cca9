// Dev mode from the outside: the real executable ($NUVRA_BIN) with a temporary home on free
// loopback ports, spoken to over HTTP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/places.h"
#include "tests/testing/dev_service.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::SpawnNuvra;
using nuvra::testing::TempDir;
using nuvra::testing::WaitForFile;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;
using Clock = std::chrono::steady_clock;

// A listening loopback socket that accepts nothing and answers nothing.
class Squatter {
 public:
  // Port 0 lets the kernel choose a free port, which port() then reports. If the port is taken,
  // ok() is false and port() stays 0.
  explicit Squatter(int port) {
    // Close-on-exec keeps a program started meanwhile from inheriting the socket, which would hold
    // the port after this object is gone.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0;
    if (ok_) {
      socklen_t len = sizeof a;
      // Reads back the port actually bound, needed when 0 was asked for.
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
    }
  }
  ~Squatter() { close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  int port_ = 0;
};

// A first port p such that p..p+count-1 are all free now.
int freePorts(int count) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    Squatter probe(0);
    int p = probe.port();
    // Keeps the run inside the range of ports: with p = 65530 and a count of 10 it would pass the
    // end, so another port is tried.
    if (p + count > 65535) continue;
    bool allFree = true;
    // Starts at 1 because probe itself holds p. Each temporary Squatter releases its port at the
    // end of the statement. For a count of 3 and p = 40000 it tries 40001 and 40002.
    for (int i = 1; i < count && allFree; ++i) allFree = Squatter(p + i).ok();
    if (allFree) return p;
  }
  // Marks the test as failed without ending it; the caller goes on with port 0.
  ADD_FAILURE() << "no run of free ports";
  return 0;
}

// The executable as a child process with its output in files. Killed at the end if alive.
class Nuvra {
 public:
  // The running count gives each child files of its own, such as out-1 and out-1.err, so two
  // children in one folder do not mix their output. With seedToken the child works with the fixed
  // kDevToken that banner() expects; without it the program makes its own secret.
  Nuvra(const TempDir& dir, const std::string& home, std::vector<std::string> args, std::string path = "",
        bool seedToken = true)
      : out_(dir / ("out-" + std::to_string(++count_))), err_(out_ + ".err") {
    pid_ = SpawnNuvra(args, home, path, out_, err_, seedToken);
  }
  ~Nuvra() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status once the process ended within limit.
  std::optional<int> wait(std::chrono::milliseconds limit = 10s) {
    // Polls without blocking, so a child that hangs costs no more than the limit and gives an
    // empty result. The status is kept, because a child can be reaped only once; a second call
    // returns it directly.
    auto end = Clock::now() + limit;
    while (!status_ && Clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        // A child ended by a signal is reported as a shell does it: signal 9 gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return status_;
  }
  // Waits until standard output holds text.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = 10s) {
    auto end = Clock::now() + limit;
    // Reads the whole file again every 10 ms. It does not look at whether the child still runs, so
    // one that ended early uses up the full limit before false comes back.
    while (Clock::now() < end) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }
  pid_t pid() const { return pid_; }

 private:
  static inline int count_ = 0;
  std::string out_, err_;
  pid_t pid_ = -1;
  // Empty until wait() has reaped the child; the destructor relies on this.
  std::optional<int> status_;
};

class DevServerTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string home = tmp / "home";
  void SetUp() override { MakeDirs(home); }

  // The complete expected standard output of a start with the seeded token. Tests compare it for
  // equality, so a change to the program's banner has to be made here too.
  std::string banner(int port) {
    const AppDirs dirs = AppDirsFromEnv(home);
    std::string roots = home;
    for (const std::string& extra : DefaultExtraRoots(home)) roots += ", " + extra;
    // The "State:" line appears only where the state and settings folders differ.
    return "\n  🧹  NUVRA — she is not pleased with your disk\n\n  UI:         http://localhost:" +
           std::to_string(port) + "/?token=" + nuvra::testing::kDevToken + "\n  Scan roots: " + roots +
           "\n  Dev roots:  \n" + (dirs.state == dirs.config ? "" : "  State:      " + dirs.state + "\n") +
           "  Config:     " + dirs.config + "\n\n";
  }
};

httplib::Client client(int port) {
  httplib::Client c("127.0.0.1", port);
  // Every request of this client carries the auth headers. The test of the secret builds a client
  // without them.
  c.set_default_headers(nuvra::testing::AuthHeaders());
  c.set_connection_timeout(5, 0);
  // Generous: a sanitizer build on a loaded machine needs seconds for a 1 MiB body.
  c.set_read_timeout(30, 0);
  return c;
}

TEST_F(DevServerTest, ServesTheApiAndThePageBehindTheGuardsUntilQuit) {
  int port = freePorts(1);
  Nuvra app(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)});
  // "Config:" stands in the last line of the banner, so the lines above it have been written by
  // then.
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();
  EXPECT_EQ(app.out(), banner(port));

  auto c = client(port);
  auto status = c.Get("/api/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_EQ(status->get_header_value("X-Nuvra"), "1");
  EXPECT_EQ(nlohmann::json::parse(status->body)["status"], "idle");

  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<html"), std::string::npos);

  // An empty reply means that the body is not compared. An empty allow is compared, so answers
  // other than 405 must carry no Allow header. The 404 from open-download is a success for the
  // guard: a request whose Origin is the server's own gets through to the route.
  struct Case {
    const char* method;
    const char* path;
    httplib::Headers headers;
    std::string body;
    int status;
    std::string reply;
    std::string allow = "";
  } cases[] = {
      {"GET", "/api/config", {{"Host", "LOCALHOST:" + std::to_string(port)}}, "", 200, ""},
      {"GET",
       "/api/config",
       {{"Host", "192.168.1.5:" + std::to_string(port)}},
       "",
       403,
       "{\"error\":\"NUVRA answers only on localhost\"}\n"},
      {"POST",
       "/api/open-download",
       {{"Origin", "https://evil.example"}},
       "",
       403,
       "{\"error\":\"cross-origin request refused\"}\n"},
      {"POST",
       "/api/open-download",
       {{"Host", "localhost:" + std::to_string(port)}, {"Origin", "http://localhost:" + std::to_string(port)}},
       "",
       404,
       "{\"error\":\"no update known\"}\n"},
      {"PUT", "/api/config", {}, "", 400, "{\"error\":\"bad body\"}\n"},
      {"PUT",
       "/api/config",
       {},
       "{\"scanRoots\":[\"" + std::string(1 << 20, 'x') + "\"]}",
       400,
       "{\"error\":\"bad body\"}\n"},
      {"DELETE", "/api/config", {}, "", 405, "Method Not Allowed\n", "GET, HEAD, PUT"},
      {"FOO", "/api/config", {}, "", 405, "Method Not Allowed\n", "GET, HEAD, PUT"},
      {"PROPFIND", "/api/scan", {}, "", 405, "Method Not Allowed\n", "GET, HEAD, POST"},
      {"PROPFIND", "/index.html", {}, "", 405, "Method Not Allowed\n", "GET, HEAD"},
      {"GET", "/api/nothing", {}, "", 404, "404 page not found\n"},
  };
  for (const auto& k : cases) {
    // Built by hand so that methods without a call of their own in the client, such as FOO, can be
    // sent as well.
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    req.headers = k.headers;
    req.body = k.body;
    if (!k.body.empty()) req.set_header("Content-Type", "application/json");
    auto res = c.send(req);
    ASSERT_TRUE(res) << k.method << " " << k.path;
    EXPECT_EQ(res->status, k.status) << k.method << " " << k.path;
    if (!k.reply.empty()) {
      EXPECT_EQ(res->body, k.reply) << k.method << " " << k.path;
    }
    EXPECT_EQ(res->get_header_value("Allow"), k.allow) << k.method << " " << k.path;
  }

  // The settings round trip, through the file.
  auto put = c.Put("/api/config", R"({"scanRoots": [" ~ ", "/does/not/exist"]})", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  EXPECT_EQ(nlohmann::json::parse(put->body),
            nlohmann::json::parse(R"({"ok":true,"scanRoots":[")" + home +
                                  R"("],"devRoots":null,"rejected":["/does/not/exist"],"exclude":[],)"
                                  R"("excludeHits":null})"));
  auto got = c.Get("/api/config");
  ASSERT_TRUE(got);
  auto cfg = nlohmann::json::parse(got->body);
  EXPECT_EQ(cfg["scanRoots"], nlohmann::json::array({home}));
  EXPECT_EQ(cfg["port"], 1313);  // the configured port, not the one in use
  // Compared as text, so the order of the keys, the indent of two spaces and the missing newline
  // at the end all count.
  EXPECT_EQ(ReadFile(AppDirsFromEnv(home).config + "/config.json"),
            "{\n  \"port\": 1313,\n  \"scanRoots\": [\n    \"" + home +
                "\"\n  ],\n  \"devRoots\": null,\n  \"welcomed\": false,\n  \"exclude\": [],\n  \"kept\": []\n}");

  auto quit = c.Post("/api/quit");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->body, "{\"ok\":true}\n");
  // Quitting through the API is a regular end: exit status 0, within five seconds.
  EXPECT_EQ(app.wait(5s), std::optional<int>(0));
}

// The service of a test lists no volume of this machine: its own mount table, seen through
// its own root (its mount namespace), is empty, while the machine's has mounts.
TEST_F(DevServerTest, SeesAnEmptyMountTable) {
  int port = freePorts(1);
  Nuvra app(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)});
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();
  const std::string pid = std::to_string(app.pid());
  // This is the child's table as seen from the test's side. The paths below go through the child's
  // own root, where another file lies in its place.
  ASSERT_FALSE(ReadFile("/proc/" + pid + "/mountinfo").empty());
  // Checked first, so that the empty text below comes from a file that is really there.
  ASSERT_TRUE(nuvra::testing::Exists("/proc/" + pid + "/root/proc/" + pid + "/mountinfo"));
  EXPECT_EQ(ReadFile("/proc/" + pid + "/root/proc/" + pid + "/mountinfo"), "");
}

TEST_F(DevServerTest, MapsNoWindowLibrariesAndServesTheBuiltTwins) {
  int port = freePorts(1);
  Nuvra app(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)});
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();

  // The window's libraries are for window mode only.
  std::string maps = ReadFile("/proc/" + std::to_string(app.pid()) + "/maps");
  // An empty text would pass every search below without proving anything.
  ASSERT_FALSE(maps.empty());
  for (const char* lib : {"libwebkit", "libjavascriptcore", "libgtk", "libgdk", "nuvra-window"}) {
    EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
  }

  auto c = client(port);
  auto page = c.Get("/", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(page->get_header_value("Vary"), "Accept-Encoding");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  EXPECT_NE(page->body.find("<html"), std::string::npos);  // the client has decoded it
  std::string tag = page->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());
  // Sending the tag back asks whether the page has changed; as it has not, the answer is 304
  // without a body.
  auto again = c.Get("/", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());

  // The page's first hashed asset (a script or a style), in brotli.
  auto plain = c.Get("/");
  ASSERT_TRUE(plain);
  size_t at = plain->body.find("/assets/");
  // Skips only what is left of the test; the checks above have already run.
  if (at == std::string::npos) GTEST_SKIP() << "a placeholder page without assets";
  // Cuts from "/assets/" up to the closing quote of the attribute: src="/assets/a.js" gives
  // /assets/a.js.
  std::string script = plain->body.substr(at, plain->body.find('"', at) - at);
  auto js = c.Get(script, {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(js);
  EXPECT_EQ(js->status, 200) << script;
  // Three encodings are offered here, and brotli is the one chosen.
  EXPECT_EQ(js->get_header_value("Content-Encoding"), "br") << script;
  // 31536000 seconds are 365 days. A name with a hash changes along with its content, so the copy
  // can be kept, while the page keeps its name and is checked again each time.
  EXPECT_EQ(js->get_header_value("Cache-Control"), "public, max-age=31536000, immutable") << script;
}

TEST_F(DevServerTest, OnlyTheInstallsSecretOpensTheApiAndThePage) {
  int port = freePorts(1);
  // No token is seeded, so the program has to make one itself.
  Nuvra app(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)}, "", /*seedToken=*/false);
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();

  // The secret was made for this install: 64 hex digits in a file only its user can read.
  const std::string file = nuvra::testing::StateDir(home) + "/dev-token";
  std::string secret = ReadFile(file);
  // 64 digits and a newline, which pop_back removes. The check is fatal because pop_back on an
  // empty string is undefined.
  ASSERT_EQ(secret.size(), 65u);
  secret.pop_back();
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string addr = "http://localhost:" + std::to_string(port);
  EXPECT_NE(app.out().find("  UI:         " + addr + "/?token=" + secret + "\n"), std::string::npos) << app.out();

  // Has no default auth headers, so each case below is judged by its own headers alone.
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  const std::string refused =
      "{\"error\":\"NUVRA answers only the browser she opened — use the address in her banner\"}\n";
  // Covers both ways to present the secret, as a bearer token and as one cookie among others. The
  // fixed token of the other tests is refused here, and so is the secret with its first digit
  // missing.
  struct Case {
    const char* method;
    const char* path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"GET", "/api/status", {}, 403},
      {"POST", "/api/empty-trash", {}, 403},
      {"GET", "/api/config", {{"Authorization", "Bearer " + secret}}, 200},
      {"GET", "/api/config", {{"Authorization", "Bearer " + std::string(nuvra::testing::kDevToken)}}, 403},
      {"GET", "/api/config", {{"Cookie", "a=b; nuvra-token=" + secret}}, 200},
      {"GET", "/api/config", {{"Cookie", "nuvra-token=" + secret.substr(1)}}, 403},
      {"GET", "/", {}, 403},
      {"GET", "/", {{"Cookie", "nuvra-token=" + secret}}, 200},
      {"GET", "/?token=wrong", {}, 403},
  };
  for (const auto& k : cases) {
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    req.headers = k.headers;
    auto res = c.send(req);
    ASSERT_TRUE(res) << k.method << " " << k.path;
    EXPECT_EQ(res->status, k.status) << k.method << " " << k.path;
    // rfind with position 0 tests for a prefix. Refused API calls get the JSON error, refused
    // pages a text that names the command to start with.
    if (k.status == 403 && std::string(k.path).rfind("/api/", 0) == 0) {
      EXPECT_EQ(res->body, refused) << k.path;
    }
    if (k.status == 403 && std::string(k.path).rfind("/api/", 0) != 0) {
      EXPECT_NE(res->body.find("nuvra -dev-server"), std::string::npos) << k.path;
    }
  }

  // The address in the banner sets the cookie and leaves the secret out of the address bar.
  auto open = c.Get(("/?token=" + secret).c_str());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 303);
  EXPECT_EQ(open->get_header_value("Location"), "/");
  EXPECT_EQ(open->get_header_value("Set-Cookie"), "nuvra-token=" + secret + "; Path=/; HttpOnly; SameSite=Strict");

  // A second start of the same install finds this one with the stored secret.
  Nuvra second(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)}, "", false);
  EXPECT_EQ(second.wait(), std::optional<int>(0));
  EXPECT_EQ(second.out(), "\n  🧹  NUVRA is already running — " + addr + "/?token=" + secret + "\n\n");
}

TEST_F(DevServerTest, SkipsAPortHeldByAnotherProgram) {
  // Three ports in a row: the first is held, the second is free and expected to be used, the third
  // is held again.
  int port = freePorts(3);
  Squatter other(port);
  Squatter later(port + 2);  // busy, but never reached
  ASSERT_TRUE(other.ok());
  // Flags are also accepted with two dashes, and a value after an equals sign.
  Nuvra app(tmp, home, {"--dev-server", "--no-open", "--port=" + std::to_string(port)});
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();
  EXPECT_EQ(app.out(), banner(port + 1));
}

TEST_F(DevServerTest, TenBusyPortsCannotStart) {
  int port = freePorts(10);
  // Held by pointer, so that a growing vector leaves each Squatter where it is and its socket is
  // closed once, at the end of the test.
  std::vector<std::unique_ptr<Squatter>> held;
  for (int i = 0; i < 10; ++i) held.push_back(std::make_unique<Squatter>(port + i));
  Nuvra app(tmp, home, {"-dev-server", "-no-open", "-port", std::to_string(port)});
  EXPECT_EQ(app.wait(), std::optional<int>(1));
  // The message names the last port tried, nine above the first: for 40000 it is 40009.
  EXPECT_EQ(app.err(), "NUVRA could not start: listen tcp 127.0.0.1:" + std::to_string(port + 9) +
                           ": bind: address already in use\n");
  // The banner must not appear when no port could be opened.
  EXPECT_EQ(app.out(), "");
}

TEST_F(DevServerTest, ASecondStartFindsTheFirstAndPointsTheBrowserThere) {
  // The configured port comes from the settings file.
  int port = freePorts(2);
  WriteFile(AppDirsFromEnv(home).config + "/config.json", "{\"port\": " + std::to_string(port) + "}");
  // Started without -port, so the port can only come from the settings file written above.
  Nuvra first(tmp, home, {"-dev-server", "-no-open"});
  ASSERT_TRUE(first.waitFor("Config:")) << first.err();

  std::string bin = tmp / "bin";
  std::string opened = tmp / "opened";
  // Replaces the browser opener and appends its arguments, so being called twice would show as a
  // second line.
  WriteProgram(bin, "xdg-open", "echo \"$@\" >> '" + opened + "'\n");
  // The folder with the replacement comes first in the path, and -no-open is left out because this
  // start is meant to open the browser.
  Nuvra second(tmp, home, {"-dev-server"}, bin + ":/usr/bin:/bin");
  EXPECT_EQ(second.wait(), std::optional<int>(0));
  std::string addr = "http://localhost:" + std::to_string(port) + "/?token=" + nuvra::testing::kDevToken;
  EXPECT_EQ(second.out(), "\n  🧹  NUVRA is already running — " + addr + "\n\n");
  EXPECT_EQ(WaitForFile(opened), addr + "\n");

  // The first one kept serving.
  EXPECT_TRUE(client(port).Get("/api/status"));
}

// On Linux the program's files live in the XDG places; those of the earlier layout under
// ~/Library move there at the first start, and nothing named Library stays in the home.
TEST_F(DevServerTest, LinuxFilesMoveToTheXdgPlaces) {
  if (std::string(PlatformName()) != "linux") GTEST_SKIP() << "the Linux layout";
  int port = freePorts(1);
  // Set before the child starts and before banner() works out the folders it expects, so that both
  // go by the same place.
  nuvra::testing::ScopedEnv xdg("XDG_CONFIG_HOME", tmp / "xdg-config");
  // The port is written only to the old place, so a banner with this port shows that the old
  // settings were taken over.
  WriteFile(home + "/Library/Application Support/NUVRA/config.json", "{\"port\": " + std::to_string(port) + "}");
  WriteFile(home + "/Library/Logs/NUVRA/panic-20260101-120000.log", "report");
  Nuvra app(tmp, home, {"-dev-server", "-no-open"});
  ASSERT_TRUE(app.waitFor("Config:")) << app.err();
  EXPECT_EQ(app.out(), banner(port));
  EXPECT_NE(app.out().find("Config:     " + tmp / "xdg-config/nuvra\n"), std::string::npos) << app.out();
  // Moving the files must print no warning.
  EXPECT_EQ(app.err(), "");

  auto c = client(port);
  auto got = c.Get("/api/config");
  ASSERT_TRUE(got);
  EXPECT_EQ(nlohmann::json::parse(got->body)["configPath"], tmp / "xdg-config/nuvra/config.json");
  auto status = c.Get("/api/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(nlohmann::json::parse(status->body)["platform"], "linux");
  EXPECT_FALSE(nuvra::testing::Exists(home + "/Library"));
  // Crash reports go to the state folder, which follows the home folder here, as the test sets
  // only the variable for settings.
  EXPECT_EQ(ReadFile(home + "/.local/state/nuvra/crash/panic-20260101-120000.log"), "report");
  struct stat st;
  ASSERT_EQ(stat((tmp / "xdg-config/nuvra").c_str(), &st), 0);
  // The mask leaves just the permission bits: the settings folder is open to its user alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DevServerTest, FlagErrorsAndHelp) {
  Nuvra help(tmp, home, {"-h"});
  // Asking for help ends with 0 and prints the usage on standard error.
  EXPECT_EQ(help.wait(), std::optional<int>(0));
  EXPECT_NE(help.err().find("-port int"), std::string::npos);
  EXPECT_NE(help.err().find("(default 1313)"), std::string::npos);

  Nuvra bad(tmp, home, {"-dev-server", "-port", "many"});
  // Flags that cannot be read end with 2, while a start that fails ends with 1, as in the last
  // case here.
  EXPECT_EQ(bad.wait(), std::optional<int>(2));
  // Only the beginning is compared, as the usage text follows it.
  EXPECT_EQ(bad.err().rfind("invalid value \"many\" for flag -port: parse error\nUsage of ", 0), 0u) << bad.err();

  Nuvra unknown(tmp, home, {"-verbose"});
  EXPECT_EQ(unknown.wait(), std::optional<int>(2));
  EXPECT_EQ(unknown.err().rfind("flag provided but not defined: -verbose\n", 0), 0u);

  // 70000 is a readable number, so it passes the flag parser and fails only when the ports are
  // tried. The message names the last of the ten, 70000 + 9.
  Nuvra range(tmp, home, {"-dev-server", "-no-open", "-port", "70000"});
  EXPECT_EQ(range.wait(), std::optional<int>(1));
  EXPECT_EQ(range.err(), "NUVRA could not start: listen tcp: address 70009: invalid port\n");
}

}  // namespace
}  // namespace nuvra
