/*
 * Builds small trees in a temporary folder and compares DirSize with figures taken from st_blocks
 * by Allocated and OracleSize, since the blocks a file gets depend on the file system and not on
 * its length alone. The cases cover missing paths and links, inodes with several names, the pool
 * size and eight calls at once; DiskUsage gets a plausibility check.
 */
#include "scan/sizing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scan/test_trees.h"

namespace nuvra {
namespace {

using testing::Allocated;
using testing::TempDir;
using testing::WriteSized;

TEST(DirSize, PathsThatAreNotPlainFolders) {
  TempDir tmp;
  WriteSized(tmp / "target/blob", 300000);
  std::string longTarget = tmp / ("target/" + std::string(200, 'n'));  // long enough to own a block
  ASSERT_EQ(symlink(longTarget.c_str(), (tmp / "link").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "target").c_str(), (tmp / "dirlink").c_str()), 0);
  WriteSized(tmp / "solo", 70000);
  ASSERT_EQ(link((tmp / "solo").c_str(), (tmp / "solo2").c_str()), 0);

  EXPECT_EQ(DirSize(tmp / "missing"), 0);
  EXPECT_EQ(DirSize(tmp / "link"), Allocated(tmp / "link"));  // the link's own blocks
  EXPECT_EQ(DirSize(tmp / "dirlink"), Allocated(tmp / "dirlink"));
  // Following the link would add the blob's blocks, so a smaller result shows that only the link
  // was measured.
  EXPECT_LT(DirSize(tmp / "dirlink"), Allocated(tmp / "target/blob"));
  EXPECT_EQ(DirSize(tmp / "solo"), Allocated(tmp / "solo"));  // measured alone: fully
  // Keeps the equality above from passing with 0 on both sides.
  EXPECT_GT(DirSize(tmp / "solo"), 0);
}

TEST(DirSize, MultiplyLinkedFileCountsOncePerMeasurement) {
  TempDir tmp;
  WriteSized(tmp / "a/one", 90000);
  WriteSized(tmp / "a/other", 10000);
  testing::MakeDirs(tmp / "b");
  ASSERT_EQ(link((tmp / "a/one").c_str(), (tmp / "a/one-again").c_str()), 0);
  ASSERT_EQ(link((tmp / "a/one").c_str(), (tmp / "b/one-elsewhere").c_str()), 0);
  int64_t one = Allocated(tmp / "a/one");
  int64_t other = Allocated(tmp / "a/other");
  // Three names but two inodes: one-again adds nothing.
  EXPECT_EQ(DirSize(tmp / "a"), one + other);
  EXPECT_EQ(DirSize(tmp / "b"), one);  // each call counts it once for itself
  // The names of one now lie in two folders that different threads may list, so the inode set has
  // to span the whole call.
  EXPECT_EQ(DirSize(tmp.path()), one + other);
}

TEST(DirSize, PoolHasAtLeastFourTokens) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(SizingPoolSize(), std::max<long>(4, cpus));
}

// Many measurements at once share the pool and never block on it; each keeps its own
// inode set. Run under ThreadSanitizer as well.
TEST(DirSize, ConcurrentCallsAgree) {
  TempDir tmp;
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 10; ++f) {
      WriteSized(tmp / ("t/d" + std::to_string(d) + "/s" + std::to_string(f % 3) + "/f" + std::to_string(f)),
                 static_cast<size_t>(1000 * (d + f)));
    }
  }
  ASSERT_EQ(link((tmp / "t/d0/s0/f0").c_str(), (tmp / "t/d1/hard").c_str()), 0);
  int64_t oracle = testing::OracleSize(tmp / "t");
  std::vector<int64_t> got(8, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    // Each thread writes only its own slot and the vector no longer grows, so no lock is needed; i
    // is copied because the loop changes it.
    threads.emplace_back([&, i] { got[i] = DirSize(tmp / "t"); });
  }
  for (auto& t : threads) t.join();
  for (int64_t g : got) EXPECT_EQ(g, oracle);
}

TEST(DiskUsage, ReportsTheRootVolume) {
  DiskSpace d = DiskUsage();
  EXPECT_GT(d.Total, 0);
  EXPECT_GE(d.Free, 0);
  EXPECT_LE(d.Free, d.Total);
}

}  // namespace
}  // namespace nuvra
