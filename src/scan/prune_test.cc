/*
 * Checks pruning on small hand-made folders with known results, then on random trees where only
 * general rules can be stated. The table cases prune a single level against a 1 MiB threshold,
 * while the random trees also exercise the recursion and the computed threshold. Neither part
 * contains excluded folders.
 */
#include "scan/prune.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace nuvra {
namespace {

constexpr int64_t MiB = 1048576;

Node dir(const std::string& path, int64_t size) {
  return Node{path.substr(path.rfind('/') + 1), path, size, {}, false, false};
}

// A folder of `files` bytes of its own plus the given child sizes.
Node folder(int64_t files, const std::vector<int64_t>& kids) {
  // The node starts with its own file bytes and grows by each child, so its size minus the
  // children's sum is the loose part pruning must find.
  Node n = dir("/r", files);
  for (size_t i = 0; i < kids.size(); ++i) {
    n.Children.push_back(dir("/r/c" + std::to_string(i), kids[i]));
    n.Size += kids[i];
  }
  return n;
}

TEST(Prune, Threshold) {
  // 100,000,000,000 / 2000 is 50,000,000; the next root would give 500,000, so the 1 MiB floor
  // takes over.
  EXPECT_EQ(pruneThreshold(100'000'000'000), 50'000'000);
  EXPECT_EQ(pruneThreshold(1'000'000'000), MiB);
  EXPECT_EQ(pruneThreshold(0), MiB);
}

TEST(Prune, FoldsBeyondFortyAndBelowThreshold) {
  struct Case {
    const char* what;
    int64_t files;
    std::vector<int64_t> kids;
    std::vector<std::string> names;  // expected children, in order
    std::vector<int64_t> sizes;
  };
  std::vector<int64_t> fifty(50, 10 * MiB);
  std::vector<std::string> fiftyNames;
  std::vector<int64_t> fiftySizes(40, 10 * MiB);
  for (int i = 0; i < 40; ++i) fiftyNames.push_back("c" + std::to_string(i));
  fiftyNames.push_back("(10 smaller items)");
  // The ten folded children weigh 10 x 10 MiB = 104857600 bytes.
  fiftySizes.push_back(104857600);
  const Case cases[] = {
      {"50 x 10 MiB keep 40", 0, fifty, fiftyNames, fiftySizes},
      {"one small child", 0, {MiB / 2}, {"(1 smaller item)"}, {MiB / 2}},
      {"loose files reach threshold", 3 * MiB, {5 * MiB}, {"c0", "(loose files)"}, {5 * MiB, 3 * MiB}},
      {"loose files below threshold", MiB / 2, {5 * MiB}, {"c0"}, {5 * MiB}},
      {"loose files exactly threshold", MiB, {5 * MiB}, {"c0", "(loose files)"}, {5 * MiB, MiB}},
      {"child exactly threshold stays", 0, {MiB - 1, MiB}, {"c1", "(1 smaller item)"}, {MiB, MiB - 1}},
      {"zero-size children vanish", 0, {0, 0, 2 * MiB}, {"c2"}, {2 * MiB}},
      {"sorted largest first", 0, {2 * MiB, 7 * MiB, 3 * MiB}, {"c1", "c2", "c0"}, {7 * MiB, 3 * MiB, 2 * MiB}},
      {"files only: no entries", 9 * MiB, {}, {}, {}},
  };
  for (const Case& c : cases) {
    Node n = folder(c.files, c.kids);
    int64_t before = n.Size;
    pruneNode(n, MiB);
    // Pruning rearranges children but must leave the folder's own total alone.
    EXPECT_EQ(n.Size, before) << c.what;
    std::vector<std::string> names;
    std::vector<int64_t> sizes;
    for (const Node& k : n.Children) {
      names.push_back(k.Name);
      sizes.push_back(k.Size);
      // The flags must agree with the label in both directions, so a walked child carrying either
      // flag fails as well.
      EXPECT_EQ(k.Files, k.Name == "(loose files)") << c.what;
      EXPECT_EQ(k.Aggregate, k.Name.find("smaller item") != std::string::npos) << c.what;
      if (k.Files || k.Aggregate) {
        EXPECT_EQ(k.Path, "/r") << c.what;
      }
    }
    // Equal sizes come in no particular order: the sizes fix the order, the names the members.
    std::vector<std::string> want = c.names;
    // With fifty equal children, which forty survive is open, but they are interchangeable only by
    // size. Any difference in the chosen names would still show here.
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.what;
    EXPECT_EQ(sizes, c.sizes) << c.what;
  }
}

// On random trees: sizes never change, every walked child kept reaches the threshold, no
// node has more than 42 children, and the walked children come largest first.
TEST(Prune, InvariantsOnRandomTrees) {
  // The fixed seed grows the same trees on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::function<Node(const std::string&, int)> grow = [&](const std::string& path, int depth) {
    Node n = dir(path, static_cast<int64_t>(rng() % (4 * MiB)));
    // The root's 70 children exceed the limit of 40 and force folding there; the levels below get
    // 0 to 7, and depth 4 ends the growth.
    int kids = depth == 0 ? 70 : depth < 4 ? static_cast<int>(rng() % 8) : 0;
    for (int i = 0; i < kids; ++i) {
      Node k = grow(path + "/k" + std::to_string(i), depth + 1);
      // Adding the child's finished total keeps sizes consistent from the leaves up, which the
      // loose-bytes subtraction relies on.
      n.Size += k.Size;
      n.Children.push_back(std::move(k));
    }
    return n;
  };
  for (int round = 0; round < 3; ++round) {
    Node root = grow("/r", 0);
    // Taken once from the root and used at every level, as pruneNode passes it down unchanged.
    int64_t threshold = pruneThreshold(root.Size);
    pruneNode(root, threshold);
    std::function<void(const Node&)> check = [&](const Node& n) {
      // 40 walked children plus one loose and one folded entry.
      EXPECT_LE(n.Children.size(), 42u);
      // Starting at the largest value lets the first walked child pass the order check.
      int64_t prev = INT64_MAX, sum = 0;
      for (const Node& k : n.Children) {
        sum += k.Size;
        if (k.Files || k.Aggregate) {
          EXPECT_TRUE(k.Children.empty());
          // Synthetic entries are added after sorting, so they take no part in the order or
          // threshold checks, though their bytes count in the sum.
          continue;
        }
        EXPECT_GE(k.Size, threshold);
        EXPECT_LE(k.Size, prev);
        prev = k.Size;
        check(k);
      }
      // A folder without entries may hold files of any total size, so the sum says nothing about
      // it.
      if (!n.Children.empty()) {
        EXPECT_LE(sum, n.Size);  // loose bytes under the threshold stay unshown
        // The bytes not shown must be fewer than the threshold, or a loose entry would have been
        // added.
        EXPECT_GT(sum + threshold, n.Size);
      }
    };
    check(root);
  }
}

}  // namespace
}  // namespace nuvra
