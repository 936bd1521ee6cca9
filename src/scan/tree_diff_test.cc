/*
 * Builds pairs of small trees by hand and checks which earlier size each node of the newer tree
 * receives. The helpers dir, loose and folded set just the fields that the matching reads, and
 * compare puts names beside the bare sizes of prevSizes so that a failure shows which node went
 * wrong. The last test feeds a hand-written size list to addPrev, apart from the matching.
 */
#include "scan/tree_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nuvra {
namespace {

Node dir(std::string path, int64_t size, std::vector<Node> kids = {}) {
  Node n;
  n.Path = std::move(path);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the name.
  n.Name = n.Path.substr(n.Path.rfind('/') + 1);
  n.Size = size;
  n.Children = std::move(kids);
  return n;
}

Node loose(const std::string& parent, int64_t size) {
  Node n = dir(parent, size);
  n.Name = "(loose files)";
  // This flag, not the name, is what pairs a loose-files entry with its earlier one.
  n.Files = true;
  return n;
}

Node folded(const std::string& parent, int count, int64_t size) {
  Node n = dir(parent, size);
  // The matching recognises a folded entry by Aggregate together with the opening parenthesis and
  // this ending, so the wording has to stay in step with tree_diff.cc.
  n.Name = "(" + std::to_string(count) + " smaller items)";
  n.Aggregate = true;
  return n;
}

// prevSizes of cur against base, and the preorder names of cur beside them.
std::vector<std::pair<std::string, int64_t>> compare(const Node& cur, const Node* base) {
  std::vector<std::string> names;
  std::vector<const Node*> stack{&cur};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    names.push_back(n->Name);
    // Pushed in reverse so that the first child is popped first. In the big case below, grown is
    // followed by inner and fresh before new, the same preorder in which prevSizes writes its
    // values.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(&*it);
  }
  std::vector<int64_t> prev = prevSizes(cur, base);
  EXPECT_EQ(prev.size(), names.size());
  std::vector<std::pair<std::string, int64_t>> out;
  // Stops at the shorter list, so a length mismatch is reported by the check above without reading
  // past an end.
  for (size_t i = 0; i < names.size() && i < prev.size(); ++i) out.emplace_back(names[i], prev[i]);
  return out;
}

TEST(PrevSizes, MatchesEveryKindOfChange) {
  const Node base = dir("/r", 100,
                        {
                            dir("/r/grown", 30, {dir("/r/grown/inner", 20)}),
                            dir("/r/shrunk", 40),
                            dir("/r/same", 10),
                            dir("/r/removed", 5),
                            loose("/r", 8),
                            folded("/r", 3, 7),
                        });
  const Node cur = dir("/r", 160,
                       {
                           dir("/r/grown", 70, {dir("/r/grown/inner", 50), dir("/r/grown/fresh", 20)}),
                           dir("/r/new", 25),
                           dir("/r/shrunk", 15),
                           dir("/r/same", 10),
                           loose("/r", 9),
                           folded("/r", 5, 31),
                       });
  // Rows follow the newer tree only, so the removed folder has none. The entry folding 5 items
  // takes the 7 of the one that folded 3.
  const std::vector<std::pair<std::string, int64_t>> want = {
      {"r", 100},           {"grown", 30},
      {"inner", 20},        {"fresh", kNoPrev},  // added below a folder that was there
      {"new", kNoPrev},                          // added
      {"shrunk", 40},       {"same", 10},
      {"(loose files)", 8}, {"(5 smaller items)", 7},  // the folded remainder, whatever its count
  };
  EXPECT_EQ(compare(cur, &base), want);
}

TEST(PrevSizes, NothingMatchesWithoutAComparableBaseline) {
  const Node cur = dir("/r", 10, {dir("/r/a", 10)});
  struct Case {
    const char* what;
    const Node* base;
  };
  const Node otherRoot = dir("/elsewhere", 10, {dir("/elsewhere/a", 10)});
  const Node empty = dir("/r", 0);
  // The other root also has a child named a, but differing root paths discard the whole baseline,
  // so that child gets kNoPrev too.
  for (const Case& c : {Case{"none", nullptr}, Case{"another root", &otherRoot}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(prevSizes(cur, c.base), (std::vector<int64_t>{kNoPrev, kNoPrev}));
  }
  // A folder that was empty: the root matches, its new child does not.
  EXPECT_EQ(prevSizes(cur, &empty), (std::vector<int64_t>{0, kNoPrev}));
}

TEST(PrevSizes, SyntheticEntriesNeverStandForFolders) {
  // A folder named like the loose-files entry, and a folded entry where a folder was.
  Node oddName = dir("/r/x", 4);
  // Only the name changes; Files stays unset, so the loose entry of cur finds no partner here. In
  // the other direction, the folder named "(2 smaller items)" does find the folded entry by name,
  // and is refused because that entry is folded.
  oddName.Name = "(loose files)";
  const Node base = dir("/r", 20, {oddName, folded("/r", 2, 6)});
  const Node cur = dir("/r", 20, {loose("/r", 4), dir("/r/(2 smaller items)", 6)});
  EXPECT_EQ(prevSizes(cur, &base), (std::vector<int64_t>{20, kNoPrev, kNoPrev}));
}

TEST(AddPrev, AnnotatesEveryNodeInPreorder) {
  const Node cur = dir("/r", 30, {dir("/r/a", 20, {dir("/r/a/b", 20)}), dir("/r/c", 10)});
  nlohmann::ordered_json j = ToJson(cur);
  // Values are used up one per node in preorder: r takes 25, a takes kNoPrev and becomes null, b
  // takes 12, and c finds the list at its end.
  addPrev(j, {25, kNoPrev, 12});  // shorter than the tree: the rest reads as absent
  EXPECT_EQ(j["prev"], 25);
  EXPECT_TRUE(j["children"][0]["prev"].is_null());
  EXPECT_EQ(j["children"][0]["children"][0]["prev"], 12);
  EXPECT_TRUE(j["children"][1]["prev"].is_null());
  EXPECT_TRUE(j["children"][1].contains("prev"));
}

}  // namespace
}  // namespace nuvra
