/*
 * Checks the readers of tool output against literal strings, without starting a process. The
 * number and date readers run through tables or short lists of inputs, while the record readers
 * get small samples that mix usable and unusable entries. Two failure styles meet here: sizes,
 * estimates and times fall back to 0, whereas the simctl readers return an empty optional, so that
 * a rejected document stays distinct from a valid one without entries.
 */
#include "discover/tool_parse.h"

#include <cstdint>
#include <limits>
#include <string>

#include "discover/simctl_parse.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

// Zero means both a real zero and text that is no size, so "0B" and "GB" expect the same. The unit
// applies once per power: 1.5GB with unit 1024 is 1.5 * 1024 * 1024 * 1024 = 1610612736. The
// number must be consumed whole, which is why "1.2.3MB" gives 0 instead of 1.2 million. A finite
// but huge value such as 1e300TB is clamped, while 1e400 already fails as a number.
TEST(HumanBytes, Table) {
  struct Case {
    const char* text;
    double unit;
    int64_t want;
  } cases[] = {
      {"1,234.5MB", 1000, 1234500000},
      {"12 GB", 1000, 0},  // cut at the space: "12" has no suffix
      {"1.5GB", 1024, 1610612736},
      {"  2.0GB (50%)  ", 1000, 2000000000},
      {"0B", 1000, 0},
      {"512B", 1000, 512},
      {"3kB", 1000, 3000},
      {"3KB", 1024, 3072},
      {"1TB", 1000, 1000000000000},
      {"GB", 1000, 0},
      {"abcMB", 1000, 0},
      {"1.2.3MB", 1000, 0},
      {"", 1000, 0},
      {"   ", 1000, 0},
      {"12", 1000, 0},
      {"12mb", 1000, 0},
      {"+5MB", 1000, 5000000},
      {"-5MB", 1000, -5000000},
      {"nanMB", 1000, 0},
      {"1e300TB", 1000, std::numeric_limits<int64_t>::max()},
      {"1e400B", 1000, 0},  // out of the floating-point range: not a number
      {" 1.5GB", 1024, 1610612736},
  };
  for (const auto& c : cases) EXPECT_EQ(humanBytes(c.text, c.unit), c.want) << c.text << " / " << c.unit;
}

// The offset is taken off the printed clock, so 12:20:30+02:00 and 05:20:30-05:00 both equal
// 10:20:30Z and share 1714558830. The epoch itself also yields 0, so callers cannot tell it from a
// rejected text. Unlike parseMdlsDate, this reader does not trim: one leading space is enough for
// a 0.
TEST(ParseTime, Table) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-05-01T10:20:30Z", 1714558830},
      {"2024-05-01T12:20:30+02:00", 1714558830},
      {"2024-05-01T05:20:30-05:00", 1714558830},
      {"2024-05-01T10:20:30.123456789Z", 1714558830},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2023-02-29T00:00:00Z", 0},
      {"2024-13-01T00:00:00Z", 0},
      {"2024-05-01T24:00:00Z", 0},
      {"2024-05-01T10:60:00Z", 0},
      {"2024-05-01 10:20:30Z", 0},
      {"2024-05-01T10:20:30", 0},
      {"2024-05-01T10:20:30z", 0},
      {"2024-05-01T10:20:30+0200", 0},
      {"2024-05-01T10:20:30+24:00", 0},
      {" 2024-05-01T10:20:30Z", 0},
      {"", 0},
      {"yesterday", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTime(c.text), c.want) << c.text;
}

// A space between date and time and an offset without a colon are required here, and parseTime
// refuses both; the T form is refused in return. The trailing newline shows that raw command
// output can be passed in as it is.
TEST(ParseMdlsDate, Table) {
  EXPECT_EQ(parseMdlsDate("2024-05-01 10:20:30 +0000\n"), 1714558830);
  EXPECT_EQ(parseMdlsDate("2024-05-01 12:20:30 +0200"), 1714558830);
  EXPECT_EQ(parseMdlsDate("(null)"), 0);
  EXPECT_EQ(parseMdlsDate("2024-05-01T10:20:30Z"), 0);
  EXPECT_EQ(parseMdlsDate(""), 0);
}

TEST(DockerUsage, ReadsEveryParsableLine) {
  // The raw-string delimiter j is needed because "(50%)" is followed by a quote, and that pair
  // would end a plain raw string early. Of the five lines two survive: the second is not JSON, the
  // fourth has a number as its type and the fifth is an array. The third must parse despite its
  // carriage return.
  std::string out = R"j({"Active":"1","Reclaimable":"1.2GB (50%)","Size":"2.4GB","TotalCount":"3","Type":"Images"})j"
                    "\n"
                    "not json\n"
                    R"({"type":"Build Cache","reclaimable":"800MB"})"
                    "\r\n"
                    R"({"Type":7,"Reclaimable":"1GB"})"
                    "\n"
                    R"(["Type","Volumes"])"
                    "\n";
  auto got = parseDockerUsage(out);
  // Stops the test on a wrong count, since the lines below index the vector unchecked.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, "Images");
  EXPECT_EQ(got[0].reclaimable, "1.2GB (50%)");
  EXPECT_EQ(got[1].type, "Build Cache");
  EXPECT_EQ(got[1].reclaimable, "800MB");
}

// The white space inside "1.5 GB" has to go before humanBytes sees it, because that reader cuts at
// a space and would return 0. Commas are dropped, not read as decimal points: "12,5KB" is 125 *
// 1024 = 128000.
TEST(BrewEstimate, FindsTheFirstEstimate) {
  EXPECT_EQ(brewEstimate("Would remove: x\n==> This operation would free approximately 1.5 GB of disk space.\n"),
            1610612736);
  EXPECT_EQ(brewEstimate("would free approximately 300MB\nwould free approximately 9GB"), 300 * 1024 * 1024);
  EXPECT_EQ(brewEstimate("would free approximately 12,5KB"), 128000);
  EXPECT_EQ(brewEstimate("nothing to clean"), 0);
}

// The nested identifier matches as well, since the reader works by line and not by structure; it
// loses here because a later line replaces it. Quoted and bare values are both accepted.
TEST(BundleInfo, LastLineOfEachKeyWins) {
  std::string plist =
      "{\n"
      "    CFBundleDevelopmentRegion = en;\n"
      "    CFBundleExecutable = \"Visual Studio Code\";\n"
      "    CFBundleIdentifier = \"com.microsoft.VSCode\";\n"
      "    NSNested = { CFBundleIdentifier = \"  inner.id  \"; };\n"
      "    CFBundleIdentifier = com.example.final;\n"
      "}\n";
  BundleInfo info = parseBundleInfo(plist);
  EXPECT_EQ(info.identifier, "com.example.final");
  EXPECT_EQ(info.executable, "Visual Studio Code");

  // A key has to match as a whole word: CFBundleIdentifierX must not fill the identifier. Spaces
  // around the equals sign are optional.
  info = parseBundleInfo("CFBundleExecutable=Tool;\nCFBundleIdentifierX = nope;\n");
  EXPECT_EQ(info.executable, "Tool");
  EXPECT_EQ(info.identifier, "");
  EXPECT_EQ(parseBundleInfo("garbage").identifier, "");
}

TEST(CountSnapshots, CountsAppleSnapshotLines) {
  EXPECT_EQ(countSnapshots("Snapshots for disk /:\ncom.apple.TimeMachine.2024-05-01-102030.local\n"
                           "  com.apple.os.update-ABC\nother.thing\n"),
            2);
  EXPECT_EQ(countSnapshots(""), 0);
}

// The second record spells its keys differently and has a null size, which counts as absent and
// does not reject the document.
TEST(SimctlRuntimes, ReadsRecordsWithAnyKeyCase) {
  auto got = parseRuntimes(R"({
    "0F3A2B4C-1111-2222-3333-444455556666": {
      "build": "21C62", "deletable": true, "identifier": "0F3A2B4C-1111-2222-3333-444455556666",
      "lastUsedAt": "2024-05-01T10:20:30Z", "platformIdentifier": "com.apple.platform.iphonesimulator",
      "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-2", "sizeBytes": 7000000000,
      "state": "Ready", "version": "17.2"
    },
    "other": {"IDENTIFIER": "x", "SizeBytes": null}
  })");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  const SimRuntime& r = (*got)[0];
  EXPECT_EQ(r.identifier, "0F3A2B4C-1111-2222-3333-444455556666");
  EXPECT_EQ(r.build, "21C62");
  EXPECT_EQ(r.version, "17.2");
  EXPECT_EQ(r.sizeBytes, 7000000000);
  EXPECT_TRUE(r.deletable);
  EXPECT_EQ((*got)[1].identifier, "x");
  EXPECT_FALSE((*got)[1].deletable);

  // One member of the wrong type fails the whole document, unlike docker's usage report, where a
  // bad line is just skipped. A fractional size is refused, not rounded.
  EXPECT_FALSE(parseRuntimes("[]").has_value());
  EXPECT_FALSE(parseRuntimes(R"({"a": {"sizeBytes": "big"}})").has_value());
  EXPECT_FALSE(parseRuntimes(R"({"a": {"sizeBytes": 1.5}})").has_value());
  EXPECT_FALSE(parseRuntimes("{} trailing").has_value());
  EXPECT_FALSE(parseRuntimes("").has_value());
  // Deep nesting has to end in an empty optional, not in a stack overflow from recursion.
  EXPECT_FALSE(parseRuntimes(std::string(5000, '[')).has_value());
}

TEST(SimctlDevices, ReadsDevicesPerRuntime) {
  auto got = parseDevices(R"({"devices": {
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
      {"udid": "A", "name": "iPhone 15", "state": "Booted", "isAvailable": true,
       "dataPath": "/d/A/data", "dataPathSize": 123, "lastBootedAt": "2024-05-01T10:20:30Z"}
    ],
    "com.apple.CoreSimulator.SimRuntime.watchOS-10-0": null
  }})");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].runtime, "com.apple.CoreSimulator.SimRuntime.iOS-17-2");
  ASSERT_EQ((*got)[0].devices.size(), 1u);
  EXPECT_EQ((*got)[0].devices[0].name, "iPhone 15");
  EXPECT_EQ((*got)[0].devices[0].dataPathSize, 123);
  EXPECT_TRUE((*got)[0].devices[0].isAvailable);
  // A runtime whose device list is null keeps its entry, with no devices.
  EXPECT_TRUE((*got)[1].devices.empty());

  // A missing "devices" member is a valid, empty answer; the wrong type at any of the levels below
  // is a failure.
  EXPECT_TRUE(parseDevices(R"({"other": 1})")->empty());
  EXPECT_FALSE(parseDevices(R"({"devices": []})").has_value());
  EXPECT_FALSE(parseDevices(R"({"devices": {"r": [{"isAvailable": "yes"}]}})").has_value());
  EXPECT_FALSE(parseDevices(R"({"devices": {"r": [7]}})").has_value());
}

// The name is what follows the last dot; its first dash becomes a space and later ones become
// dots, so iOS-17-2 reads "iOS 17.2". A dash in first place leaves the text unchanged. An empty
// platform identifier falls back to iOS.
TEST(SimctlNames, RuntimeDisplayNamesAndPlatforms) {
  struct Case {
    const char* key;
    const char* want;
  } names[] = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
      {"com.apple.CoreSimulator.SimRuntime.xrOS-1-0", "xrOS 1.0"},
      {"com.apple.CoreSimulator.SimRuntime.-17-2", "-17-2"},
      {"com.apple.CoreSimulator.SimRuntime.iOS", "iOS"},
      {"iOS-17", "iOS 17"},
      {"a.b.iOS-", "iOS "},
      {"", ""},
  };
  for (const auto& c : names) EXPECT_EQ(runtimeDisplayName(c.key), c.want) << c.key;

  EXPECT_EQ(runtimePlatform("com.apple.platform.iphonesimulator"), "iOS");
  EXPECT_EQ(runtimePlatform("com.apple.platform.watchsimulator"), "watchOS");
  EXPECT_EQ(runtimePlatform("com.apple.platform.appletvsimulator"), "tvOS");
  EXPECT_EQ(runtimePlatform("com.apple.platform.xrsimulator"), "visionOS");
  EXPECT_EQ(runtimePlatform(""), "iOS");
}

}  // namespace
}  // namespace nuvra
