/*
 * Checks the arithmetic of volumeFigures on a table of made-up block counts, then VolumeOf on a
 * real temporary folder. Figures of the real volume are unknown beforehand, so the second test
 * checks only how they relate to each other and to stat.
 */
#include "scan/volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

TEST(Volume, FiguresFromBlockCounts) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Expected values are in bytes. With 1000 blocks, 1200 free and 1100 available, used is held at
  // 0, while reserved is still 100 x 4096 = 409600.
  struct {
    BlockCounts in;
    int64_t total, used, reserved, free;
  } cases[] = {
      // 1000 blocks of 4 KiB: 300 in use, 700 free of which 50 kept for the system.
      {{1000, 700, 650, 4096}, 4096000, 1228800, 204800, 2662400},
      {{1000, 1000, 1000, 512}, 512000, 0, 0, 512000},     // empty, nothing reserved
      {{1000, 0, 0, 4096}, 4096000, 4096000, 0, 0},        // full
      {{1000, 50, 0, 4096}, 4096000, 3891200, 204800, 0},  // full for users, root may go on
      // Nonsense counts never turn negative.
      {{1000, 1200, 1100, 4096}, 4096000, 0, 409600, 4505600},
      {{1000, 100, 300, 4096}, 4096000, 3686400, 0, 1228800},
      {{0, 0, 0, 0}, 0, 0, 0, 0},
      // Beyond 64 bits: capped.
      {{uint64_t{1} << 62, 0, 0, 1 << 20}, kMax, kMax, 0, 0},
  };
  for (const auto& c : cases) {
    VolumeSpace v = volumeFigures(c.in);
    // The rows have no names, so the input counts identify the one that failed.
    EXPECT_EQ(v.total, c.total) << c.in.blocks << "/" << c.in.bfree << "/" << c.in.bavail;
    EXPECT_EQ(v.used, c.used) << c.in.blocks << "/" << c.in.bfree << "/" << c.in.bavail;
    EXPECT_EQ(v.reserved, c.reserved) << c.in.blocks << "/" << c.in.bfree << "/" << c.in.bavail;
    EXPECT_EQ(v.free, c.free) << c.in.blocks << "/" << c.in.bfree << "/" << c.in.bavail;
  }
}

TEST(Volume, OfAFolderNamesItsMountAndDevice) {
  testing::TempDir dir;
  testing::MakeDirs(dir / "a/b/c");
  Result<VolumeSpace> v = VolumeOf(dir / "a/b/c");
  ASSERT_TRUE(v.ok()) << v.status().message();
  struct stat here, top;
  ASSERT_EQ(stat(dir.path().c_str(), &here), 0);
  ASSERT_EQ(stat(v->mount.c_str(), &top), 0);
  EXPECT_EQ(v->dev, static_cast<uint64_t>(here.st_dev));
  EXPECT_EQ(static_cast<uint64_t>(top.st_dev), v->dev);
  // The mount must be a leading part of the path that ends at a slash, so /mn does not pass for
  // /mnt. The root already ends in one and gets no second.
  EXPECT_EQ((dir.path() + "/").rfind(v->mount == "/" ? "/" : v->mount + "/", 0), 0u);
  EXPECT_GT(v->total, 0);
  // Exact only for consistent, uncapped counts: the first table row gives 1228800 + 204800 +
  // 2662400 = 4096000, but the row with 1200 free of 1000 adds up to 4915200.
  EXPECT_EQ(v->used + v->reserved + v->free, v->total);
  EXPECT_FALSE(VolumeOf(dir / "missing").ok());
}

}  // namespace
}  // namespace nuvra
