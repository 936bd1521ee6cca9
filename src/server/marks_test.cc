#include "server/marks.h"

#include <memory>
#include <mutex>
#include <string>

#include "gtest/gtest.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::MakeDirs;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;

Node Dir(const std::string& path, int64_t size, std::vector<Node> children = {}) {
  return Node{.Name = path.substr(path.rfind('/') + 1), .Path = path, .Size = size, .Children = std::move(children)};
}

TEST(FindNode, WalkedFoldersOnly) {
  Node loose{.Name = "(loose files)", .Path = "/a", .Size = 5, .Files = true};
  Node smaller{.Name = "12 smaller", .Path = "/a/folded", .Size = 5, .Aggregate = true};
  Node disk = Dir("/", 100, {Dir("/a", 50, {Dir("/a/b", 20, {Dir("/a/b/c", 10)}), loose, smaller}), Dir("/ab", 5)});
  struct Case {
    std::string path;
    const Node* want;
  };
  const Case cases[] = {
      {"/", &disk},
      {"/a/b/c", &disk.Children[0].Children[0].Children[0]},
      {"/ab", &disk.Children[1]},
      {"/a/folded", nullptr},  // only inside an entry of smaller items
      {"/a/b/c/d", nullptr},   // deeper than the tree goes
      {"/a/b/", nullptr},
      {"/zzz", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(findNode(&disk, c.path), c.want) << c.path;
  EXPECT_EQ(findNode(nullptr, "/"), nullptr);
  EXPECT_EQ(findNode(&loose, "/a"), nullptr);
}

class MarkTest : public ::testing::Test {
 protected:
  MarkTest() : env_("HOME", home_.path()) {
    MakeDirs(home_ / "Downloads/old");
    s_->scanGen = 4;
    s_->candSeq = 7;
  }

  Reply mark(const std::string& body) {
    Request r;
    r.method = "POST";
    r.body = body;
    Reply w;
    s_->handleMark(r, w);
    return w;
  }

  std::string home() const { return home_.path(); }

  TempDir home_;
  ScopedEnv env_;
  std::shared_ptr<state> s_ = std::make_shared<state>();
};

TEST_F(MarkTest, ChecksInOrderThenRegistersAnExploreCandidate) {
  const std::string h = home();
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const Case before_scan[] = {
      {"", 400, "path required"},
      {"[1]", 400, "path required"},
      {R"({"path":""})", 400, "path required"},
      {R"({"path":"/etc"})", 400, "refusing to touch anything outside " + h},
      {R"({"PATH":")" + h + R"("})", 400, "refusing to touch anything outside " + h},
      {R"({"path":")" + h + R"(/Downloads"})", 400,
       "Nuvra won't touch ~/Downloads itself — she has standards. Pick something inside it instead."},
      {R"({"path":")" + h + R"(/Pictures/P.photoslibrary"})", 400,
       "That's a media library, not a folder — deleting it means losing the library. Nuvra refuses; use the "
       "owning app."},
      {R"({"path":")" + h + R"(/Downloads/old"})", 404, "no scan yet"},
  };
  for (const Case& c : before_scan) {
    Reply w = mark(c.body);
    EXPECT_EQ(w.status, c.status) << c.body;
    EXPECT_EQ(w.body, "{\"error\":\"" + c.error + "\"}\n") << c.body;
  }

  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->tree = std::make_shared<Node>(Dir(h, 900, {Dir(h + "/Downloads", 800, {Dir(h + "/Downloads/old", 700)})}));
    s_->tree->Name = "~";
  }
  Reply root = mark(R"({"path":")" + h + R"("})");
  EXPECT_EQ(root.body, "{\"error\":\"refusing to touch anything outside " + h + "\"}\n");
  Reply missing = mark(R"({"path":")" + h + R"(/Downloads/new"})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "{\"error\":\"not part of this scan — rescan and pick again\"}\n");

  Reply ok = mark(R"({"Path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"id\":\"s4-c8\",\"size\":700}\n");
  Reply again = mark(R"({"path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(again.body, "{\"id\":\"s4-c9\",\"size\":700}\n");
  std::lock_guard<std::mutex> lock(s_->mu);
  EXPECT_EQ(s_->candidates["s4-c8"], (candidate{.path = h + "/Downloads/old", .kind = "explore", .scannedSize = 700}));
  EXPECT_EQ(s_->candidates.size(), 2u);
}

TEST_F(MarkTest, ScanRootOtherThanHomeIsRefusedAsWholeScan) {
  const std::string h = home();
  s_->tree = std::make_shared<Node>(Dir(h + "/Downloads", 800, {Dir(h + "/Downloads/old", 700)}));
  Reply w = mark(R"({"path":")" + h + R"(/Downloads"})");  // protected first
  EXPECT_EQ(w.status, 400);
  s_->tree = std::make_shared<Node>(Dir(h + "/Downloads/old", 700));
  w = mark(R"({"path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(w.body, "{\"error\":\"that's the whole scan — zoom in and pick what should go\"}\n");
}

TEST(PruneCleanupSnapshot, DropsRowsByIdAndPathAndCountsTrashedBytes) {
  state s;
  s.pruneCleanupSnapshot("s1-c1", "/p", 10, true);  // no report: nothing to do

  Item nm{.ID = "s1-c1", .Path = "/h/p/node_modules"};
  Item other{.ID = "s1-c2", .Path = "/h/q/node_modules"};
  Item info{.ID = "s1-c1", .Path = "/h/p/node_modules"};
  auto fresh = [&] {
    auto c = std::make_shared<Cleanup>();
    c->NodeModules = {nm, other};
    c->Info = {info};
    c->Groups = {Group{.Key = "packages", .Items = {other, nm, nm}}, Group{.Key = "apps", .Items = {nm}}};
    c->TrashSize = 1000;
    return c;
  };

  s.cleanup = fresh();
  s.pruneCleanupSnapshot("s9-c9", "/h/none", 50, true);
  Cleanup unchanged = *fresh();
  unchanged.TrashSize = 1050;
  EXPECT_EQ(*s.cleanup, unchanged);

  s.pruneCleanupSnapshot("s1-c1", nm.Path, 300, true);
  EXPECT_EQ(s.cleanup->NodeModules, std::vector<Item>{other});
  EXPECT_EQ(s.cleanup->Groups[0].Items, std::vector<Item>{other});
  EXPECT_TRUE(s.cleanup->Groups[1].Items.empty());
  EXPECT_EQ(s.cleanup->Groups.size(), 2u);
  EXPECT_EQ(s.cleanup->Info, std::vector<Item>{info});
  EXPECT_EQ(s.cleanup->TrashSize, 1350);

  s.cleanup = fresh();
  s.pruneCleanupSnapshot("s1-c1", nm.Path, 300, false);
  EXPECT_EQ(s.cleanup->TrashSize, 1000);
  EXPECT_EQ(s.cleanup->NodeModules, std::vector<Item>{other});
}

}  // namespace
}  // namespace nuvra
