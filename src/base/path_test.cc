#include "base/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

// The rules differ on purpose at trailing slashes, the root and the empty path; one row per
// input shows every helper side by side.
TEST(Path, ElementRulesSideBySide) {
  struct Case {
    std::string_view in;
    std::string_view base, last, parent;
  } cases[] = {
      {"/a/b/c", "c", "c", "/a/b"},   //
      {"/a/b/c/", "c", "", "/a/b"},   // trailing slash: ignored by BaseName and Parent only
      {"/a/b//", "b", "", "/a"},      //
      {"/a", "a", "a", "/"},          //
      {"/", "/", "", "/"},            // the root is its own base name and parent
      {"//", "/", "", "/"},           //
      {"name", "name", "name", "."},  // no slash
      {"dir/name", "name", "name", "dir"},
      {"", "", "", "."},
      {"a//b", "b", "b", "a/"},                       // doubled slashes inside are not cleaned
      {"/a/\xff\xfe", "\xff\xfe", "\xff\xfe", "/a"},  // names are bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(BaseName(c.in), c.base);
    EXPECT_EQ(LastElement(c.in), c.last);
    EXPECT_EQ(Parent(c.in), c.parent);
  }
}

TEST(Path, JoinNeverDoublesASlashAndNeverStartsFromNothing) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "b"), "/b");
  EXPECT_EQ(JoinPath("/a", "b/c"), "/a/b/c");
  EXPECT_EQ(JoinPath("/a", ""), "/a/");
  // An unknown folder gives no path rather than one relative to the working directory.
  EXPECT_EQ(JoinPath("", "b"), "");
}

TEST(Path, TrimSpaceTakesAsciiWhiteSpaceFromBothEndsOnly) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\n"), "a b");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");  // no-break space is not ASCII space
}

TEST(Path, ListFolderSortsNamesAndTellsFoldersFromLinks) {
  testing::TempDir dir;
  ASSERT_EQ(mkdir((dir / "b-dir").c_str(), 0755), 0);
  std::ofstream(dir / "a-file") << "x";
  ASSERT_EQ(symlink("b-dir", (dir / "c-link").c_str()), 0);

  auto got = ListFolder(dir.path());
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].name, "a-file");
  EXPECT_FALSE((*got)[0].dir);
  EXPECT_EQ((*got)[1].name, "b-dir");
  EXPECT_TRUE((*got)[1].dir);
  EXPECT_EQ((*got)[2].name, "c-link");
  EXPECT_FALSE((*got)[2].dir);  // a link to a folder is not a folder

  EXPECT_FALSE(ListFolder(dir / "missing"));
  EXPECT_FALSE(ListFolder(dir / "a-file"));
  EXPECT_FALSE(ListFolder(""));
}

}  // namespace
}  // namespace nuvra
