// The reveal and Trash endpoints, on this system's file-manager side.
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "gtest/gtest.h"
#include "platform/places.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::TempHome;
using nuvra::testing::WriteFile;

class FinderApiTest : public ::testing::Test {
 protected:
  FinderApiTest() : path_env_("PATH", bin_.path()) { s_->mountTable = nuvra::testing::kNoMounts; }

  Reply call(void (State::*handler)(const Request&, Reply&), const std::string& body = "") {
    Request r;
    r.method = "POST";
    r.body = body;
    Reply w;
    ((*s_).*handler)(r, w);
    return w;
  }

  std::string home() const { return home_.path(); }
  std::string trash() const { return home_.path() + "/.local/share/Trash"; }

  TempHome home_;
  TempDir bin_;
  ScopedEnv path_env_;
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

#if defined(__linux__)

TEST_F(FinderApiTest, RevealShowsKnownCandidatesOnly) {
  std::vector<std::string> shown;  // the file manager itself is asked in platform/finder_test
  s_->reveal = [&](const std::string& path) { shown.push_back(path); };
  s_->candidates["s1-c1"] = Candidate{.path = home() + "/gone/since", .kind = CandidateKind::kCaches};
  for (const std::string& body : {std::string(R"({"id":"s1-c2"})"), std::string("garbage"), std::string()}) {
    Reply w = call(&State::handleReveal, body);
    EXPECT_EQ(w.status, 404);
    EXPECT_EQ(w.body, "{\"error\":\"not found\"}\n");
  }
  EXPECT_TRUE(shown.empty());
  Reply w = call(&State::handleReveal, R"({"ID":"s1-c1"})");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "{\"ok\":true}\n");
  EXPECT_EQ(shown, std::vector<std::string>{home() + "/gone/since"});
}

TEST_F(FinderApiTest, EmptyTrashRemovesEverythingAndZeroesTheReport) {
  WriteFile(trash() + "/files/a/deep/f", std::string(5000, 'x'));
  WriteFile(trash() + "/info/a.trashinfo", "[Trash Info]\n");
  WriteFile(trash() + "/files/b", "x");
  std::string elsewhere = WriteFile(bin_ / "target/keep", "x");
  symlink((bin_ / "target").c_str(), (trash() + "/files/link").c_str());

  // Without a stored report only the folder changes.
  EXPECT_EQ(call(&State::handleEmptyTrash).body, "{\"ok\":true}\n");
  EXPECT_FALSE(Exists(trash() + "/files/a"));
  EXPECT_FALSE(Exists(trash() + "/info/a.trashinfo"));
  EXPECT_FALSE(Exists(trash() + "/files/link"));
  EXPECT_TRUE(Exists(elsewhere));
  EXPECT_TRUE(Exists(trash() + "/files"));

  s_->cleanup = std::make_shared<Cleanup>();
  s_->cleanup->TrashSize = 12345;
  EXPECT_EQ(call(&State::handleEmptyTrash).status, 200);
  EXPECT_EQ(s_->cleanup->TrashSize, 0);
}

TEST_F(FinderApiTest, EmptyTrashRefusesATrashThatIsALink) {
  std::string outside = WriteFile(bin_ / "elsewhere/files/precious", "x");
  MakeDirs(home() + "/.local/share");
  symlink((bin_ / "elsewhere").c_str(), trash().c_str());
  s_->cleanup = std::make_shared<Cleanup>();
  s_->cleanup->TrashSize = 99;
  Reply w = call(&State::handleEmptyTrash);
  EXPECT_EQ(w.status, 500);
  EXPECT_EQ(w.body, "{\"error\":\"" + std::string(Texts().revealRefused) + trash() +
                        " is not a folder (a link or a file)\"}\n");
  EXPECT_TRUE(Exists(outside));
  EXPECT_EQ(s_->cleanup->TrashSize, 99);
}

TEST_F(FinderApiTest, TrashSizeMeasuresAndStoresWhenThereIsAReport) {
  EXPECT_EQ(call(&State::handleTrashSize).body, "{\"fda\":true,\"size\":0,\"unreadable\":[]}\n");
  WriteFile(trash() + "/files/x", std::string(10000, 'x'));
  Reply w = call(&State::handleTrashSize);
  EXPECT_NE(w.body, "{\"fda\":true,\"size\":0,\"unreadable\":[]}\n");
  s_->cleanup = std::make_shared<Cleanup>();
  w = call(&State::handleTrashSize);
  std::string size = w.body.substr(w.body.find("\"size\":") + 7);
  EXPECT_EQ(std::to_string(s_->cleanup->TrashSize) + ",\"unreadable\":[]}\n", size);
  EXPECT_GT(s_->cleanup->TrashSize, 0);
}

#endif  // __linux__

}  // namespace
}  // namespace nuvra
