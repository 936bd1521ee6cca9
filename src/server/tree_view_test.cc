// The tree reply's handoff: the handles taken under the state lock, the encoding after it.
#include "server/tree_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "scan/tree_diff.h"
#include "server/state.h"

namespace nuvra {
namespace {

std::shared_ptr<const Node> sampleTree(int64_t size) {
  Node root;
  root.Name = "~";
  root.Path = "/home/u";
  root.Size = size;
  Node docs;
  docs.Name = "docs";
  docs.Path = "/home/u/docs";
  docs.Size = size - 1;
  root.Children.push_back(docs);
  return std::make_shared<const Node>(std::move(root));
}

TEST(TreeViewTest, NoTreeBeforeTheFirstScan) {
  State s;
  MutexLock l(&s.mu);
  TreeView v = TakeTreeView(s);
  EXPECT_EQ(v.tree, nullptr);
  EXPECT_TRUE(v.prev.empty());
  EXPECT_FALSE(v.baselineAt.has_value());
}

TEST(TreeViewTest, AViewOutlivesTheStateItWasTakenFrom) {
  State s;
  TreeView v;
  {
    MutexLock l(&s.mu);
    s.tree = sampleTree(100);
    s.treePrev = {90, kNoPrev};
    s.baseline = std::make_shared<const BaselineScan>(BaselineScan{
        "/home/u", std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)), 1, sampleTree(90), {}});
    v = TakeTreeView(s);
  }
  EXPECT_EQ(v.tree.get(), s.tree.get()) << "the view shares the published tree, it copies nothing";

  // A new scan starts and replaces everything, and the state lock is held meanwhile: the
  // view still encodes the tree it was taken with, without the lock.
  MutexLock l(&s.mu);
  s.tree = sampleTree(5);
  s.treePrev.clear();
  s.baseline.reset();
  OrderedJson j = EncodeTreeView(v);
  EXPECT_EQ(j["path"], "/home/u");
  EXPECT_EQ(j["size"], 100);
  EXPECT_EQ(j["prev"], 90);
  EXPECT_EQ(j["children"][0]["name"], "docs");
  EXPECT_TRUE(j["children"][0]["prev"].is_null());
  EXPECT_EQ(j["baselineAt"], 1700000000);
}

TEST(TreeViewTest, WithoutABaselineEveryPrevAndTheTimeAreNull) {
  State s;
  TreeView v;
  {
    MutexLock l(&s.mu);
    s.tree = sampleTree(100);
    s.treePrev = prevSizes(*s.tree, nullptr);
    v = TakeTreeView(s);
  }
  OrderedJson j = EncodeTreeView(v);
  EXPECT_TRUE(j["prev"].is_null());
  EXPECT_TRUE(j["children"][0]["prev"].is_null());
  ASSERT_TRUE(j.contains("baselineAt"));
  EXPECT_TRUE(j["baselineAt"].is_null());
}

}  // namespace
}  // namespace nuvra
