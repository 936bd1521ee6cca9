/*
 * Calls the settings handlers of State directly, with no server in between, and checks the reply
 * together with what ends up in memory and on disk. The fixture gives each test a throwaway HOME
 * and a State built from the settings found there, and call() hands a handler a made-up request
 * and returns the filled reply. Tests that save read the result back through config::Load(), the
 * raw file or a further request, so live and stored settings are checked apart. The last test
 * exercises splitRoots() without a State.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "config/config.h"
#include "platform/places.h"
#include "server/settings.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;

class SettingsApiTest : public ::testing::Test {
 protected:
  // The order of these members matters: home is built from tmp and env points HOME at home, so
  // each must follow the one it uses. Destruction runs backwards, so env goes before the folder it
  // refers to.
  TempDir tmp;
  std::string home = tmp / "home";
  ScopedEnv env{"HOME", home};
  std::shared_ptr<State> s;

  void SetUp() override {
    MakeDirs(home);
    // HOME already points into tmp here, and no settings file has been written there yet, so the
    // State starts from the defaults.
    s = newState(config::Load());
  }

  Reply call(void (State::*m)(const Request&, Reply&), std::string body = "") {
    Request r;
    r.body = std::move(body);
    Reply w;
    ((*s).*m)(r, w);
    return w;
  }
  // A body that is not valid JSON makes parse() throw, which fails the test at that call.
  static Json json(const Reply& w) { return Json::parse(w.body); }
};

TEST_F(SettingsApiTest, GetConfig) {
  MakeDirs(home + "/code");
  MakeDirs(tmp / "vol/Backup");
  WriteFile(tmp / "vol/Z file");
  MakeDirs(tmp / "run/Stick");
  // The expected volumes follow the order of this list. The missing folder adds nothing, and a
  // plain file such as "Z file" is listed beside the folders.
  s->volumeDirs = {tmp / "vol", tmp / "missing", tmp / "run"};
  Json j = json(call(&State::handleGetConfig));
  Json defaults = Json::array({home});
  for (const std::string& extra : DefaultExtraRoots(home)) defaults.push_back(extra);
  EXPECT_EQ(j["scanRoots"], defaults);
  EXPECT_EQ(j["devRoots"], nullptr);
  EXPECT_EQ(j["port"], 1313);
  EXPECT_EQ(j["home"], home);
  EXPECT_EQ(j["volumes"], (Json{tmp / "vol/Backup", tmp / "vol/Z file", tmp / "run/Stick"}));
  // The developer folders are looked up anew on every request.
  Json suggested = Json::array({home, home + "/code"});
  for (const std::string& extra : SuggestedExtraRoots(home)) suggested.push_back(extra);
  EXPECT_EQ(j["suggested"], suggested);
  EXPECT_EQ(j["configPath"], config::Dir() + "/config.json");

  // With no volume at all the reply holds null, not an empty array.
  s->volumeDirs = {tmp / "missing"};
  EXPECT_EQ(json(call(&State::handleGetConfig))["volumes"], nullptr);
}

TEST_F(SettingsApiTest, PutConfigAcceptsFoldersAndSaves) {
  MakeDirs(home + "/src");
  WriteFile(home + "/file.txt");
  // One body covers several input rules: the key "ScanRoots" is matched despite its capital, "~"
  // is expanded and blanks around "  ~/src " are cut. A missing path and a plain file are both
  // refused, and the refusals from the two lists share one "rejected" array, scan roots first.
  Reply w = call(&State::handlePutConfig,
                 R"({"ScanRoots": ["~", "/nonexistent/x", "  ~/src "], "devRoots": ["~/file.txt", "~/src"]})");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, Encode(Json{{"ok", true},
                                {"scanRoots", {home, home + "/src"}},
                                {"devRoots", {home + "/src"}},
                                {"rejected", {"/nonexistent/x", home + "/file.txt"}},
                                {"exclude", Json::array()},
                                {"excludeHits", nullptr}}) +
                        "\n");
  // Load() reads the file afresh, so this proves the save; the request further down shows that the
  // running State changed as well.
  Config saved = config::Load();
  EXPECT_EQ(saved.ScanRoots, (std::vector<std::string>{home, home + "/src"}));
  EXPECT_EQ(saved.DevRoots, (std::vector<std::string>{home + "/src"}));
  EXPECT_EQ(json(call(&State::handleGetConfig))["scanRoots"], (Json{home, home + "/src"}));
}

// Patterns that parse are kept in order, once; the others come back with the reason.
TEST_F(SettingsApiTest, PutConfigChecksExclusionPatterns) {
  // Blanks are cut before duplicates are looked for, so " *.iso " and "*.iso" count as one
  // pattern.
  Reply w = call(&State::handlePutConfig,
                 R"({"scanRoots": ["~", "/missing"], "exclude": [" *.iso ", "v[0-9", "*.iso", "#x", "!keep/"]})");
  EXPECT_EQ(w.status, 200);
  Json j = json(w);
  EXPECT_EQ(j["exclude"], (Json{"*.iso", "!keep/"}));
  // Refused folders appear as plain strings and refused patterns as objects with a reason, so a
  // reader of "rejected" must handle both shapes.
  EXPECT_EQ(j["rejected"], (Json{"/missing",
                                 {{"pattern", "v[0-9"}, {"reason", "has an unclosed [ — write \\[ for a bracket"}},
                                 {{"pattern", "#x"},
                                  {"reason",
                                   "starts with # and would be a comment — write \\# for a name that "
                                   "starts with #"}}}));
  EXPECT_EQ(config::Load().Exclude, (std::vector<std::string>{"*.iso", "!keep/"}));
  EXPECT_EQ(json(call(&State::handleGetConfig))["exclude"], (Json{"*.iso", "!keep/"}));
  // Without "exclude" the list stays.
  call(&State::handlePutConfig, R"({"scanRoots": ["~"]})");
  EXPECT_EQ(config::Load().Exclude, (std::vector<std::string>{"*.iso", "!keep/"}));
}

TEST_F(SettingsApiTest, PutConfigWithoutDevRootsWritesNull) {
  Reply w = call(&State::handlePutConfig, R"({"scanRoots": ["~", "/missing"]})");
  // A missing "devRoots" is stored as null, which is kept distinct from an empty list. The refused
  // folder does not fail the request, because one valid scan root remains.
  EXPECT_EQ(json(w), (Json{{"ok", true},
                           {"scanRoots", {home}},
                           {"devRoots", nullptr},
                           {"rejected", {"/missing"}},
                           {"exclude", Json::array()},
                           {"excludeHits", nullptr}}));
  EXPECT_NE(ReadFile(config::file()).find("\"devRoots\": null"), std::string::npos);
  EXPECT_EQ(json(call(&State::handlePutConfig, R"({"scanRoots": ["~"]})"))["rejected"], nullptr);
}

TEST_F(SettingsApiTest, PutConfigRefusals) {
  // The first five bodies cannot be read as a request: empty, cut short, wrong types, and one
  // whose string alone is 1,048,576 bytes, so that the whole passes 1 MiB. The last three are well
  // formed but leave no usable scan root; a valid devRoots does not stand in for one.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"", 400, "bad body"},
      {"{", 400, "bad body"},
      {R"({"scanRoots": "~"})", 400, "bad body"},
      {R"({"scanRoots": ["~"], "devRoots": [true]})", 400, "bad body"},
      {R"({"scanRoots": ")" + std::string(1 << 20, 'a') + R"("]})", 400, "bad body"},
      {R"({"scanRoots": []})", 400, "at least one valid scan root required"},
      {R"({"devRoots": ["~"]})", 400, "at least one valid scan root required"},
      {R"({"scanRoots": ["/missing", "~/nothing"]})", 400, "at least one valid scan root required"},
  };
  for (const auto& c : cases) {
    Reply w = call(&State::handlePutConfig, c.body);
    // The body is cut to 60 characters so that a failure on the oversized case stays printable.
    EXPECT_EQ(w.status, c.status) << c.body.substr(0, 60);
    EXPECT_EQ(json(w), (Json{{"error", c.error}})) << c.body.substr(0, 60);
  }
  EXPECT_FALSE(nuvra::testing::Exists(config::file()));  // nothing changed
}

TEST_F(SettingsApiTest, SaveFailuresAnswer500) {
  const std::string parent = config::Dir().substr(0, config::Dir().rfind('/'));
  WriteFile(parent);  // the settings folder cannot be made
  Reply w = call(&State::handlePutConfig, R"({"scanRoots": ["~"]})");
  EXPECT_EQ(w.status, 500);
  std::string want = "could not save config: mkdir " + parent + ": not a directory";
  EXPECT_EQ(json(w), (Json{{"error", want}}));
  EXPECT_EQ(s->cfg.ScanRoots, std::vector<std::string>{home});  // live, though not on disk

  w = call(&State::handleWelcome);
  EXPECT_EQ(w.status, 500);
  EXPECT_EQ(json(w), (Json{{"error", want}}));
  // Unlike the scan roots above, the welcome flag must stay off in memory when it could not be
  // saved.
  EXPECT_FALSE(s->cfg.Welcomed);
}

TEST_F(SettingsApiTest, WelcomeSavesTheFileAsLoadedWithTheFlag) {
  // The file is written after SetUp() built the State, so the live settings know nothing of it.
  // That lets the test tell which of the two the handler saves.
  WriteFile(config::file(), R"({"port": 0, "devRoots": [], "junk": 1})");
  s->cfg.ScanRoots = {"/live/only"};
  Reply w = call(&State::handleWelcome);
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "{\"ok\":true}\n");
  EXPECT_TRUE(s->cfg.Welcomed);
  EXPECT_EQ(s->cfg.ScanRoots, std::vector<std::string>{"/live/only"});
  // The saved text comes from the file: port 0 becomes 1313, the unknown key is gone and the
  // live-only scan root is absent. devRootsEmptyList carries the difference between [] and null.
  EXPECT_EQ(ReadFile(config::file()),
            config::Encode(Config{
                .Port = 1313, .ScanRoots = config::Default().ScanRoots, .Welcomed = true, .devRootsEmptyList = true}));
  EXPECT_NE(ReadFile(config::file()).find("\"devRoots\": [],"), std::string::npos);
}

TEST_F(SettingsApiTest, OpenDownloadAndPrivacy) {
  std::string bin = tmp / "bin";
  std::string log = tmp / "opened";
  WriteProgram(bin, "xdg-open", "echo \"$@\" >> '" + log + "'\n");
  ScopedEnv path("PATH", bin + ":/usr/bin:/bin");

  Reply w = call(&State::handleOpenDownload);
  EXPECT_EQ(w.status, 404);
  EXPECT_EQ(json(w), (Json{{"error", "no update known"}}));

  s->latestURL = "https://nuvra.example/download?v=0.2.0";
  EXPECT_EQ(call(&State::handleOpenDownload).status, 200);
  EXPECT_EQ(call(&State::handleOpenPrivacy).body, "{\"ok\":true}\n");
  // Linux has no Full Disk Access pane: only the download pages are opened, the second one
  // as a marker that every opening asked for so far has been started.
  s->latestURL = "https://nuvra.example/marker";
  EXPECT_EQ(call(&State::handleOpenDownload).status, 200);
  auto lines = [&] {
    std::vector<std::string> out;
    std::string text = ReadFile(log), line;
    for (std::istringstream in(text); std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());  // the openers run side by side
    return out;
  };
  // The reply does not wait for the opener, so the log has to be polled before its lines are
  // compared.
  EXPECT_TRUE(nuvra::testing::WaitUntil([&] { return lines().size() >= 2; }));
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"https://nuvra.example/download?v=0.2.0", "https://nuvra.example/marker"}));
}

TEST_F(SettingsApiTest, OpenerMissingIsSilent) {
  // The folder does not exist, so no opener can be found; the request must still answer 200.
  ScopedEnv path("PATH", tmp / "empty");
  s->latestURL = "https://nuvra.example/d";
  EXPECT_EQ(call(&State::handleOpenDownload).status, 200);
}

TEST_F(SettingsApiTest, QuitRepliesThenEnds) {
  std::atomic<int> ended{0};
  // Replacing exitSoon keeps the test process alive and counts the calls; the count must be 1 by
  // the time the handler has returned.
  s->exitSoon = [&] { ++ended; };
  Reply w = call(&State::handleQuit);
  EXPECT_EQ(w.body, "{\"ok\":true}\n");
  EXPECT_EQ(ended, 1);
}

TEST(SplitRoots, ExpandsAndSortsIntoTwoLists) {
  TempDir tmp;
  ScopedEnv env("HOME", tmp.path());
  MakeDirs(tmp / "a");
  ASSERT_EQ(symlink((tmp / "a").c_str(), (tmp / "link").c_str()), 0);
  // A trailing slash is cut, a link keeps its own name instead of its target's, and duplicates
  // stay: "~/a", "~/a/" and "~/a" give three equal entries. Refused paths are returned expanded
  // too.
  SplitResult r = splitRoots({"~/a", "~/link", "~/a/", "~/none", "~/a"});
  EXPECT_EQ(r.accepted, (std::vector<std::string>{tmp / "a", tmp / "link", tmp / "a", tmp / "a"}));
  EXPECT_EQ(r.rejected, std::vector<std::string>{tmp / "none"});
}

}  // namespace
}  // namespace nuvra
