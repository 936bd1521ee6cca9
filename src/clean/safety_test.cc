/*
 * Checks the path rules partly against real folders and links in a temporary tree and partly on
 * text alone. SafetyTest builds a home folder beside an "outside" folder for the assertSafe and
 * appSafe tests, while the sacred tests use an invented home and need nothing on disk. The tables
 * name the expected path or refusal text for each input, so a changed wording fails here as well
 * as a changed decision. KeepRule first injects a fake lookup and then runs the same rule on real
 * marks.
 */
#include "clean/safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <string>

#include "gtest/gtest.h"
#include "platform/places.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::MakeDirs;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteFile;

// A home folder with a link to a folder outside it and a link inside it to outside.
class SafetyTest : public ::testing::Test {
 protected:
  // root_ / "outside" lies next to home_, not below it, so a path through the link passes the text
  // comparison and is caught only once its parent is resolved.
  void SetUp() override {
    home_ = root_ / "home";
    MakeDirs(home_ + "/Documents/inside");
    MakeDirs(root_ / "outside/sub");
    symlink((root_ / "outside").c_str(), (home_ + "/to-outside").c_str());
  }
  TempDir root_;
  std::string home_;
};

TEST_F(SafetyTest, AssertSafeTable) {
  const std::string refusal = "refusing to touch anything outside " + home_;
  struct Case {
    std::string path;
    std::string want;  // the absolute path accepted, or "" for the refusal
  };
  std::string upper = home_;
  // Index 0 is the leading slash, so this changes the first letter of the path: "/tmp/x" becomes
  // "/Tmp/x".
  upper[1] = static_cast<char>(std::toupper(upper[1]));
  // The rows reach different steps of assertSafe: those with ".." stop before cleaning,
  // "home-other" and the upper-case form fail the text comparison, and "to-outside/sub" fails only
  // at the resolved parent.
  const Case cases[] = {
      {home_ + "/Documents/inside", home_ + "/Documents/inside"},
      {home_ + "//Documents/./inside/", home_ + "/Documents/inside"},
      {home_ + "/to-outside", home_ + "/to-outside"},              // the link itself may go
      {home_ + "/missing/deeper/x", home_ + "/missing/deeper/x"},  // parent not there
      {home_, ""},
      {home_ + "/", ""},
      {home_ + "/Documents/..", ""},
      {"/", ""},
      {root_ / "outside/sub", ""},
      {home_ + "/to-outside/sub", ""},  // parent is a link leading outside
      {home_ + "/Documents/../../outside", ""},
      {home_ + "/to-outside/../Documents", ""},  // a ".." goes wherever the link before it leads
      {home_ + "-other/x", ""},
      {upper + "/Documents", ""},  // letter case matters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> got = assertSafe(c.path, home_);
    if (c.want.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.status().message(), refusal);
    } else {
      ASSERT_TRUE(got.ok()) << got.status().message();
      EXPECT_EQ(*got, c.want);
    }
  }
  // An empty home refuses everything; otherwise the prefix would be just "/" and match each
  // absolute path. The text then ends in a blank.
  EXPECT_EQ(assertSafe(home_ + "/x", "").status().message(), "refusing to touch anything outside ");
}

// getcwd reports a path without links, so the expected text matches only if the temporary folder's
// own path has none.
TEST_F(SafetyTest, AssertSafeJoinsRelativePathsToWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(home_.c_str()), 0);
  Result<std::string> inside = assertSafe("Documents/inside", home_);
  Result<std::string> outside = assertSafe("../outside", home_);
  // The working directory belongs to the whole process, so it is put back before the assertions
  // that could end the test early.
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(*inside, home_ + "/Documents/inside");
  EXPECT_FALSE(outside.ok());
}

TEST_F(SafetyTest, AssertSafeUsesHomeOfEnvironment) {
  // config::Home keeps its resolved result per value of HOME, so the changed variable takes effect
  // at once.
  ScopedEnv env("HOME", home_);
  EXPECT_TRUE(assertSafe(home_ + "/Documents").ok());
  EXPECT_FALSE(assertSafe(root_ / "outside").ok());
}

TEST_F(SafetyTest, AppSafeTable) {
  // The "/Applications" cases only reach the file system where such a folder exists; the
  // answers below do not depend on it (missing or a folder both pass).
  MakeDirs(home_ + "/Applications/Real.app/Contents");
  MakeDirs(home_ + "/Applications/Folder");
  MakeDirs(home_ + "/Applications/Utilities/Deep.app");
  WriteFile(home_ + "/Applications/Plain.app", "not a bundle");
  // The target is a genuine bundle, so the refusal of Link.app shows that the link itself is
  // examined and not what it points to.
  symlink((home_ + "/Applications/Real.app").c_str(), (home_ + "/Applications/Link.app").c_str());
  const std::string not_bundle = "not an application bundle";
  const std::string wrong_place = "Nuvra uninstalls only apps that sit in an Applications folder";
  struct Case {
    std::string path;
    std::string want;  // "" = accepted
  };
  // The form of the path is tested before its place: "Real.app/" sits in the right folder but
  // fails as uncleaned, while "Utilities/Deep.app" has a proper form and fails on its parent.
  const Case cases[] = {
      {home_ + "/Applications/Real.app", ""},
      {home_ + "/Applications/Gone.app", ""},  // nothing there: nothing to remove
      {"/Applications/Some.app", ""},
      {home_ + "/Applications/Real.app/", not_bundle},
      {home_ + "/Applications//Real.app", not_bundle},
      {home_ + "/Applications/Folder", not_bundle},
      {home_ + "/Applications/Plain.app", not_bundle},
      {home_ + "/Applications/Link.app", not_bundle},
      {home_ + "/Applications/Utilities/Deep.app", wrong_place},
      {"/Applications/Utilities/Terminal.app", wrong_place},
      {home_ + "/Real.app", wrong_place},
      {"Applications/Rel.app", wrong_place},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // An accepted path yields an Ok status, whose message is expected to be empty, so one
    // comparison serves both outcomes.
    EXPECT_EQ(appSafe(c.path, home_).message(), c.want);
  }
  // With no home folder only "/Applications" remains as a place, and the relative parent
  // "Applications" must not be taken for it.
  EXPECT_EQ(appSafe("Applications/Rel.app", "").message(), wrong_place);
}

TEST(Sacred, Table) {
  const std::string home = "/Users/ada";
  const std::string media =
      "That's a media library, not a folder — deleting it means losing the library. Nuvra refuses; "
      "use the owning app.";
  struct Case {
    std::string path;
    std::string want;
  };
  // These rows hold on every platform; the ones that depend on the platform's own list of names
  // follow below.
  const Case cases[] = {
      {"/Users/ada/Documents",
       "Nuvra won't touch ~/Documents itself — she has standards. Pick something "
       "inside it instead."},
      {"/Users/ada/Documents/taxes", ""},
      {"/Users/ada/Library/Caches", ""},
      {"/Users/ada/Documents/", ""},  // taken as sent
      {"/Users/ada/Pictures/Photos Library.photoslibrary", media},
      {"/Volumes/x/Old.fcpbundle", media},
      {"/Users/ada/Music/Music Library.musiclibrary", media},
      {"/Users/ada/Downloads2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sacred(c.path, home), c.want);
  }
  auto whole = [](const std::string& name) {
    return "Nuvra won't touch ~/" + name + " itself — she has standards. Pick something inside it instead.";
  };
  // Protection covers the named folder and not its contents: ".local/share" and
  // ".local/share/keyrings" are each refused because each is listed, while "Trash/files" is not.
  const Case linuxCases[] = {
      {"/Users/ada/Videos", whole("Videos")},
      {"/Users/ada/.local/share", whole(".local/share")},
      {"/Users/ada/.local/share/keyrings", whole(".local/share/keyrings")},
      {"/Users/ada/.ssh", whole(".ssh")},
      {"/Users/ada/.local/share/Trash/files", ""},
      {"/Users/ada/Library", ""},
  };
  const Case macCases[] = {
      {"/Users/ada/.Trash", whole(".Trash")},
      {"/Users/ada/Library", whole("Library")},
  };
  const bool linux = std::string(PlatformName()) == "linux";
  // The two arrays differ in length, so each becomes a span to give the conditional one type that
  // still carries the size.
  for (const Case& c : linux ? std::span<const Case>(linuxCases) : std::span<const Case>(macCases)) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sacred(c.path, home), c.want);
  }
}

TEST(KeepRule, RefusesAtAndBelowAKeptFolder) {
  // Stands in for KeptFolderOf with a single kept folder. The slash in the prefix keeps
  // "/h/project" from counting as below "/h/proj".
  auto fake = [](const std::string& p) -> std::string {
    return p == "/h/proj" || p.rfind("/h/proj/", 0) == 0 ? "/h/proj" : "";
  };
  EXPECT_EQ(notKept("/h/proj", fake, {}).message(), "/h/proj is marked to keep");
  EXPECT_EQ(notKept("/h/proj/node_modules", fake, {}).message(), "/h/proj is marked to keep");
  EXPECT_TRUE(notKept("/h/project", fake, {}).ok());
  // The lookup only answers for folders at or above the path, so with no known list "/h" passes
  // although it holds the kept "/h/proj".
  EXPECT_TRUE(notKept("/h", fake, {}).ok());
  // A kept folder further down would go along with its parent.
  const std::vector<std::string> known = {"/h/web/node_modules/pinned", "/h/proj"};
  EXPECT_EQ(notKept("/h/web", fake, known).message(),
            "/h/web holds /h/web/node_modules/pinned, which is marked to keep");
  // "pin" is a prefix of "pinned" as text but not a folder above it, so whole path elements have
  // to be compared.
  EXPECT_TRUE(notKept("/h/web/node_modules/pin", fake, known).ok());
  EXPECT_TRUE(notKept("/h/other", fake, known).ok());

  // On disk: the mark may be any kind of entry, also a dangling link.
  TempDir tmp;
  MakeDirs(tmp / "a/b/c");
  WriteFile(tmp / "other/.nuvrakeep");
  ASSERT_EQ(symlink("nowhere", (tmp / "a/b/.nuvrakeep").c_str()), 0);
  EXPECT_EQ(notKept(tmp / "a/b/c", {}).message(), tmp / "a/b" + " is marked to keep");
  EXPECT_EQ(notKept(tmp / "a/b", {}).message(), tmp / "a/b" + " is marked to keep");
  // The mark sits in a/b, below the path asked about; with an empty known list nothing reports it.
  EXPECT_TRUE(notKept(tmp / "a", {}).ok());
}

}  // namespace
}  // namespace nuvra
