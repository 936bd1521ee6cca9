/*
 * Checks the lookup of folders in a scanned tree, the marking of one as a candidate, and the
 * pruning of the stored report. Trees are built by hand with Dir, so most paths in them need not
 * exist on disk. The marking tests set HOME to a temporary folder, store a tree in a State, send a
 * request body to handleMark and compare the reply and the candidates registered. The pruning
 * tests fill a Cleanup and call pruneCleanupSnapshot directly, then look at the rows and
 * candidates left.
 */
#include "server/marks.h"

#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>

#include "gtest/gtest.h"
#include "scan/node.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::MakeDirs;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;

// Builds a node with neither Files nor Aggregate set, which findNode therefore treats as a walked
// folder. The name is what follows the last slash: "b" for "/a/b", and empty for "/".
Node Dir(const std::string& path, int64_t size, std::vector<Node> children = {}) {
  return Node{.Name = path.substr(path.rfind('/') + 1), .Path = path, .Size = size, .Children = std::move(children)};
}

TEST(FindNode, WalkedFoldersOnly) {
  Node loose{.Name = "(loose files)", .Path = "/a", .Size = 5, .Files = true};
  Node smaller{.Name = "12 smaller", .Path = "/a/folded", .Size = 5, .Aggregate = true};
  // "/ab" stands next to "/a" to catch a plain prefix test: it starts with "/a" but does not lie
  // below it. The loose entry carries its folder's own path, "/a", as a node that must be skipped.
  Node disk = Dir("/", 100, {Dir("/a", 50, {Dir("/a/b", 20, {Dir("/a/b/c", 10)}), loose, smaller}), Dir("/ab", 5)});
  struct Case {
    std::string path;
    const Node* want;
  };
  // The wanted pointers lead into disk itself, because findNode returns the node inside the tree
  // it searched and not a copy.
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
  // The start node is held to the same rule: its path matches, but an entry for loose files is not
  // a folder.
  EXPECT_EQ(findNode(&loose, "/a"), nullptr);
}

class MarkTest : public ::testing::Test {
 protected:
  MarkTest() : env_("HOME", home_.path()) {
    MakeDirs(home_ / "Downloads/old");
    // Ids join scanGen and the next candSeq, so with 4 and 7 the first mark gets "s4-c8" and the
    // second "s4-c9".
    s_->scanGen = 4;
    s_->candSeq = 7;
  }

  // handleMark locks mu itself, so call this only while the test does not hold it.
  Reply mark(const std::string& body) {
    Request r;
    r.method = "POST";
    r.body = body;
    Reply w;
    s_->handleMark(r, w);
    return w;
  }

  std::string home() const { return home_.path(); }

  // Must stay declared before env_: members are built in this order, and env_ is constructed from
  // home_.path().
  TempDir home_;
  ScopedEnv env_;
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

TEST_F(MarkTest, ChecksInOrderThenRegistersAnExploreCandidate) {
  const std::string h = home();
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // No tree is stored yet, so these replies also prove the order of the checks: body, home rule
  // and protected places come before the look at the tree. Only the last path passes them all and
  // gets the 404. The home folder itself is refused with the same words as a path outside it.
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
    // The block ends the hold on mu before the next mark, which takes the lock again.
    MutexLock lock(&s_->mu);
    Node tree = Dir(h, 900, {Dir(h + "/Downloads", 800, {Dir(h + "/Downloads/old", 700)})});
    // The lookup compares paths only, so the displayed name "~" does not matter to it.
    tree.Name = "~";
    s_->tree = std::make_shared<Node>(std::move(tree));
  }
  // Here the tree's root is the home folder, so the home rule answers first and the "whole scan"
  // refusal is never reached.
  Reply root = mark(R"({"path":")" + h + R"("})");
  EXPECT_EQ(root.body, "{\"error\":\"refusing to touch anything outside " + h + "\"}\n");
  Reply missing = mark(R"({"path":")" + h + R"(/Downloads/new"})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "{\"error\":\"not part of this scan — rescan and pick again\"}\n");

  Reply ok = mark(R"({"Path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"id\":\"s4-c8\",\"size\":700}\n");
  // Marking the same folder again is not merged with the first mark: it registers a second
  // candidate under a new id.
  Reply again = mark(R"({"path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(again.body, "{\"id\":\"s4-c9\",\"size\":700}\n");
  MutexLock lock(&s_->mu);
  EXPECT_EQ(s_->candidates["s4-c8"],
            (Candidate{.path = h + "/Downloads/old", .kind = CandidateKind::kExplore, .scannedSize = 700}));
  EXPECT_EQ(s_->candidates.size(), 2u);
}

TEST_F(MarkTest, ScanRootOtherThanHomeIsRefusedAsWholeScan) {
  const std::string h = home();
  // The root is now Downloads, which the protected-places rule refuses before the path is compared
  // with the tree's root.
  s_->tree = std::make_shared<Node>(Dir(h + "/Downloads", 800, {Dir(h + "/Downloads/old", 700)}));
  Reply w = mark(R"({"path":")" + h + R"(/Downloads"})");  // protected first
  EXPECT_EQ(w.status, 400);
  // This root passes the home and protected-places rules, so the comparison with tree->Path is
  // what refuses it.
  s_->tree = std::make_shared<Node>(Dir(h + "/Downloads/old", 700));
  w = mark(R"({"path":")" + h + R"(/Downloads/old"})");
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(w.body, "{\"error\":\"that's the whole scan — zoom in and pick what should go\"}\n");
}

// "old-cache-\xff" and "old-cache-\xef\xbf\xbd" both show as "old-cache-\uFFFD": the exact
// bytes pick one; the shown name alone picks none.
TEST_F(MarkTest, NamesShownAlikeAreToldApartByTheirBytes) {
  const std::string h = home();
  const std::string odd = h + "/Downloads/old-cache-\xff";
  const std::string lookalike = h + "/Downloads/old-cache-\xef\xbf\xbd";
  s_->tree = std::make_shared<Node>(Dir(h, 900, {Dir(h + "/Downloads", 800, {Dir(odd, 10), Dir(lookalike, 20)})}));
  // Without rawPath the name is ambiguous: odd, shown with U+FFFD, equals the path that was sent.
  Reply shown = mark(R"({"path":")" + lookalike + R"("})");
  EXPECT_EQ(shown.status, 400);
  EXPECT_EQ(shown.body, "{\"error\":\"another folder shows under the same name — rescan and pick again\"}\n");
  // The path names lookalike but rawPath names odd, and the bytes win.
  Reply exact = mark(R"({"path":")" + lookalike + R"(","rawPath":")" + RawText(odd) + R"("})");
  EXPECT_EQ(exact.status, 200) << exact.body;
  Reply twin = mark(R"({"path":")" + lookalike + R"(","rawPath":")" + RawText(lookalike) + R"("})");
  EXPECT_EQ(twin.status, 200) << twin.body;
  // An undecodable rawPath is refused outright; falling back to the path beside it could pick the
  // wrong folder.
  Reply broken = mark(R"({"path":")" + lookalike + R"(","rawPath":"%zz"})");
  EXPECT_EQ(broken.status, 400);
  MutexLock lock(&s_->mu);
  // Refused marks return before an id is drawn, so the first refusal used no number and the two
  // accepted marks hold c8 and c9.
  EXPECT_EQ(s_->candidates["s4-c8"].path, odd);
  EXPECT_EQ(s_->candidates["s4-c8"].scannedSize, 10);
  EXPECT_EQ(s_->candidates["s4-c9"].path, lookalike);
}

// One file reported twice (an installer that is also a big file): cleaning either row
// takes the other away with it, and so does cleaning a folder that holds it.
TEST(PruneCleanupSnapshot, RowsOfTheSamePathGoWithTheCleanedOne) {
  State s;
  Item big{.ID = "s1-c1", .Path = "/h/Downloads/tool.dmg"};
  Item installer{.ID = "s1-c2", .Path = "/h/Downloads/tool.dmg"};
  Item inside{.ID = "s1-c3", .Path = "/h/proj/node_modules/.cache"};
  Item keep{.ID = "s1-c4", .Path = "/h/proj/node_modules-old"};
  s.cleanup = std::make_shared<Cleanup>();
  s.cleanup->BigFiles = {big};
  s.cleanup->Groups = {Group{.Key = "installers", .Items = {installer}},
                       Group{.Key = "caches", .Items = {inside, keep}}};
  for (const Item& i : {big, installer, inside, keep}) s.candidates[i.ID] = Candidate{.path = i.Path};
  s.candidates.erase("s1-c1");  // the cleaned one has left already
  // The big file goes by its id, the installer only by its equal path; the installer's candidate
  // must leave too, or its id could still be used.
  s.pruneCleanupSnapshot("s1-c1", big.Path, 5, true);
  EXPECT_TRUE(s.cleanup->BigFiles.empty());
  EXPECT_TRUE(s.cleanup->Groups[0].Items.empty());
  EXPECT_FALSE(s.candidates.count("s1-c2"));
  // No row has the id "s1-c9", so only the path decides. "/h/proj/node_modules/.cache" begins with
  // the path and a slash and goes; "/h/proj/node_modules-old" lacks the slash and stays.
  s.pruneCleanupSnapshot("s1-c9", "/h/proj/node_modules", 5, false);
  EXPECT_EQ(s.cleanup->Groups[1].Items, std::vector<Item>{keep});
  EXPECT_FALSE(s.candidates.count("s1-c3"));
  EXPECT_TRUE(s.candidates.count("s1-c4"));
}

// HOME reached through a link: the scanned tree holds resolved paths, and marks of them
// are inside the home folder all the same.
TEST(Mark, HomeThroughALink) {
  TempDir tmp;
  MakeDirs(tmp / "real/home/proj/build");
  ASSERT_EQ(symlink((tmp / "real/home").c_str(), (tmp / "home").c_str()), 0);
  // The tree needs the resolved form of the path, and the temporary folder may itself lie behind a
  // link. realpath allocates the result, hence the free below.
  char* r = realpath((tmp / "real/home").c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  const std::string h = r;
  free(r);
  ScopedEnv env("HOME", tmp / "home");
  State s;
  s.tree = std::make_shared<Node>(Dir(h, 9, {Dir(h + "/proj", 9, {Dir(h + "/proj/build", 9)})}));
  Request req;
  req.method = "POST";
  req.body = R"({"path":")" + h + R"(/proj/build"})";
  Reply w;
  s.handleMark(req, w);
  EXPECT_EQ(w.status, 200) << w.body;
}

TEST(PruneCleanupSnapshot, DropsRowsByIdAndPathAndCountsTrashedBytes) {
  State s;
  s.pruneCleanupSnapshot("s1-c1", "/p", 10, true);  // no report: nothing to do

  Item nm{.ID = "s1-c1", .Path = "/h/p/node_modules"};
  Item other{.ID = "s1-c2", .Path = "/h/q/node_modules"};
  // Same id and path as nm, so its survival shows that pruning does not search Info.
  Item info{.ID = "s1-c1", .Path = "/h/p/node_modules"};
  // Pruning changes the report in place, so each part that needs the starting values builds a new
  // one.
  auto fresh = [&] {
    auto c = std::make_shared<Cleanup>();
    c->NodeModules = {nm, other};
    c->Info = {info};
    // nm appears twice in one group to show that all matching rows go, not just the first.
    c->Groups = {Group{.Key = "packages", .Items = {other, nm, nm}}, Group{.Key = "apps", .Items = {nm}}};
    c->TrashSize = 1000;
    return c;
  };

  s.cleanup = fresh();
  // Neither id nor path matches a row, yet the trashed bytes still count: 1000 + 50 = 1050.
  s.pruneCleanupSnapshot("s9-c9", "/h/none", 50, true);
  Cleanup unchanged = *fresh();
  unchanged.TrashSize = 1050;
  EXPECT_EQ(*s.cleanup, unchanged);

  s.pruneCleanupSnapshot("s1-c1", nm.Path, 300, true);
  EXPECT_EQ(s.cleanup->NodeModules, std::vector<Item>{other});
  EXPECT_EQ(s.cleanup->Groups[0].Items, std::vector<Item>{other});
  EXPECT_TRUE(s.cleanup->Groups[1].Items.empty());
  // The "apps" group is empty now but keeps its place.
  EXPECT_EQ(s.cleanup->Groups.size(), 2u);
  EXPECT_EQ(s.cleanup->Info, std::vector<Item>{info});
  // Continues from the call before: 1050 + 300 = 1350. nm left several lists, but its size is
  // added once per call.
  EXPECT_EQ(s.cleanup->TrashSize, 1350);

  s.cleanup = fresh();
  // With trashed false the rows still go, but the 300 bytes are not added and TrashSize stays at
  // 1000.
  s.pruneCleanupSnapshot("s1-c1", nm.Path, 300, false);
  EXPECT_EQ(s.cleanup->TrashSize, 1000);
  EXPECT_EQ(s.cleanup->NodeModules, std::vector<Item>{other});
}

}  // namespace
}  // namespace nuvra
