/*
 * Tests the time texts, the snapshot encoder, decoder and acceptance check, and the saving and
 * restoring of scan results and history as files. The pure functions are fed a fixed record from
 * sample(), altered per case. The file tests run under a temporary home and use a separate State
 * for saving and for each restore, so what arrives can have come only from disk.
 */
#include "server/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/time_text.h"
#include "config/config.h"
#include "platform/tool_paths.h"
#include "server/history.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::WriteFile;

// A fixed zone for the duration of a test.
class Zone {
 public:
  // tzset() has to run after env_ has changed TZ, because the C library otherwise may go on using
  // the zone it read before.
  explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }

 private:
  struct Reset {
    ~Reset() { tzset(); }
  } reset_;  // destroyed last, once TZ is back as it was
  ScopedEnv env_;
};

// The cast goes to the clock's own tick, so a platform with a coarser clock cuts off the extra
// digits.
system_clock::time_point at(int64_t secs, int64_t nanos = 0) {
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(secs) + nanoseconds(nanos)));
}

TEST(TimeText, FormatsLocalZoneWithTrimmedFraction) {
  {
    Zone z("UTC0");
    EXPECT_EQ(formatRFC3339(at(1797308200), false), "2026-12-15T04:16:40Z");
    EXPECT_EQ(formatRFC3339(at(1797308200, 123456789), true), "2026-12-15T04:16:40.123456789Z");
    EXPECT_EQ(formatRFC3339(at(1797308200, 120000000), true), "2026-12-15T04:16:40.12Z");
    EXPECT_EQ(formatRFC3339(at(1797308200), true), "2026-12-15T04:16:40Z");
    // One second before 1970 plus half a second is -0.5 s. The seconds must be rounded down, not
    // towards zero, to give 23:59:59 with a positive fraction.
    EXPECT_EQ(formatRFC3339(at(-1, 500000000), true), "1969-12-31T23:59:59.5Z");
    EXPECT_EQ(compactStamp(at(1797308200)), "20261215-041640");
  }
  // In a TZ text the sign counts westwards, the reverse of the printed offset: "XST-1" prints
  // +01:00 and "YST3:30" prints -03:30.
  Zone z("XST-1");  // one hour east of UTC
  EXPECT_EQ(formatRFC3339(at(1797308200), false), "2026-12-15T05:16:40+01:00");
  // The zones nest: w is destroyed first and puts back the TZ that z had set.
  Zone w("YST3:30");  // three and a half hours west
  EXPECT_EQ(formatRFC3339(at(1797308200), false), "2026-12-15T00:46:40-03:30");
}

TEST(TimeText, ParsesWhatItWritesAndRefusesOtherForms) {
  // 05:16:40 at +01:00 is the same instant as 04:16:40Z. Lower-case "t" and "z" are read as well.
  EXPECT_EQ(parseRFC3339("2026-12-15T05:16:40+01:00"), at(1797308200));
  EXPECT_EQ(parseRFC3339("2026-12-15t04:16:40.5z"), at(1797308200, 500000000));
  EXPECT_EQ(parseRFC3339("2026-12-15T04:16:40.123456789Z"), at(1797308200, 123456789));
  EXPECT_EQ(parseRFC3339("2024-02-29T00:00:00Z"), at(1709164800));
  // Each text breaks one thing: a missing part, a blank for the T, a month, day, hour or second
  // out of range, an empty or ten-digit fraction, an offset without colon or of 24 hours, or
  // trailing text. The last two dates are well formed, but a 64-bit count of nanoseconds since
  // 1970 reaches only from about 1677 to 2262.
  for (const char* bad :
       {"", "2026-12-15", "2026-12-15T04:16:40", "2026-12-15 04:16:40Z", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-12-15T24:00:00Z", "2026-12-15T04:16:60Z", "2026-12-15T04:16:40.Z", "2026-12-15T04:16:40.1234567890Z",
        "2026-12-15T04:16:40+0100", "2026-12-15T04:16:40+24:00", "2026-12-15T04:16:40Zjunk", "9999-12-31T23:59:59Z",
        "0001-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parseRFC3339(bad).has_value()) << bad;
  }
}

// A small record whose parts agree: the ids carry generation 4 and run up to candSeq 3. The
// candidates show three shapes: a plain one with a size, one with several paths and a guard, and
// an "explore" one that the encoder must leave out.
SavedScan sample(system_clock::time_point finished) {
  SavedScan r;
  r.v = 1;
  r.root = "/h";
  r.finishedAt = finished;
  r.elapsedMs = 1500;
  r.dirs = 3;
  r.files = 4;
  r.bytes = 5;
  r.scanGen = 4;
  r.candSeq = 3;
  r.tree = std::make_shared<Node>(Node{"~", "/h", 5, {Node{"a", "/h/a", 5, {}, false, false}}, false, false});
  r.cleanup = std::make_shared<Cleanup>();
  r.cleanup->Caches.push_back(Item{"s4-c1", "/h/c", "", "c", "", "", "safe", "", 9});
  r.candidates["s4-c1"] = Candidate{"/h/c", CandidateKind::kCaches, {}, 9, {}, ""};
  r.candidates["s4-c2"] = Candidate{"/h/x", CandidateKind::kCatalog, {"/h/x/1", "/h/x/2"}, 0, {}, "Xcode"};
  r.candidates["s4-c3"] = Candidate{"/h/m", CandidateKind::kExplore, {}, 7, {}, ""};
  return r;
}

TEST(Snapshot, EncodesCompactlyInKeyOrder) {
  Zone z("UTC0");
  // The expected time text ends in Z, so the zone has to be fixed.
  EXPECT_EQ(encodeSnapshot(sample(at(1797308200, 250000000))),
            R"({"v":1,"root":"/h","finishedAt":"2026-12-15T04:16:40.25Z","elapsedMs":1500,)"
            R"("dirs":3,"files":4,"bytes":5,"scanGen":4,"candSeq":3,)"
            R"("tree":{"name":"~","path":"/h","size":5,"children":[{"name":"a","path":"/h/a","size":5}]},)"
            R"("cleanup":{"nodeModules":null,"artifacts":null,"caches":[{"id":"s4-c1","path":"/h/c",)"
            R"("label":"c","risk":"safe","size":9}],"nodeVersions":null,"bigFiles":null,"info":null,)"
            R"("groups":null,"trashSize":0,"devRoots":null},)"
            R"("candidates":{"s4-c1":{"path":"/h/c","kind":"caches","size":9},)"
            R"("s4-c2":{"path":"/h/x","paths":["/h/x/1","/h/x/2"],"kind":"catalog","guard":"Xcode"}}})");
}

TEST(Snapshot, RoundTripAndAgeWindow) {
  const auto now = system_clock::now();
  // Thirteen days lies inside the window of fourteen, and the fifteen used further down lies
  // outside.
  Result<SavedScan> back = decodeSnapshot(encodeSnapshot(sample(now - hours(24 * 13))));
  ASSERT_TRUE(back.ok()) << back.status().message();
  // The home must be "/h" here, or the path rules would drop the sample's candidates and the count
  // below would be wrong.
  EXPECT_TRUE(acceptSnapshot(*back, now, "/h"));
  EXPECT_EQ(back->candidates.size(), 2u);  // "explore" is not kept
  EXPECT_EQ(back->candidates.at("s4-c2"),
            (Candidate{"/h/x", CandidateKind::kCatalog, {"/h/x/1", "/h/x/2"}, 0, {}, "Xcode"}));
  EXPECT_EQ(*back->cleanup, *sample(now).cleanup);
  EXPECT_EQ(back->tree->Children.at(0).Path, "/h/a");
  // Exact equality holds because the text keeps up to nine fractional digits.
  EXPECT_EQ(back->finishedAt, now - hours(24 * 13));

  Result<SavedScan> old = decodeSnapshot(encodeSnapshot(sample(now - hours(24 * 15))));
  ASSERT_TRUE(old.ok());
  EXPECT_FALSE(acceptSnapshot(*old, now));
  Result<SavedScan> future = decodeSnapshot(encodeSnapshot(sample(now + hours(24 * 400))));
  ASSERT_TRUE(future.ok());
  // The age comes out as minus 400 days, which is not above the limit. The default home may cost
  // the record its candidates, but that does not turn the answer to false.
  EXPECT_TRUE(acceptSnapshot(*future, now));
}

TEST(Snapshot, RejectsForeignBrokenAndHostileFiles) {
  const auto now = system_clock::now();
  const std::string good = encodeSnapshot(sample(now));
  // Replaces the first occurrence in a copy of the good text and fails when there is none, so a
  // change in the format cannot quietly turn a case into the unedited snapshot. Several cases move
  // the old object under the key "x" to keep the JSON valid.
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    size_t i = t.find(from);
    EXPECT_NE(i, std::string::npos) << from;
    return t.replace(i, from.size(), to);
  };
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"v\":1,"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"two values", good + good},
      {"an array", "[]"},
      {"version 2", edit("\"v\":1", "\"v\":2")},
      {"no version", edit("\"v\":1,", "")},
      {"tree null", edit("\"tree\":{\"name\":\"~\"", "\"tree\":null,\"x\":{\"name\":\"~\"")},
      {"cleanup null", edit("\"cleanup\":{", "\"cleanup\":null,\"x\":{")},
      {"tree of another type", edit("\"tree\":{", "\"tree\":[],\"x\":{")},
      {"candidates a list", edit("\"candidates\":{", "\"candidates\":[],\"x\":{")},
      {"a count as text", edit("\"dirs\":3", "\"dirs\":\"3\"")},
      {"a fractional count", edit("\"scanGen\":4", "\"scanGen\":4.5")},
      {"a negative generation", edit("\"scanGen\":4", "\"scanGen\":-4")},
      {"no finish time", edit("\"finishedAt\"", "\"startedAt\"")},
      {"a finish time of another form", edit("\"finishedAt\":\"", "\"finishedAt\":\"x")},
      {"deep nesting", std::string(200000, '[')},
      {"a deep tree", edit(
                          "\"tree\":{", "\"tree\":{\"children\":[" +
                                            [] {
                                              std::string s;
                                              for (int i = 0; i < 100; ++i) s += "{\"children\":[";
                                              for (int i = 0; i < 100; ++i) s += "]}";
                                              return s;
                                            }() +
                                            "],\"x\":{")},
  };
  for (Case& c : cases) {
    Result<SavedScan> r = decodeSnapshot(c.text);
    // Refusal at either stage counts. A wrong type such as "dirs":"3" already fails in the
    // decoder, while version 2, a null tree or a negative generation decodes and is turned down by
    // acceptSnapshot().
    EXPECT_FALSE(r.ok() && acceptSnapshot(*r, now)) << c.why;
  }
}

TEST(Snapshot, DropsCandidatesThatCannotBeTrusted) {
  SavedScan r = sample(system_clock::now());
  const std::string brew = ProductToolPaths().brew.at(0);
  r.candidates.clear();
  // With candSeq 6 and generation 4, the ids s4-c1 to s4-c6 are valid.
  r.candSeq = 6;
  // In order: no proper prefix, another generation, number zero, a leading zero, a number above
  // candSeq, and a trailing letter. Their path is acceptable, so the id alone must get them
  // dropped.
  for (const char* id : {"x12", "s3-c1", "s4-c0", "s4-c07", "s4-c7", "s4-c1x"})
    r.candidates[id] = Candidate{"/h/a", CandidateKind::kCaches, {}, 1, {}, ""};
  r.candidates["s4-c2"] = Candidate{"/h/b", CandidateKind::kCaches, {}, 1, {}, ""};
  // Kept although its path lies outside "/h": for a tool the command is checked, not the path. The
  // allowed program path is taken from ProductToolPaths() so that it matches the allow-list.
  r.candidates["s4-c3"] = Candidate{"/opt/homebrew", CandidateKind::kTool, {}, 1, {brew, "cleanup", "--prune=30"}, ""};
  r.candidates["s4-c4"] = Candidate{"/h/t", CandidateKind::kTool, {}, 1, {"/bin/rm", "-rf", "/"}, ""};
  // Paths a clean would refuse: outside the home folder, or climbing through a link.
  r.candidates["s4-c5"] = Candidate{"/etc", CandidateKind::kCaches, {}, 1, {}, ""};
  // The first path is fine and the second is not; one refused path is enough to drop the whole
  // candidate.
  r.candidates["s4-c6"] = Candidate{"/h/x", CandidateKind::kCatalog, {"/h/x/1", "/h/dev/link/../victim"}, 1, {}, ""};
  ASSERT_TRUE(acceptSnapshot(r, system_clock::now(), "/h"));
  std::vector<std::string> kept;
  for (const auto& [id, c] : r.candidates) kept.push_back(id);
  // The map iterates in id order, so the expected list can be written out directly.
  EXPECT_EQ(kept, (std::vector<std::string>{"s4-c2", "s4-c3"}));
}

class SnapshotFileTest : public ::testing::Test {
 protected:
  std::string dir() { return config::StateDir(); }
  TempHome home_;
};

TEST_F(SnapshotFileTest, SavedOnlyWhenDoneThenRestored) {
  auto s = std::make_shared<State>();
  SavedScan r = sample(system_clock::now());
  // Tree and report are both set below, so the status alone must stop the first save.
  s->status = ScanStatus::kError;
  s->root = "/h";
  s->finishedAt = system_clock::now();
  s->startedAt = *s->finishedAt - milliseconds(2500);
  s->tree = r.tree;
  s->cleanup = r.cleanup;
  s->candidates = r.candidates;
  // Restored candidates must pass the home rule: give them this home.
  for (auto& [id, c] : s->candidates) {
    // Cuts the two characters of "/h" and puts the temporary home in front, so "/h/x/1" becomes
    // that home plus "/x/1".
    c.path = home_.path() + c.path.substr(2);
    for (std::string& p : c.paths) p = home_.path() + p.substr(2);
  }
  s->scanGen = 4;
  s->candSeq = 3;
  // These differ from the 3, 4 and 5 in sample(), which shows that the saved counters come from
  // prog.
  s->prog->Dirs = 10;
  s->prog->Files = 20;
  s->prog->Bytes = 30;
  s->saveScan();
  EXPECT_FALSE(testing::Exists(lastScanFile()));

  s->status = ScanStatus::kDone;
  // A leftover twin with wider permissions: the mode passed to open() has no effect on an existing
  // file, so the save has to set 0600 itself. The rename then makes the twin disappear.
  WriteFile(lastScanFile() + ".tmp", "stale");
  chmod((lastScanFile() + ".tmp").c_str(), 0644);
  s->saveScan();
  struct stat st;
  ASSERT_EQ(stat(lastScanFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(testing::Exists(lastScanFile() + ".tmp"));
  EXPECT_EQ(lastScanFile(), dir() + "/last-scan.json");

  auto t = std::make_shared<State>();
  t->restoreScan();
  EXPECT_EQ(ToText(t->status), "done");
  EXPECT_TRUE(t->restored);
  EXPECT_EQ(t->root, "/h");
  EXPECT_EQ(PhaseTexts(t->phases), (std::map<std::string, std::string>{{"tree", "done"}, {"cleanup", "done"}}));
  // The start time is not in the file; it is rebuilt from the finish time and the stored 2500 ms.
  EXPECT_EQ(*t->finishedAt - *t->startedAt, milliseconds(2500));
  EXPECT_EQ(t->scanGen, 4);
  EXPECT_EQ(t->candSeq, 3);
  // Three candidates were set and the "explore" one was not written.
  EXPECT_EQ(t->candidates.size(), 2u);
  EXPECT_EQ(t->prog->Dirs.load(), 10);
  EXPECT_EQ(t->prog->Files.load(), 20);
  EXPECT_EQ(t->prog->Bytes.load(), 30);
  EXPECT_EQ(t->prog->Skipped.load(), 0);
  EXPECT_EQ(*t->cleanup, *r.cleanup);

  // The first 100 characters are not complete JSON, so the new State must stay exactly as it was
  // built.
  WriteFile(lastScanFile(), ReadFile(lastScanFile()).substr(0, 100));
  auto u = std::make_shared<State>();
  u->restoreScan();
  EXPECT_EQ(ToText(u->status), "idle");
  EXPECT_FALSE(u->restored);
  EXPECT_EQ(u->tree, nullptr);
}

TEST_F(SnapshotFileTest, History) {
  ScanHist h;
  h.bytes["/h"] = 1234;
  h.dirs["/h"] = 7;
  h.bytes["/a"] = 1;
  h.dirs["/a"] = 1;
  // Entries come out sorted by path, whatever the order of insertion.
  EXPECT_EQ(encodeHist(h),
            "{\n  \"bytes\": {\n    \"/a\": 1,\n    \"/h\": 1234\n  },\n  \"dirs\": {\n    \"/a\": 1,\n"
            "    \"/h\": 7\n  }\n}");
  EXPECT_EQ(encodeHist(ScanHist{}), "{\n  \"bytes\": {},\n  \"dirs\": {}\n}");

  h.save();
  EXPECT_EQ(histFile(), dir() + "/state.json");
  ScanHist back = loadHist();
  EXPECT_EQ(back.bytes, h.bytes);
  EXPECT_EQ(back.dirs, h.dirs);

  // History is read more leniently than a snapshot: null counts as empty, and a text or fractional
  // value drops just its own entry. Broken JSON or a non-object gives an empty history, not an
  // error.
  ScanHist n = decodeHist(R"({"bytes":null,"dirs":{"/a":3,"/b":"x","/c":1.5}})");
  EXPECT_TRUE(n.bytes.empty());
  EXPECT_EQ(n.dirs, (std::map<std::string, int64_t>{{"/a", 3}}));
  EXPECT_TRUE(decodeHist("{\"bytes\":").bytes.empty());
  EXPECT_TRUE(decodeHist("[1]").dirs.empty());
}

// A FIFO or a link planted under the name of a support file: reading gives nothing
// instead of blocking or reading elsewhere, and the next save replaces it with a file.
TEST_F(SnapshotFileTest, SupportFilesThatAreNotFilesAreNotRead) {
  testing::MakeDirs(dir());
  ASSERT_EQ(mkfifo(lastScanFile().c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(histFile().c_str(), 0600), 0);
  auto s = std::make_shared<State>();
  s->restoreScan();
  EXPECT_FALSE(s->restored);
  EXPECT_TRUE(loadHist().bytes.empty());

  TempDir outside;
  std::string target = WriteFile(outside / "victim", "keep");
  unlink(histFile().c_str());
  ASSERT_EQ(symlink(target.c_str(), histFile().c_str()), 0);
  ScanHist h;
  h.bytes["/h"] = 1;
  // The save must replace the link itself instead of writing through it: the target keeps its
  // text, and loadHist() finds the new value under the history name.
  h.save();
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(loadHist().bytes, h.bytes);
}

}  // namespace
}  // namespace nuvra
