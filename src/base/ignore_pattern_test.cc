#include "base/ignore_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra {
namespace {

struct MatchCase {
  const char* pattern;
  const char* rel;
  bool isDir;
  bool match;
};

TEST(IgnorePatternTest, MatchesLikeGitignore) {
  const MatchCase cases[] = {
      // No slash: the last element at any depth.
      {"build", "build", true, true},
      {"build", "a/b/build", true, true},
      {"build", "a/build/c", true, false},  // ancestors are the walk's business
      {"build", "builds", true, false},
      // Trailing slash: folders only.
      {"cache/", "x/cache", true, true},
      {"cache/", "x/cache", false, false},
      // A leading or middle slash anchors at the root.
      {"/build", "build", true, true},
      {"/build", "a/build", true, false},
      {"a/build", "a/build", true, true},
      {"a/build", "x/a/build", true, false},
      // * and ? never cross a slash; ? is one byte.
      {"*.iso", "disk.iso", false, true},
      {"*.iso", "d/disk.iso", false, true},
      {"a/*", "a/b", true, true},
      {"a/*", "a/b/c", true, false},
      {"a*c", "abbbc", true, true},
      {"a*c", "abbbd", true, false},
      {"*", ".hidden", true, true},
      {".*", ".cache", true, true},
      {".*", "cache", true, false},
      {"file?", "file1", false, true},
      {"file?", "file", false, false},
      {"file?", "file12", false, false},
      // Bracket expressions: sets, ranges, complements, a leading ], escapes.
      {"v[0-9]", "v7", true, true},
      {"v[0-9]", "vx", true, false},
      {"v[!0-9]", "vx", true, true},
      {"v[^0-9]", "v7", true, false},
      {"[]]x", "]x", true, true},
      {"[a\\-z]", "-", true, true},
      {"[a\\-z]", "m", true, false},
      // Escapes.
      {"\\#notes", "#notes", true, true},
      {"\\!keep", "!keep", true, true},
      {"a\\*", "a*", true, true},
      {"a\\*", "ab", true, false},
      {"trail\\ ", "trail ", true, true},
      {"trail   ", "trail", true, true},
      // **: any number of folders.
      {"**/logs", "logs", true, true},
      {"**/logs", "x/y/logs", true, true},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a/**/b", "a/x/y/c", true, false},
      {"a/**", "a/x", true, true},
      {"a/**", "a/x/y", false, true},
      {"a/**", "a", true, false},
      {"/**/node_modules/", "p/q/node_modules", true, true},
      {"a**b", "axxb", true, true},  // not a whole segment: plain stars
      {"a**b", "ax/xb", true, false},
      // Bytes that are not UTF-8 are matched as bytes.
      {"caf?", "caf\xff", true, true},
      {"*\xe9*", "x\xe9y", true, true},
  };
  for (const MatchCase& c : cases) {
    Result<IgnorePattern> p = ParseIgnorePattern(c.pattern);
    ASSERT_TRUE(p.ok()) << c.pattern << ": " << p.status().message();
    EXPECT_EQ(MatchesIgnorePattern(*p, c.rel, c.isDir), c.match) << c.pattern << " vs " << c.rel;
  }
}

TEST(IgnorePatternTest, RejectsWithAReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "is empty"},
      {"   ", "is empty"},
      {"#comment", "starts with # and would be a comment — write \\# for a name that starts with #"},
      {"!", "has nothing after !"},
      {"/", "matches nothing"},
      {"a//b", "has an empty folder name (//)"},
      {"a/../b", "holds . or .. — patterns are relative to each root"},
      {"./a", "holds . or .. — patterns are relative to each root"},
      {"v[0-9", "has an unclosed [ — write \\[ for a bracket"},
      {"a\\", "ends a folder name with a lone \\"},
      {"a\nb", "holds a line break or a NUL byte"},
      {std::string("a\0b", 3), "holds a line break or a NUL byte"},
      {std::string(kMaxIgnorePattern + 1, 'a'), "longer than 1024 bytes"},
  };
  for (const auto& [text, why] : cases) {
    Result<IgnorePattern> p = ParseIgnorePattern(text);
    ASSERT_FALSE(p.ok()) << text;
    EXPECT_EQ(p.status().message(), why) << text;
  }
  EXPECT_TRUE(ParseIgnorePattern(std::string(kMaxIgnorePattern, 'a')).ok());
}

TEST(IgnoreListTest, LastMatchDecidesAndAncestorsCount) {
  IgnoreList list({"*.tmp", "build/", "!keep.tmp", "/secret", "v[", "!build/docs"});
  EXPECT_TRUE(list.Excludes("a/x.tmp", false));
  EXPECT_FALSE(list.Excludes("a/keep.tmp", false));
  EXPECT_TRUE(list.Excludes("p/build", true));
  EXPECT_FALSE(list.Excludes("p/build", false));
  EXPECT_TRUE(list.Excludes("secret", true));
  EXPECT_FALSE(list.Excludes("a/secret", true));
  // Re-including something inside an excluded folder does not reach it: the folder is
  // never entered.
  EXPECT_TRUE(list.ExcludesPath("build/docs", true));
  EXPECT_TRUE(list.ExcludesPath("p/build/x/y", false));
  EXPECT_TRUE(list.ExcludesPath("secret/a", true));
  EXPECT_FALSE(list.ExcludesPath("src/main.c", false));
  EXPECT_FALSE(IgnoreList().ExcludesPath("anything", true));
}

// The last matching pattern decides, whether it excludes or re-includes; and the verdict
// agrees with Excludes for every case.
TEST(IgnoreListTest, DecidedByNamesTheLastMatchingPattern) {
  IgnoreList list({"*.tmp", "build/", "!keep.tmp", "/secret", "!build/docs", "cache", "!cache/"});
  struct Case {
    const char* rel;
    bool isDir;
    const char* decider;  // nullptr: no pattern matches
  };
  const Case cases[] = {
      {"a/x.tmp", false, "*.tmp"},
      {"a/keep.tmp", false, "!keep.tmp"},  // re-included: decided, but not excluded
      {"p/build", true, "build/"},
      {"p/build", false, nullptr},  // a folders-only pattern passes over a file
      {"build/docs", true, "!build/docs"},
      {"secret", true, "/secret"},
      {"a/secret", true, nullptr},   // anchored at the root
      {"x/cache", false, "cache"},   // "!cache/" is for folders only
      {"x/cache", true, "!cache/"},  // the later pattern wins over the earlier one
      {"src/main.c", false, nullptr},
  };
  for (const Case& c : cases) {
    const IgnorePattern* d = list.DecidedBy(c.rel, c.isDir);
    if (!c.decider) {
      EXPECT_EQ(d, nullptr) << c.rel;
    } else {
      ASSERT_NE(d, nullptr) << c.rel;
      EXPECT_EQ(d->text, c.decider) << c.rel;
    }
    EXPECT_EQ(list.Excludes(c.rel, c.isDir), d && !d->negate) << c.rel << " " << c.isDir;
  }
  EXPECT_EQ(IgnoreList().DecidedBy("a", true), nullptr);
}

TEST(IgnorePatternTest, HostilePatternsEndWithoutBacktracking) {
  // Stars and folder wildcards that would make a backtracking matcher explode finish at
  // once: the time is bounded by pattern length x path length.
  std::string stars;
  for (int i = 0; i < 200; ++i) stars += "a*";
  stars += "b";
  Result<IgnorePattern> p = ParseIgnorePattern(stars);
  ASSERT_TRUE(p.ok());
  EXPECT_FALSE(MatchesIgnorePattern(*p, std::string(600, 'a'), true));

  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "**/x/";
  deep += "y";
  Result<IgnorePattern> q = ParseIgnorePattern(deep);
  ASSERT_TRUE(q.ok());
  std::string path;
  for (int i = 0; i < 300; ++i) path += "x/";
  path += "z";
  EXPECT_FALSE(MatchesIgnorePattern(*q, path, true));
}

}  // namespace
}  // namespace nuvra
