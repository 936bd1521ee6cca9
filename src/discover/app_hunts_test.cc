/*
 * Builds small folder trees in a temporary home, runs one or two hunts over them and checks the
 * rows they report. Sizes sit on both sides of a hunt's floor, so a changed limit or a changed
 * skip list shows up as a row gained or lost. Where a hunt starts external programs, shell scripts
 * installed with Tool answer in their place. The job count in prog.CleanTotal tells a folder that
 * was skipped before measuring from one that was measured and found too small, and rec holds the
 * candidate registered under a row's id.
 */
#include "discover/app_hunts.h"

#include <unistd.h>

#include <map>
#include <string>

#include "discover/applications_hunt.h"
#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using testing::Allocate;
using testing::Allocated;
using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;
using testing::MakeDirs;
using testing::WriteFile;

using AppHunts = HuntFixture;

// Indexes rows by label, so a test need not depend on their order. Two rows with the same label
// collapse into the later one. Reading a label that is absent inserts an empty Item, which is why
// the tests assert the map's size before they look anything up.
std::map<std::string, Item> byLabel(const std::vector<Item>& items) {
  std::map<std::string, Item> out;
  for (const Item& it : items) out[it.Label] = it;
  return out;
}

// No single cache here reaches the floor; only the sum over both profiles does. The three folders
// give 8 + 6 + 5 = 19 MiB and no row.
TEST_F(AppHunts, ChromeProfileCachesAddUpAcrossProfiles) {
  const std::string chrome = home("Library/Application Support/Google/Chrome");
  FolderOf(chrome + "/Default/Code Cache", 8 * kMiB);
  FolderOf(chrome + "/Profile 1/GPUCache", 6 * kMiB);
  FolderOf(chrome + "/Profile 1/Service Worker/CacheStorage", 5 * kMiB);
  auto rows = Run([](Hunt& h) { chromeProfiles(h); });
  EXPECT_TRUE(rows.empty());  // 19 MiB

  // One more MiB brings the sum to 20 MiB, which is enough: the limit is inclusive.
  Allocate(chrome + "/Profile 1/GPUCache/more", 1 * kMiB);
  rows = Run([](Hunt& h) { chromeProfiles(h); });
  ASSERT_EQ(rows["browsers"].size(), 1u);
  const Item& it = rows["browsers"][0];
  EXPECT_EQ(it.Label, "Chrome — profile caches");
  EXPECT_EQ(it.Path, chrome);
  // Nothing but the cache folders was filled under chrome, so their sum can be compared with the
  // whole folder. In a real profile the row would be smaller than the folder.
  EXPECT_EQ(it.Size, Allocated(chrome));
  EXPECT_EQ(it.Guard, "Google Chrome");
  EXPECT_THAT(it.Paths, ElementsAre(chrome + "/Default/Code Cache", chrome + "/Profile 1/GPUCache",
                                    chrome + "/Profile 1/Service Worker/CacheStorage"));
}

TEST_F(AppHunts, ElectronAppCaches) {
  const std::string support = home("Library/Application Support");
  FolderOf(support + "/Slack/Cache", 30 * kMiB);
  FolderOf(support + "/Slack/Code Cache", 30 * kMiB);
  FolderOf(support + "/Small/GPUCache", 40 * kMiB);
  FolderOf(support + "/NoMarker/Cache", 90 * kMiB);  // neither Code Cache nor GPUCache
  // Has the marker folder and the size, and still gets no job: this name is left out by the hunt
  // itself.
  FolderOf(support + "/Google/Code Cache", 90 * kMiB);

  auto rows = Run([](Hunt& h) { electronApps(h); });

  // Small has a marker, so it is measured, but its 40 MiB give no row, while Slack's 30 + 30 = 60
  // MiB do.
  EXPECT_EQ(prog.CleanTotal.load(), 2);  // Slack and Small only
  ASSERT_EQ(rows["apps"].size(), 1u);
  const Item& it = rows["apps"][0];
  EXPECT_EQ(it.Label, "Slack — app cache");
  EXPECT_EQ(it.Path, support + "/Slack");
  EXPECT_EQ(it.Size, Allocated(support + "/Slack"));
  EXPECT_EQ(it.Guard, "Slack");
  // The row's path is the app's folder, but what would be removed is just these two caches inside
  // it.
  EXPECT_THAT(it.Paths, ElementsAre(support + "/Slack/Cache", support + "/Slack/Code Cache"));
  EXPECT_EQ(it.Note, "Web and code caches of the app — rebuilt as you use it. Settings and logins are untouched");
}

TEST_F(AppHunts, SandboxCachesAndUserLogs) {
  const std::string containers = home("Library/Containers");
  FolderOf(containers + "/com.example.Notes/Data/Library/Caches", 60 * kMiB);
  // This container and the docker one below are as large as the Notes one, so their absence from
  // the result can only come from their names.
  FolderOf(containers + "/com.apple.Safari/Data/Library/Caches", 60 * kMiB);
  FolderOf(containers + "/com.docker.docker/Data/Library/Caches", 60 * kMiB);
  FolderOf(containers + "/com.example.Tiny/Data/Library/Caches", 10 * kMiB);
  FolderOf(home("Library/Logs/Big"), 55 * kMiB);
  FolderOf(home("Library/Logs/Small"), 5 * kMiB);
  // A file directly in Logs is not a folder of logs; despite its 90 MiB it gets neither a job nor
  // a row.
  Allocate(home("Library/Logs/loose.log"), 90 * kMiB);

  auto rows = Run([](Hunt& h) {
    sandboxCaches(h);
    userLogs(h);
  });

  // Measured are Notes, Tiny, Big and Small. Tiny with 10 MiB and Small with 5 MiB then fall below
  // the floor, which leaves the two rows checked next.
  EXPECT_EQ(prog.CleanTotal.load(), 4);
  auto apps = byLabel(rows["apps"]);
  ASSERT_EQ(apps.size(), 2u);
  const Item& notes = apps["com.example.Notes — sandboxed cache"];
  EXPECT_EQ(notes.Path, containers + "/com.example.Notes/Data/Library/Caches");
  EXPECT_EQ(notes.Note, "Cache of a sandboxed app — rebuilt automatically");
  const Item& logs = apps["Big — logs"];
  EXPECT_EQ(logs.Size, Allocated(home("Library/Logs/Big")));
  EXPECT_EQ(logs.Note, "Log files — apps start fresh ones");
}

TEST_F(AppHunts, InstallersInDownloadsAndOnTheDesktop) {
  Allocate(home("Downloads/small.dmg"), 9 * kMiB);
  // Exactly kMinInstaller, so it is offered, while the 9 MiB file above is not. The upper-case
  // extension must match too.
  Allocate(home("Downloads/Tool.DMG"), 10 * kMiB);
  Allocate(home("Downloads/movie.mp4"), 90 * kMiB);
  Allocate(home("Desktop/Setup.pkg"), 12 * kMiB);
  FolderOf(home("Desktop/Bundle.pkg"), 50 * kMiB);  // a package folder is not a file
  // The link has an installer's name and points to a file that qualifies. Were it followed, the
  // same installer would be offered twice.
  ASSERT_EQ(symlink(home("Downloads/Tool.DMG").c_str(), home("Desktop/link.dmg").c_str()), 0);

  auto rows = Run([](Hunt& h) { installers(h); });

  EXPECT_EQ(prog.CleanTotal.load(), 0);  // no jobs
  auto apps = byLabel(rows["apps"]);
  ASSERT_EQ(apps.size(), 2u);
  const Item& dmg = apps["Tool.DMG"];
  EXPECT_EQ(dmg.Path, home("Downloads/Tool.DMG"));
  EXPECT_EQ(dmg.Size, Allocated(home("Downloads/Tool.DMG")));
  EXPECT_TRUE(dmg.TrashOnly);
  EXPECT_GT(dmg.Mtime, 0);
  EXPECT_EQ(dmg.Note, "Installer in ~/Downloads — needed once, kept forever");
  EXPECT_EQ(rec.byID(dmg.ID).kind, CandidateKind::kInstaller);
  EXPECT_EQ(apps["Setup.pkg"].Note, "Installer in ~/Desktop — needed once, kept forever");

  // The last "." decides: "a.dmg.part" counts as .part, and "dmg" without a dot has no extension
  // at all.
  for (const char* name : {"a.dmg", "b.PKG", "c.mpkg", "d.xip", "e.iso", "f.Ipsw"}) EXPECT_TRUE(installerName(name));
  for (const char* name : {"dmg", "a.dmg.part", "a.zip", ""}) EXPECT_FALSE(installerName(name));
}

TEST_F(AppHunts, LocalSnapshotsFromTmutil) {
  // The script exits with 4 unless it is called with exactly these arguments, so a changed command
  // line fails the test. Its heading line must not be counted as a snapshot; the indented line
  // must be.
  Tool("tmutil",
       "[ \"$*\" = 'listlocalsnapshots /' ] || exit 4\n"
       "echo 'Snapshots for disk /:'\n"
       "echo 'com.apple.TimeMachine.2024-05-01-102030.local'\n"
       "echo '  com.apple.os.update-ABCDEF'\n");
  auto rows = Run([](Hunt& h) { systemFacts(h); });
  // Two jobs run, but only the one for snapshots yields a row here.
  EXPECT_EQ(prog.CleanTotal.load(), 2);
  ASSERT_EQ(rows["system"].size(), 1u);
  const Item& it = rows["system"][0];
  EXPECT_EQ(it.Label, "Local snapshots");
  EXPECT_EQ(it.Path, "/");
  EXPECT_EQ(it.Version, "2 kept");
  // The row is reported although its size is 0: no size is known for snapshots, so no floor may
  // drop it.
  EXPECT_EQ(it.Size, 0);
  EXPECT_EQ(it.Action, kActionReview);
  EXPECT_EQ(rec.byID(it.ID).kind, CandidateKind::kReview);
}

class Applications : public HuntFixture {
 protected:
  // A bundle in the home folder's Applications whose `defaults read` prints info.
  std::string Bundle(const std::string& name, const std::string& info, int64_t bytes) {
    std::string bundle = home("Applications/" + name + ".app");
    FolderOf(bundle + "/Contents/MacOS", bytes);
    // The hunt asks for Contents/Info, and the script turns that into info.txt in the same folder.
    // The file adds a little to the bundle's measured size.
    WriteFile(bundle + "/Contents/info.txt", info);
    return bundle;
  }
  void SetUp() override {
    // defaults prints the info file next to the requested Info; mdls knows one bundle.
    Tool("defaults",
         "[ \"$1\" = read ] || exit 5\nf=\"$2.txt\"\nf=\"$(dirname \"$f\")/info.txt\"\n"
         "[ -f \"$f\" ] || exit 1\ncat \"$f\"\n");
    Tool("mdls",
         "[ \"$1 $2 $3\" = '-raw -name kMDItemLastUsedDate' ] || exit 6\n"
         "case \"$4\" in *Editor.app) echo '2024-05-01 10:20:30 +0000';; *) printf '(null)';; esac\n");
    // Succeeds just for EditorBin as the third argument, which makes Editor the one application
    // that appears to be running.
    Tool("pgrep", "[ \"$3\" = EditorBin ] && exit 0\nexit 1\n");
  }
};

TEST_F(Applications, BundlesWithTheirLeftovers) {
  const std::string editor =
      Bundle("Editor", "{\n    CFBundleExecutable = EditorBin;\n    CFBundleIdentifier = \"com.example.editor\";\n}\n",
             30 * kMiB);
  // The place numbers here count from one in the order of leftoverSpots.
  FolderOf(home("Library/Caches/com.example.editor"), 4 * kMiB);         // place 2
  Allocate(home("Library/Preferences/com.example.editor.plist"), 4096);  // place 4
  // From here to Broken, each bundle is turned away for a different reason: Apple's prefix, an
  // identifier without a dot, this program's own identifier, and no identifier at all.
  Bundle("Safari", "CFBundleIdentifier = com.apple.Safari;", kMiB);
  Bundle("Word", "CFBundleIdentifier = Word;", kMiB);
  Bundle("Self", std::string("CFBundleIdentifier = ") + kOwnBundleID + ";", kMiB);
  Bundle("Broken", "nothing useful", kMiB);
  const std::string store = Bundle("Store", "CFBundleIdentifier = com.example.store;", 2 * kMiB);
  // Only a privileged run can hand the bundle to another user.
  const bool foreign = lchown(store.c_str(), getuid() + 1000, static_cast<gid_t>(-1)) == 0;

  auto rows = Run([](Hunt& h) { applications(h); });

  // All six bundles cost a job, because the identifier is read inside the job and not before it.
  EXPECT_EQ(prog.CleanTotal.load(), 6);
  auto apps = byLabel(rows["applications"]);
  ASSERT_EQ(apps.size(), 2u);

  const Item& ed = apps["Editor"];
  EXPECT_EQ(ed.Path, editor);
  // The bundle comes first, then the leftovers that exist; the ten places that are absent are not
  // listed.
  EXPECT_THAT(ed.Paths, ElementsAre(editor, home("Library/Caches/com.example.editor"),
                                    home("Library/Preferences/com.example.editor.plist")));
  EXPECT_EQ(ed.Extra, 4 * kMiB + 4096);
  // A lower bound, since info.txt also takes space in the bundle.
  EXPECT_GE(ed.Size, 30 * kMiB + ed.Extra);
  EXPECT_EQ(ed.Kind, "com.example.editor");
  EXPECT_EQ(ed.Guard, "EditorBin");
  EXPECT_TRUE(ed.Busy);
  // 2024-05-01 10:20:30 UTC, the date the mdls script prints, in seconds since 1970.
  EXPECT_EQ(ed.LastActive, 1714558830);
  EXPECT_EQ(ed.Risk, kRiskMind);
  EXPECT_TRUE(ed.TrashOnly);
  EXPECT_EQ(ed.Note, "");
  Candidate c = rec.byID(ed.ID);
  EXPECT_EQ(c.kind, CandidateKind::kApp);
  // The registered candidate carries the leftovers too, so cleaning works on the same list the row
  // shows.
  EXPECT_EQ(c.paths, ed.Paths);

  const Item& st = apps["Store"];
  // mdls printed "(null)" for this bundle, and an unknown date is reported as 0.
  EXPECT_EQ(st.LastActive, 0);
  EXPECT_EQ(st.Guard, "");
  // Without privileges lchown fails and Store still belongs to the current user, so the checks for
  // a foreign owner would not apply.
  if (!foreign) return;
  EXPECT_EQ(st.Risk, kRiskReview);
  EXPECT_EQ(st.Action, kActionReview);
  EXPECT_EQ(st.Note,
            "Installed by the App Store or a system installer — remove it from Launchpad or with the vendor's "
            "uninstaller");
  // appWork hands over kApp in both cases; the review risk is what turns the candidate into one
  // that cleaning refuses.
  EXPECT_EQ(rec.byID(st.ID).kind, CandidateKind::kReview);
}

// Pins the order as well as the places, since a row lists its leftovers in this order.
TEST(LeftoverSpots, TwelvePlacesInOrder) {
  auto spots = leftoverSpots("/Users/ann", "com.x.y");
  EXPECT_THAT(
      spots,
      ElementsAre("/Users/ann/Library/Application Support/com.x.y", "/Users/ann/Library/Caches/com.x.y",
                  "/Users/ann/Library/Caches/com.x.y.ShipIt", "/Users/ann/Library/Preferences/com.x.y.plist",
                  "/Users/ann/Library/Logs/com.x.y", "/Users/ann/Library/Saved Application State/com.x.y.savedState",
                  "/Users/ann/Library/Containers/com.x.y", "/Users/ann/Library/Application Scripts/com.x.y",
                  "/Users/ann/Library/HTTPStorages/com.x.y", "/Users/ann/Library/HTTPStorages/com.x.y.binarycookies",
                  "/Users/ann/Library/WebKit/com.x.y", "/Users/ann/Library/Cookies/com.x.y.binarycookies"));
  EXPECT_TRUE(leftoverSpots("", "com.x.y").empty());

  // "a.b" fails and "ab.c" passes because a second character must stand before the dot that
  // counts.
  struct Case {
    const char* id;
    bool want;
  } ids[] = {{"com.example.app", true}, {"a.b", false},     {"ab.c", true},     {"Word", false},
             {".com.x", false},         {"com/x.y", false}, {"com.x y", false}, {"1password.app-7", true}};
  for (const auto& c : ids) EXPECT_EQ(usableBundleID(c.id), c.want) << c.id;
}

}  // namespace
}  // namespace nuvra
