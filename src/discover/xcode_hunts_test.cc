/*
 * Runs the Xcode hunts against a made-up home folder and fake command-line tools, then checks the
 * rows and the candidates recorded for them. The device-support test works with real folders and
 * set modification times; the simulator tests replace simctl, pgrep and xcode-select with small
 * shell scripts. Candidates are looked up by row ID, which ties what a user would see to the
 * command that would be run. Job counters are compared as well, since a job can finish without
 * adding a row.
 */
#include "discover/xcode_hunts.h"

#include <sys/time.h>

#include <string>

#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using testing::Allocated;
using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;
using testing::WriteFile;

// Sets access and modification time in whole seconds. The assertion leaves this helper only, so
// the calling test goes on after a failure.
void setMtime(const std::string& path, int64_t t) {
  struct timeval tv[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

using XcodeHunts = HuntFixture;

TEST_F(XcodeHunts, DeviceSupportKeepsTheTwoNewestAsMind) {
  const std::string dir = home("Library/Developer/Xcode/iOS DeviceSupport");
  FolderOf(dir + "/17.0 (21A329)", 30 * kMiB);
  FolderOf(dir + "/17.1 (21B80)", 25 * kMiB);
  FolderOf(dir + "/17.2 (21C62)", 10 * kMiB);  // newest, under the floor, still takes a place
  // The times must be set after the folders are filled, because creating files inside a folder
  // updates its modification time.
  setMtime(dir + "/17.0 (21A329)", 1000);
  setMtime(dir + "/17.1 (21B80)", 2000);
  setMtime(dir + "/17.2 (21C62)", 3000);
  // A plain file in a device-support folder is passed over; it adds no job to the count checked at
  // the end.
  WriteFile(home("Library/Developer/Xcode/watchOS DeviceSupport/not-a-folder"), "x");

  auto rows = Run([](Hunt& h) { deviceSupport(h); });

  ASSERT_EQ(rows["xcode"].size(), 2u);
  const std::string note =
      "Debug symbols for a device on this OS version — Xcode copies them again when such a device is plugged in";
  const Item* mind = &rows["xcode"][0];
  const Item* safe = &rows["xcode"][1];
  // The two rows come from separate jobs, so their order is not relied on; the swap puts the
  // "mind" row first.
  if (mind->Risk != kRiskMind) std::swap(mind, safe);
  // 17.2 is the newest and 17.1 the second, so both places are taken and 17.0 is left as safe.
  // Without the rank held by the small 17.2 folder, 17.0 would be "mind" too.
  EXPECT_EQ(mind->Label, "iOS device support — 17.1 (21B80)");
  EXPECT_EQ(mind->Risk, kRiskMind);
  EXPECT_EQ(mind->Note, "One of the two newest — likely the version on a device you still use. " + note);
  EXPECT_EQ(mind->Mtime, 2000);
  EXPECT_EQ(safe->Label, "iOS device support — 17.0 (21A329)");
  EXPECT_EQ(safe->Risk, kRiskSafe);
  EXPECT_EQ(safe->Note, note);
  EXPECT_EQ(safe->Size, Allocated(dir + "/17.0 (21A329)"));
  EXPECT_EQ(rec.byID(safe->ID).kind, CandidateKind::kCatalog);
  // Three folders make three jobs, including the one whose 10 MiB stay under the floor and give no
  // row.
  EXPECT_EQ(prog.CleanTotal.load(), 3);
  EXPECT_EQ(prog.CleanDone.load(), 3);
}

// The existence check is passed in, so these paths need not be on the disk and the location rule
// is tested by itself.
TEST(PickSimctl, OnlyInsideAnApplicationBundle) {
  auto all = [](const std::string&) { return true; };
  auto none = [](const std::string&) { return false; };
  const std::string xcode = "/Applications/Xcode.app/Contents/Developer/usr/bin/simctl";
  EXPECT_EQ(pickSimctl({"/Applications/Xcode.app/Contents/Developer/usr/bin/simctl"}, all), xcode);
  EXPECT_EQ(pickSimctl({"/Applications/Xcode.app/Contents/Developer//usr/bin/simctl"}, all), xcode);
  // The command line tools path comes first and passes the existence check, yet it is skipped
  // because it lies in no application bundle.
  EXPECT_EQ(pickSimctl({"/Library/Developer/CommandLineTools/usr/bin/simctl", xcode}, all), xcode);
  // The four ".." parts climb from Developer up to the root, leaving
  // /tmp/x.app/Contents/Developer/usr/bin/simctl. That is refused although it has the shape of a
  // bundle path.
  EXPECT_EQ(pickSimctl({"/Applications/Xcode.app/Contents/Developer/../../../../tmp/x.app/Contents/Developer/"
                        "usr/bin/simctl"},
                       all),
            "");
  EXPECT_EQ(pickSimctl({"/Users/ann/Applications/Xcode-15.app/Contents/Developer/usr/bin/simctl"}, all),
            "/Users/ann/Applications/Xcode-15.app/Contents/Developer/usr/bin/simctl");
  EXPECT_EQ(pickSimctl({xcode}, none), "");
  EXPECT_EQ(pickSimctl({}, all), "");
}

TEST_F(XcodeHunts, SimulatorRuntimesAndDevicesFromSimctl) {
  const std::string kRt1 = "11111111-2222-3333-4444-555555555555";
  const std::string kRt2 = "AAAAAAAA-2222-3333-4444-555555555555";
  // The second runtime uses capitalised keys and cannot be deleted; the third has an identifier
  // that is no UUID and must vanish from the rows.
  WriteFile(bin("runtimes.json"), R"({
    ")" + kRt1 + R"(": {"identifier": ")" +
                                      kRt1 + R"(", "version": "17.2", "build": "21C62",
      "platformIdentifier": "com.apple.platform.iphonesimulator", "sizeBytes": 7000000000,
      "deletable": true, "lastUsedAt": "2024-05-01T10:20:30Z"},
    "b": {"Identifier": ")" + kRt2 + R"(", "Version": "10.0", "Build": "21R355",
      "PlatformIdentifier": "com.apple.platform.watchsimulator", "SizeBytes": 3000000000, "Deletable": false},
    "c": {"identifier": "not-a-uuid", "version": "1", "deletable": true}
  })");
  const std::string kBooted = "B0000000-0000-0000-0000-000000000001";
  // The sizes sit around the 100 MiB floor: 157286400 is 150 MiB and gets a row, 103809024 is 99
  // MiB and does not. The unavailable devices hold 10 MiB and 5 MiB under two different runtimes,
  // and the large entry with a malformed udid must count nowhere.
  WriteFile(bin("devices.json"), R"({"devices": {
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
      {"udid": ")" + kBooted + R"(", "name": "iPhone 15", "state": "Booted", "isAvailable": true,
       "dataPath": "/sim/Devices/)" + kBooted +
                                     R"(/data", "dataPathSize": 157286400,
       "lastBootedAt": "2024-05-01T10:20:30Z"},
      {"udid": "B0000000-0000-0000-0000-000000000002", "name": "iPhone SE", "state": "Shutdown",
       "isAvailable": true, "dataPath": "/sim/x/data", "dataPathSize": 103809024},
      {"udid": "B0000000-0000-0000-0000-000000000003", "name": "Old", "state": "Shutdown",
       "isAvailable": false, "dataPathSize": 10485760},
      {"udid": "not-a-uuid", "isAvailable": false, "dataPathSize": 999999999}
    ],
    "com.apple.CoreSimulator.SimRuntime.watchOS-9-0": [
      {"udid": "B0000000-0000-0000-0000-000000000004", "isAvailable": false, "dataPathSize": 5242880}
    ]
  }})");
  // The script answers just the two listing commands and exits with 3 for anything else, so an
  // unexpected call yields no data.
  const std::string simctl = Tool("simctl",
                                  "case \"$1 $2 $3\" in\n"
                                  "'runtime list -j') cat '" +
                                      bin("runtimes.json") +
                                      "';;\n"
                                      "'list devices -j') cat '" +
                                      bin("devices.json") +
                                      "';;\n"
                                      "*) exit 3;;\nesac\n");
  // A configured simctl is returned before the bundle check, which lets a script outside any
  // application bundle stand in.
  SetTools([&](ToolPaths& p) { p.simctl = simctl; });
  // Succeeds when its third argument is Simulator, which is what makes the guarded phone row busy
  // further down.
  Tool("pgrep", "[ \"$3\" = Simulator ] && exit 0\nexit 1\n");

  auto rows = Run([](Hunt& h) { simulators(h); });
  EXPECT_EQ(prog.CleanTotal.load(), 2);

  // Keyed by label because the rows come from two jobs in no fixed order. References into a
  // std::map stay valid when later lookups insert.
  std::map<std::string, Item> byLabel;
  for (const Item& it : rows["xcode"]) byLabel[it.Label] = it;
  // Two runtimes, one large device and one combined row for the unavailable ones.
  ASSERT_EQ(byLabel.size(), 4u);

  const Item& ios = byLabel["iOS 17.2 simulator runtime"];
  EXPECT_EQ(ios.Path, "/Library/Developer/CoreSimulator");
  EXPECT_EQ(ios.Version, "21C62");
  EXPECT_EQ(ios.Size, 7000000000);
  EXPECT_EQ(ios.LastActive, 1714558830);
  EXPECT_EQ(ios.Risk, kRiskMind);
  EXPECT_EQ(ios.Action, kActionTool);
  EXPECT_EQ(ios.Tool, "simctl runtime delete");
  Candidate c = rec.byID(ios.ID);
  EXPECT_EQ(c.kind, CandidateKind::kTool);
  EXPECT_THAT(c.tool, ElementsAre(simctl, "runtime", "delete", kRt1));

  const Item& watch = byLabel["watchOS 10.0 simulator runtime"];
  EXPECT_EQ(watch.Risk, kRiskReview);
  EXPECT_EQ(watch.Tool, "");
  // The hunt set the tool action on this row; the frame has turned both the action and the
  // recorded candidate into review, so no delete command is offered for a bundled runtime.
  EXPECT_EQ(watch.Action, kActionReview);
  EXPECT_EQ(watch.Note, "Bundled with Xcode itself — it goes when that Xcode goes");
  EXPECT_EQ(rec.byID(watch.ID).kind, CandidateKind::kReview);

  const Item& phone = byLabel["iPhone 15 (iOS 17.2)"];
  // The path is the device's own folder, one level above the reported data folder.
  EXPECT_EQ(phone.Path, "/sim/Devices/" + kBooted);
  EXPECT_EQ(phone.Size, 157286400);
  EXPECT_EQ(phone.LastActive, 1714558830);
  EXPECT_EQ(phone.Guard, "Simulator");
  EXPECT_TRUE(phone.Busy);
  EXPECT_EQ(phone.Tool, "simctl delete");
  EXPECT_THAT(rec.byID(phone.ID).tool, ElementsAre(simctl, "delete", kBooted));

  const Item& gone = byLabel["2 unavailable simulators"];
  EXPECT_EQ(gone.Path, home("Library/Developer/CoreSimulator/Devices"));
  // 10485760 + 5242880 = 15728640 bytes, added up across both runtimes.
  EXPECT_EQ(gone.Size, 15 * kMiB);
  EXPECT_EQ(gone.Risk, kRiskSafe);
  EXPECT_EQ(gone.Tool, "simctl delete unavailable");
  EXPECT_EQ(gone.Note, "Devices whose runtime is no longer installed — they cannot boot any more");
  EXPECT_THAT(rec.byID(gone.ID).tool, ElementsAre(simctl, "delete", "unavailable"));
}

// The command line tools folder holds no acceptable simctl, so simulators() returns before it
// queues a job and the job total stays at 0.
TEST_F(XcodeHunts, NoSimctlMeansNoJobs) {
  Tool("xcode-select", "echo /Library/Developer/CommandLineTools\n");
  auto rows = Run([](Hunt& h) { simulators(h); });
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(prog.CleanTotal.load(), 0);
}

}  // namespace
}  // namespace nuvra
