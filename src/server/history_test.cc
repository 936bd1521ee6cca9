#include "server/history.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

TEST(ScanHist, ListsAreBoundedAndSurviveTheFile) {
  ScanHist h;
  for (int i = 1; i <= int(kMaxHistScans) + 5; ++i) h.record("/a", HistScan{i, i * 10, i});
  ASSERT_EQ(h.scans["/a"].size(), kMaxHistScans);
  EXPECT_EQ(h.scans["/a"].front().scannedAt, 6);  // the oldest went first
  EXPECT_EQ(h.scans["/a"].back(), (HistScan{35, 350, 35}));
  EXPECT_EQ(h.bytes["/a"], 350);
  EXPECT_EQ(h.dirs["/a"], 35);

  // Past the root bound, the root walked longest ago loses its list but keeps its totals.
  for (int r = 0; r < int(kMaxHistRoots); ++r) h.record("/r" + std::to_string(r), HistScan{100 + r, 1, 1});
  EXPECT_EQ(h.scans.size(), kMaxHistRoots);
  EXPECT_FALSE(h.scans.contains("/a"));
  EXPECT_EQ(h.bytes["/a"], 350);

  ScanHist back = decodeHist(encodeHist(h));
  EXPECT_EQ(back.scans, h.scans);
  EXPECT_EQ(back.bytes, h.bytes);
}

TEST(ScanHist, ReadsOlderAndDamagedFiles) {
  // A file from before the lists, and one whose entries are partly wrong.
  EXPECT_TRUE(decodeHist(R"({"bytes": {"/a": 5}, "dirs": {"/a": 1}})").scans.empty());
  ScanHist h = decodeHist(
      R"({"scans": {"/a": [{"scannedAt": 1, "bytes": 2, "dirs": 3}, {"scannedAt": "x"}, 7],
                    "/b": null}})");
  EXPECT_EQ(h.scans["/a"], (std::vector<HistScan>{{1, 2, 3}}));
  EXPECT_FALSE(h.scans.contains("/b"));
}

}  // namespace
}  // namespace nuvra
