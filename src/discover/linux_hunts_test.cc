/*
 * Checks the Linux hunts against a made-up home and system root, with shell scripts standing in
 * for flatpak and docker. The parser tests are plain tables of inputs and answers. The fixture
 * tests lay out folders of chosen sizes, run one or more hunts, and compare the rows they file
 * and, where it matters, the candidates recorded under the same ids. Many first run a hunt with
 * some fact missing and expect no row, then supply the fact and run it again.
 */
#include "discover/linux_hunts.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "discover/catalog.h"
#include "discover/cleanup_driver.h"
#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using testing::Allocate;
using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;
using testing::MakeDirs;
using ::testing::UnorderedElementsAre;
using testing::WriteFile;

using LinuxHunts = HuntFixture;

// Reduces rows to their labels, so that a test can compare a whole group without depending on
// order or sizes.
std::vector<std::string> labels(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& it : items) out.push_back(it.Label);
  return out;
}

TEST(LinuxHuntParsers, Tables) {
  const struct {
    const char* name;
    bool ok;
    const char* ide;
    std::vector<int> version;
  } ides[] = {{"PyCharm2024.1", true, "PyCharm", {2024, 1}},
              {"IntelliJIdea2023.3.2", true, "IntelliJIdea", {2023, 3, 2}},
              {"Toolbox", false, "", {}},
              {"2024.1", false, "", {}},
              {"CLion2024.", false, "", {}},
              {"Rider2024.1-backup", false, "", {}}};
  for (const auto& c : ides) {
    auto got = parseIdeFolder(c.name);
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    if (got) {
      EXPECT_EQ(got->ide, c.ide);
      EXPECT_EQ(got->version, c.version);
    }
  }

  const struct {
    const char* folder;
    const char* pin;
    bool want;
  } pins[] = {{"1.75.0-x86_64-unknown-linux-gnu", "1.75.0", true},
              {"1.75.0-x86_64-unknown-linux-gnu", "1.75", true},
              {"1.75.0-x86_64-unknown-linux-gnu", "1.7", false},
              {"stable-x86_64-unknown-linux-gnu", "stable", true},
              {"stable-x86_64-unknown-linux-gnu", "stable-x86_64-unknown-linux-gnu", true},
              {"nightly-2024-01-01-x86_64-unknown-linux-gnu", "nightly", true},
              {"3.11.4", "3.11", true},
              {"3.11.4", "3.1", false},
              {"3.11.4", "", false}};
  for (const auto& c : pins) EXPECT_EQ(toolchainMatches(c.folder, c.pin), c.want) << c.folder << " " << c.pin;

  // The components line also has a quoted text; only the one on the channel line may be returned.
  EXPECT_EQ(rustToolchainPin("[toolchain]\nchannel = \"1.75.0\"\ncomponents = [\"rustfmt\"]\n"), "1.75.0");
  EXPECT_EQ(rustToolchainPin("nightly-2024-01-01\n"), "nightly-2024-01-01");
  // A TOML file without a channel names no toolchain; its profile line must not be mistaken for
  // the old plain form.
  EXPECT_EQ(rustToolchainPin("[toolchain]\nprofile = \"minimal\"\n"), "");

  for (const char* n : {"system@0005f1a2b3c4d5e6-0123456789abcdef.journal", "user-1000@abc.journal",
                        "system@x.journal~", "user-1000.journal~"})
    EXPECT_TRUE(archivedJournal(n)) << n;
  // The first two are live files without '@'. The third has '@' but a different ending, so the
  // ending has to be checked as well.
  for (const char* n : {"system.journal", "user-1000.journal", "system@x.journal.tmp"})
    EXPECT_FALSE(archivedJournal(n)) << n;

  for (const char* n : {"a.deb", "b.RPM", "c.AppImage", "d.iso", "e.run", "f.flatpakref"})
    EXPECT_TRUE(linuxInstallerName(n)) << n;
  // Covers a name with no dot, a partial download whose last extension is not an installer's,
  // other archive types, and the empty name.
  for (const char* n : {"deb", "a.deb.part", "a.dmg", "a.tar.gz", ""}) EXPECT_FALSE(linuxInstallerName(n)) << n;
}

TEST_F(LinuxHunts, FlatpakDataOfRemovedAppsOnly) {
  FolderOf(home(".var/app/org.gone.App"), kFloor20MiB);
  FolderOf(home(".var/app/org.kept.App"), kFloor20MiB);
  // Just under the floor: it is missing from flatpak's list like org.gone.App, so only its size
  // can keep it out.
  FolderOf(home(".var/app/org.tiny.App"), kFloor20MiB - 4096);
  auto rows = Run([](Hunt& h) { flatpakLeftovers(h); });
  EXPECT_TRUE(rows.empty());  // without flatpak nothing can be told

  // The script answers this exact command line only and exits with 3 for others, so a change in
  // the arguments shows up as a missing row. It also lists org.other.App, which has no data folder
  // and must do no harm.
  Tool("usr/bin/flatpak",
       "[ \"$*\" = 'list --app --columns=application' ] || exit 3\nprintf 'org.kept.App\\norg.other.App\\n'\n");
  rows = Run([](Hunt& h) { flatpakLeftovers(h); });
  ASSERT_EQ(rows["apps"].size(), 1u);
  const Item& it = rows["apps"][0];
  EXPECT_EQ(it.Path, home(".var/app/org.gone.App"));
  // Kind carries the bare app id, while the label adds words for the reader.
  EXPECT_EQ(it.Kind, "org.gone.App");
  EXPECT_EQ(it.Risk, kRiskMind);
  EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kCatalog);

  Tool("usr/bin/flatpak", "exit 1\n");  // a failed listing tells nothing either
  EXPECT_TRUE(Run([](Hunt& h) { flatpakLeftovers(h); }).empty());
}

// flatpak cannot say what --unused would take without taking it: the row is offered only
// after a plain listing shows some runtime, shown with its command and without a size.
TEST_F(LinuxHunts, FlatpakUnusedRuntimesOnlyExplained) {
  EXPECT_TRUE(Run([](Hunt& h) { flatpakUnused(h); }).empty());  // no flatpak at an accepted place

  // The script appends its arguments to this file on every call, which lets the end of the test
  // check what was run.
  const std::string calls = bin("calls");
  const std::string script =
      "echo \"$*\" >> '" + calls + "'\n" + "[ \"$*\" = 'list --runtime --columns=application' ] || exit 3\n";
  // Prints nothing and still succeeds, which is how an installation without runtimes looks; the
  // next script fails instead, and both must give no row.
  Tool("usr/bin/flatpak", script);  // no runtime installed: none can be unused
  EXPECT_TRUE(Run([](Hunt& h) { flatpakUnused(h); }).empty());
  Tool("usr/bin/flatpak", "exit 1\n");
  EXPECT_TRUE(Run([](Hunt& h) { flatpakUnused(h); }).empty());

  Tool("usr/bin/flatpak", script + "printf 'org.gnome.Platform\\norg.freedesktop.Platform.GL.default\\n'\n");
  // With this folder present the row points at the system installation; without it the path would
  // be the user's own flatpak folder.
  MakeDirs(bin("root/var/lib/flatpak/runtime"));
  auto rows = Run([](Hunt& h) { flatpakUnused(h); });
  ASSERT_EQ(rows["apps"].size(), 1u);
  const Item& it = rows["apps"][0];
  EXPECT_EQ(it.Path, bin("root/var/lib/flatpak"));
  // The size stays 0 and the Version text tells the user that it is unknown.
  EXPECT_EQ(it.Size, 0);
  EXPECT_EQ(it.Version, "size unknown");
  EXPECT_EQ(it.Risk, kRiskReview);
  EXPECT_EQ(it.Action, kActionReview);
  EXPECT_EQ(it.Tool, "flatpak uninstall --unused --noninteractive");
  EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kReview);
  EXPECT_TRUE(rec.byID(it.ID).tool.empty());  // NUVRA never runs it
  // Only listings ran: nothing that changes the installation.
  std::ifstream in(calls);
  std::string line;
  int n = 0;
  for (; std::getline(in, line); ++n) EXPECT_EQ(line, "list --runtime --columns=application");
  // Without this the loop above would also pass if the file were missing or empty.
  EXPECT_GT(n, 0);
}

TEST(LinuxHuntParsers, DesktopIdsOfAssociationLists) {
  // The value lists hold a commented line, blanks around an entry, a bare ".desktop", an empty
  // entry and a file of another type; just the three real ids may come out.
  EXPECT_THAT(recordedDesktopIds("[Default Applications]\n"
                                 "text/html=org.gone.Browser.desktop;firefox.desktop\n"
                                 "# x-scheme-handler/a=org.comment.App.desktop\n"
                                 "[Removed Associations]\n"
                                 "image/png= org.old.Viewer.desktop ;.desktop;;notes.txt\n"),
              UnorderedElementsAre("org.gone.Browser", "firefox", "org.old.Viewer"));
  for (const char* id : {"org.gone.App", "com.example.My-App_2"}) EXPECT_TRUE(reverseDomainId(id)) << id;
  // Besides misplaced dots, this covers a name without a dot, and '/' and a space, which would be
  // unsafe in a folder name or outside the allowed letters.
  for (const char* id : {"firefox", ".org.x", "org.x.", "org..x", "org/x.y", "", "org x.y"})
    EXPECT_FALSE(reverseDomainId(id)) << id;
}

// A settings folder is a leftover only when the user's association list once named the
// app, its name is that reverse-domain id, and no desktop entry anywhere still carries it.
TEST_F(LinuxHunts, SettingsOfDesktopAppsCertainlyGone) {
  WriteFile(home(".config/mimeapps.list"),
            "[Default Applications]\ntext/html=org.gone.App.desktop;org.user.App.desktop;org.flat.App.desktop\n"
            "image/png=gimp.desktop;org.small.App.desktop;org.linked.App.desktop\n");
  WriteFile(home(".local/share/applications/mimeapps.list"), "[Added Associations]\ntext/plain=org.old.Edit.desktop\n");
  // All are large enough to be offered. "gimp" is recorded but has no dot, and org.never.Named has
  // the right form but is in neither list, so both must stay out.
  for (const char* id : {"org.gone.App", "org.user.App", "org.flat.App", "gimp", "org.old.Edit", "org.never.Named"})
    FolderOf(home(std::string(".config/") + id), kFloor20MiB);
  FolderOf(home(".config/org.small.App"), kFloor20MiB - 4096);
  FolderOf(home("elsewhere"), kFloor20MiB);
  // The target is a real folder of sufficient size, so only the refusal to follow a link keeps
  // this id from being offered.
  ASSERT_EQ(symlink(home("elsewhere").c_str(), home(".config/org.linked.App").c_str()), 0);
  FolderOf(home(".cache/org.gone.App"), kFloor20MiB);  // the loose-cache sweep's

  // Without the system's entries nothing can be told.
  EXPECT_TRUE(Run([](Hunt& h) { appLeftovers(h); }).empty());

  // An empty system folder is enough to let the hunt go on: it then knows that the entries could
  // be read.
  MakeDirs(bin("root/usr/share/applications"));
  WriteFile(home(".local/share/applications/org.user.App.desktop"), "[Desktop Entry]\n");
  // An entry exported by the system-wide flatpak counts as installed just like one in the user's
  // own folder.
  WriteFile(bin("root/var/lib/flatpak/exports/share/applications/org.flat.App.desktop"), "[Desktop Entry]\n");
  auto rows = Run([](Hunt& h) { appLeftovers(h); });
  EXPECT_THAT(labels(rows["apps"]),
              UnorderedElementsAre("org.gone.App — left by a removed app", "org.old.Edit — left by a removed app"));
  for (const Item& it : rows["apps"]) {
    // Kind is the id and also the folder's name below .config, which ties each row to the settings
    // and not to the cache folder of the same name.
    EXPECT_EQ(it.Path, home(".config/" + it.Kind));
    EXPECT_EQ(it.Risk, kRiskMind);
    EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kCatalog);
  }

  // Once a system entry carries the id, the app counts as installed again and its row must vanish.
  WriteFile(bin("root/usr/share/applications/org.gone.App.desktop"), "[Desktop Entry]\n");
  EXPECT_THAT(labels(Run([](Hunt& h) { appLeftovers(h); })["apps"]),
              ElementsAre("org.old.Edit — left by a removed app"));
}

TEST_F(LinuxHunts, OldJetBrainsCachesButTheNewestOfEachIde) {
  // 2023.10 is newer than 2023.2 although it sorts before it as text. IntelliJIdea has a single
  // version, which is its newest, and Toolbox has none.
  for (const char* name : {"PyCharm2023.2", "PyCharm2024.1", "PyCharm2023.10", "IntelliJIdea2024.1", "Toolbox"})
    FolderOf(home(std::string(".cache/JetBrains/") + name), kFloor20MiB);
  auto rows = Run([](Hunt& h) { jetbrainsCaches(h); });
  EXPECT_THAT(labels(rows["apps"]), UnorderedElementsAre("PyCharm2023.2 — caches of an older IDE version",
                                                         "PyCharm2023.10 — caches of an older IDE version"));
  // The guard is filed with each row, as an IDE may be running while its older caches are offered.
  for (const Item& it : rows["apps"]) EXPECT_EQ(it.Guard, "java");
}

TEST_F(LinuxHunts, ToolchainsNeitherDefaultNorPinned) {
  for (const char* tc : {"stable-x86_64-unknown-linux-gnu", "1.70.0-x86_64-unknown-linux-gnu",
                         "1.75.0-x86_64-unknown-linux-gnu", "nightly-2024-01-01-x86_64-unknown-linux-gnu"})
    FolderOf(home(std::string(".rustup/toolchains/") + tc), kFloor20MiB);
  for (const char* v : {"3.10.1", "3.11.4", "3.12.0", "3.9.9"})
    FolderOf(home(std::string(".pyenv/versions/") + v), kFloor20MiB);
  // A virtual environment pinned by name lives inside 3.9.9.
  MakeDirs(home(".pyenv/versions/3.9.9/envs/tools"));
  ASSERT_EQ(symlink(home(".pyenv/versions/3.9.9/envs/tools").c_str(), home(".pyenv/versions/tools").c_str()), 0);
  WriteFile(home(".pyenv/version"), "3.12.0\n");

  // rustup's settings unknown: its default is unknown, so nothing is offered.
  ProjectPins pins{{"1.75.0"}, {"3.11", "tools"}};
  // Builds the Hunt by hand in order to pass the pins. wait() must come before takeRows(), because
  // the rows are filed by jobs that may still be running.
  auto run = [&] {
    Hunt h(home(), rec.reg(), prog, pins);
    toolchainVersions(h);
    h.wait();
    return h.takeRows();
  };
  // 3.12.0 is the global version, 3.11.4 matches the pin "3.11", and 3.9.9 holds the environment
  // "tools", which leaves 3.10.1.
  EXPECT_THAT(labels(run()["packages"]), ElementsAre("Python 3.10.1 (pyenv)"));

  WriteFile(home(".rustup/settings.toml"),
            "version = \"12\"\ndefault_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
  // With the settings readable, stable is kept as the default and 1.75.0 by its pin. The nightly
  // folder is named by neither and is offered.
  EXPECT_THAT(labels(run()["packages"]),
              UnorderedElementsAre("Python 3.10.1 (pyenv)", "Rust toolchain 1.70.0-x86_64-unknown-linux-gnu",
                                   "Rust toolchain nightly-2024-01-01-x86_64-unknown-linux-gnu"));
}

// Covers the project search that supplies the pins used by the toolchain hunts, together with its
// handling of tagged cache folders.
TEST_F(LinuxHunts, ProjectSearchFindsTaggedCachesAndToolchainPins) {
  const std::string root = home("dev");
  const std::string sig = "Signature: 8a477f597d28d172789f06886806bc55";
  WriteFile(root + "/a/.tool-cache/CACHEDIR.TAG", sig + "\n# written by a tool\n");
  // A tagged folder is reported as a whole, so the node_modules inside it must not appear as a
  // second finding.
  WriteFile(root + "/a/.tool-cache/deeper/node_modules/x");  // not looked into
  WriteFile(root + "/a/wrong/CACHEDIR.TAG", "Signature: 0000\n");
  WriteFile(root + "/a/wrong/node_modules/x");  // an ignored tag: searched on
  // The right signature followed directly by more text is not a valid tag, so this folder must not
  // be reported.
  WriteFile(root + "/a/prefixed/CACHEDIR.TAG", sig + "-and-more\n");
  WriteFile(root + "/a/rust-toolchain.toml", "[toolchain]\nchannel = \"1.75.0\"\n");
  WriteFile(root + "/b/rust-toolchain", "nightly-2024-01-01\n");
  // A .python-version file may name several versions; each line becomes a pin, in the file's
  // order.
  WriteFile(root + "/b/.python-version", "3.11.4\n3.10\n");
  WriteFile(root + "/CACHEDIR.TAG", sig);  // the root itself is not a finding

  ProjectPins pins;
  // Passing pins makes one walk do both jobs: it returns the folders and fills in the toolchains
  // that the projects name.
  EXPECT_THAT(findProjectFolders(root, &pins), ElementsAre(root + "/a/.tool-cache", root + "/a/wrong/node_modules"));
  EXPECT_THAT(pins.rust, UnorderedElementsAre("1.75.0", "nightly-2024-01-01"));
  EXPECT_THAT(pins.python, ElementsAre("3.11.4", "3.10"));
  // The plain search knows no tags.
  EXPECT_THAT(findCandidates(root),
              ElementsAre(root + "/a/.tool-cache/deeper/node_modules", root + "/a/wrong/node_modules"));
}

TEST_F(LinuxHunts, InstallersInDownloads) {
  // Exactly at the limit, which is inclusive; small.rpm below lies one 4096-byte step under it and
  // is dropped.
  Allocate(home("Downloads/tool.deb"), kMinLinuxInstaller);
  Allocate(home("Downloads/App.AppImage"), kMinLinuxInstaller + 4096);
  Allocate(home("Downloads/small.rpm"), kMinLinuxInstaller - 4096);
  // Large enough, but a .zip is not an installer name.
  Allocate(home("Downloads/big.zip"), 2 * kMinLinuxInstaller);
  auto rows = Run([](Hunt& h) { linuxInstallers(h); });
  ASSERT_THAT(labels(rows["apps"]), UnorderedElementsAre("tool.deb", "App.AppImage"));
  for (const Item& it : rows["apps"]) {
    // An installer is a user's own download, so its row must be marked as going to the trash only.
    EXPECT_TRUE(it.TrashOnly);
    EXPECT_EQ(it.Note, "Installer in ~/Downloads — needed once, kept forever");
    EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kInstaller);
  }
}

TEST_F(LinuxHunts, ContainerEnginesPruneWithTheirOwnCommand) {
  // The three lines mimic the engine's usage listing, one JSON object per line. The images entry
  // is by far the largest, so counting it by mistake would be obvious.
  const std::string docker = Tool("usr/bin/docker",
                                  "[ \"$*\" = 'system df --format {{json .}}' ] || exit 3\n"
                                  "echo '{\"Type\":\"Images\",\"Reclaimable\":\"5GB (50%)\"}'\n"
                                  "echo '{\"Type\":\"Containers\",\"Reclaimable\":\"15MB (10%)\"}'\n"
                                  "echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"10MB\"}'\n");
  auto rows = Run([](Hunt& h) { containerPrune(h); });
  ASSERT_EQ(rows["containers"].size(), 1u);
  const Item& it = rows["containers"][0];
  // 15 MB and 10 MB in decimal units; the percentage after the first figure must be ignored.
  EXPECT_EQ(it.Size, 25000000);
  EXPECT_EQ(it.Tool, "docker system prune --force");
  EXPECT_EQ(it.Action, kActionTool);
  Candidate c = rec.byID(it.ID);
  EXPECT_EQ(c.kind, CandidateKind::kTool);
  // The recorded command starts with the full path of the script, while the shown text above uses
  // the plain name.
  EXPECT_THAT(c.tool, ElementsAre(docker, "system", "prune", "--force"));
}

TEST_F(LinuxHunts, SystemPlacesAreOnlyExplained) {
  // The folder below the journal root stands for one machine; the hunt looks for journal files one
  // level down.
  const std::string journal = bin("root/var/log/journal/0123abcd");
  Allocate(journal + "/system@0005-01.journal", 150 * kMiB);
  Allocate(journal + "/user-1000@0005-02.journal", 60 * kMiB);
  // Larger than both archives together, so the expected sum would be far off if the live file were
  // counted.
  Allocate(journal + "/system.journal", 300 * kMiB);  // the live one
  const std::string snaps = bin("root/var/lib/snapd/snaps");
  Allocate(snaps + "/core22_1380.snap", 30 * kMiB);
  Allocate(snaps + "/core22_1400.snap", 30 * kMiB);
  MakeDirs(bin("root/snap/core22"));
  // The link holds just the revision, which makes 1400 the active one and 1380 the one to show.
  ASSERT_EQ(symlink("1400", bin("root/snap/core22/current").c_str()), 0);
  // It has no link under /snap, so nothing says whether this revision is active, and it must not
  // be called disabled.
  Allocate(snaps + "/orphan_12.snap", 30 * kMiB);  // no current revision known

  auto rows = Run([](Hunt& h) {
    journalArchives(h);
    snapRevisions(h);
  });
  // Keyed by label, as the two hunts share the "system" group and the order of their rows is not
  // fixed.
  std::map<std::string, Item> by;
  for (const Item& it : rows["system"]) by[it.Label] = it;
  ASSERT_EQ(by.size(), 2u);
  const Item& j = by["Archived system journal"];
  // 150 MiB and 60 MiB; neither archive reaches the 200 MiB floor alone, so this also shows that
  // they are summed before the test.
  EXPECT_EQ(j.Size, 210 * kMiB);
  EXPECT_EQ(j.Tool, "sudo journalctl --vacuum-size=500M");
  const Item& s = by["snap core22 — revision 1380"];
  EXPECT_EQ(s.Tool, "sudo snap remove core22 --revision=1380");
  // Both rows must be of the review kind: their commands need sudo and are left for the user to
  // run.
  for (const auto& [label, it] : by) {
    EXPECT_EQ(it.Action, kActionReview) << label;
    EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kReview) << label;
  }
}

}  // namespace
}  // namespace nuvra
