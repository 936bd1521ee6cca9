#include "app/embedded_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nuvra {
namespace {

TEST(EmbeddedFiles, HoldsTheIndexPageSortedByPath) {
  auto files = EmbeddedFiles();
  auto index = std::find_if(files.begin(), files.end(), [](const EmbeddedFile& f) { return f.path == "index.html"; });
  ASSERT_NE(index, files.end());
  EXPECT_NE(index->data.find("<html"), std::string_view::npos);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; }));
}

}  // namespace
}  // namespace nuvra
