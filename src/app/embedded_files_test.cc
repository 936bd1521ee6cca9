/*
 * Checks the table that EmbeddedFiles returns in this build: the index page is there, the order
 * holds, and the tags and compressed twins fit their data.
 */
#include "app/embedded_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nuvra {
namespace {

TEST(EmbeddedFiles, HoldsTheIndexPageSortedByPath) {
  auto files = EmbeddedFiles();
  auto index = std::find_if(files.begin(), files.end(), [](const EmbeddedFile& f) { return f.path == "index.html"; });
  // Fatal on a miss, because the next line dereferences the iterator.
  ASSERT_NE(index, files.end());
  EXPECT_NE(index->data.find("<html"), std::string_view::npos);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; }));
}

TEST(EmbeddedFiles, CarryTagsAndSmallerCompressedTwinsMadeAtBuildTime) {
  for (const EmbeddedFile& f : EmbeddedFiles()) {
    // An empty tag is for hand-made tables only; here each file needs 16 lowercase hex digits.
    EXPECT_EQ(f.etag.size(), 16u) << f.path;
    EXPECT_EQ(f.etag.find_first_not_of("0123456789abcdef"), std::string_view::npos) << f.path;
    if (!f.gzip.empty()) {
      // Strictly smaller: a twin of equal size would save nothing.
      EXPECT_LT(f.gzip.size(), f.data.size()) << f.path;
      EXPECT_TRUE(f.gzip.starts_with("\x1f\x8b")) << f.path;  // the gzip magic
    }
    if (!f.brotli.empty()) {
      EXPECT_LT(f.brotli.size(), f.data.size()) << f.path;
    }
    // Scripts and styles of any size compress; fonts come compressed and are left as they are.
    if (f.path.ends_with(".js") || f.path.ends_with(".css")) {
      // Fails when either twin is missing, not only when both are.
      EXPECT_FALSE(f.gzip.empty() || f.brotli.empty()) << f.path;
    }
    if (f.path.ends_with(".woff2")) {
      EXPECT_TRUE(f.gzip.empty() && f.brotli.empty()) << f.path;
    }
  }
}

}  // namespace
}  // namespace nuvra
