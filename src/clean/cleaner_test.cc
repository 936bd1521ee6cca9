/*
 * Runs the engine against an in-memory disk. FakeWorld holds path sizes and the sets of paths that
 * must fail; its operations change that state and append what they did to calls, so a test can
 * check the outcome, the order of effects and the bytes reported. A table covers modes and
 * refusals, and further tests cover the running totals, an operation that throws, and the helpers
 * for growth and last lines. The safety rules are not faked, so paths must satisfy them wherever a
 * removal is expected.
 */
#include "clean/cleaner.h"

#include <cerrno>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/places.h"

namespace nuvra {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A disk of named entries under the home folder "/h" (which does not exist, so the safety
// rules find no link to resolve), with operations that fail where told to and a record of
// every call that changes something.
struct FakeWorld {
  std::map<std::string, int64_t> sizes;  // path -> allocated bytes; missing: gone
  std::set<std::string> unreadable;      // open fails with EACCES
  std::set<std::string> busy;            // trash fails with EBUSY
  std::set<std::string> stuck;           // delete frees half, then fails with EPERM
  std::set<std::string> running;         // processes that run
  // Successful removals, app opens, tool runs and log lines in the order they happen; a failed
  // trash or delete adds nothing.
  std::vector<std::string> calls;

  // The closures hold this, so the FakeWorld must outlive the Cleaner built from them; the tests
  // declare it first, and it is destroyed last.
  CleanOps ops() {
    CleanOps o;
    o.home = "/h";
    o.open = [this](const std::string& p, bool app) -> Result<OpenEntry> {
      // Tested before the size lookup, so a path can be unreadable without having a size; in the
      // other order it would be reported as gone.
      if (unreadable.count(p)) return Status::Error("open " + p + ": permission denied", EACCES);
      if (!sizes.count(p)) return Status::Error("gone", ENOENT);
      OpenEntry e;
      e.at.path = p;
      e.st.st_mode = S_IFDIR | 0755;
      // Recorded only for the bundle route, which lets a case see that the main bundle, and not
      // its leftovers, was opened as an app.
      if (app) calls.push_back("open-app " + p);
      return e;
    };
    o.measure = [this](const OpenEntry& e) { return sizes.at(e.at.path); };
    o.trash = [this](const OpenEntry& e) {
      if (busy.count(e.at.path)) return Status::Error("rename " + e.at.path + ": device or resource busy", EBUSY);
      calls.push_back("trash " + e.at.path);
      sizes.erase(e.at.path);
      return Status::Ok();
    };
    o.remove = [this](const OpenEntry& e, const FreedFn& freed) {
      int64_t size = sizes.at(e.at.path);
      // Reports half through freed and then fails, leaving the entry in sizes: a 40-byte entry
      // gives 20 reported bytes and EPERM.
      if (stuck.count(e.at.path)) {
        freed(size / 2);
        return Removal{size / 2, Status::Error("unlinkat " + e.at.path + "/x: operation not permitted", EPERM)};
      }
      calls.push_back("rm " + e.at.path);
      sizes.erase(e.at.path);
      freed(size);
      return Removal{size, Status::Ok()};
    };
    o.running = [this](const std::string& name) { return running.count(name) > 0; };
    // Reads argv[0], so it depends on the engine refusing an empty command first.
    o.toolAllowed = [](const std::vector<std::string>& argv) { return argv[0] == "/bin/tool"; };
    o.runTool = [this](const std::vector<std::string>& argv) {
      calls.push_back("run " + argv[1]);
      CommandResult r;
      if (argv[1] != "ok") {
        // The indentation and the trailing blank lines give lastLine something to strip: only
        // "Error: no space left" may reach the user.
        r.output = "working\n  Error: no space left  \n\n";
        r.status = Status::Error("exit status 1");
      }
      return r;
    };
    o.log = [this](CleanMode mode, const std::string& path, CandidateKind kind, int64_t freed) {
      calls.push_back("log " + std::string(CleanModeText(mode)) + " " + path + " " +
                      std::string(CandidateKindText(kind)) + " " + std::to_string(freed));
    };
    return o;
  }
};

// Each case states a candidate, the requested mode and everything that must follow. In "outside
// home" the permitted /h/c comes first and calls still stays empty, because all paths are checked
// before any is opened. In "marked folder grew", 1,048,576 bytes scanned against 104,857,600 now
// passes both growth limits. In "grew a little", 90 against 100 is more than a tenth but far below
// 50 MiB, so the folder goes to the Trash although deletion was requested.
TEST(Cleaner, EveryModeAndEveryRefusal) {
  using K = CandidateKind;
  using M = CleanMode;
  const std::string grown = "grown since the scan — rescan and pick it again";
  struct Case {
    const char* label;
    Candidate c;
    M requested;
    // Fields left out keep their defaults, so a case without .mode demands that the engine set
    // none.
    CleanOutcome want;
    std::vector<std::string> calls;
    int64_t reported = 0;  // bytes handed to the freed callback
  };
  const Case cases[] = {
      {"delete",
       {.path = "/h/c", .kind = K::kCaches, .scannedSize = 7},
       M::kDelete,
       {.ok = true, .freed = 100, .mode = M::kDelete},
       {"rm /h/c", "log rm /h/c caches 100"},
       100},
      // One path trashed counts its scanned size; several are measured.
      {"trash one",
       {.path = "/h/c", .kind = K::kCaches, .scannedSize = 7},
       M::kTrash,
       {.ok = true, .freed = 7, .mode = M::kTrash},
       {"trash /h/c", "log trash /h/c caches 7"},
       7},
      {"trash several",
       {.path = "/h/p", .kind = K::kCatalog, .paths = {"/h/c", "/h/gone", "/h/d"}, .scannedSize = 7},
       M::kTrash,
       {.ok = true, .freed = 300, .mode = M::kTrash},
       {"trash /h/c", "log trash /h/c catalog 100", "trash /h/d", "log trash /h/d catalog 200"},
       300},
      {"big file to the Trash",
       {.path = "/h/c", .kind = K::kBigFiles},
       M::kDelete,
       {.ok = true, .freed = 100, .mode = M::kTrash},
       {"trash /h/c", "log trash /h/c bigFiles 100"},
       100},
      {"app bundle and leftovers",
       {.path = "/h/Applications/T.app", .kind = K::kApp, .paths = {"/h/Applications/T.app", "/h/c"}},
       M::kDelete,
       {.ok = true, .freed = 150, .mode = M::kTrash},
       {"open-app /h/Applications/T.app", "trash /h/Applications/T.app", "log trash /h/Applications/T.app app 50",
        "trash /h/c", "log trash /h/c app 100"},
       150},
      {"review",
       {.path = "/h/c", .kind = K::kReview},
       M::kDelete,
       {.error = "Nuvra only measures this one — it is not hers to remove"},
       {}},
      {"guard running",
       {.path = "/h/c", .kind = K::kCaches, .guard = "Busy App"},
       M::kDelete,
       {.error = "quit Busy App first — it is using this right now"},
       {}},
      {"guard idle",
       {.path = "/h/c", .kind = K::kCaches, .guard = "Idle App"},
       M::kDelete,
       {.ok = true, .freed = 100, .mode = M::kDelete},
       {"rm /h/c", "log rm /h/c caches 100"},
       100},
      {"outside home",
       {.path = "/h/c", .kind = K::kCatalog, .paths = {"/h/c", "/etc/x"}},
       M::kDelete,
       {.error = "refusing to touch anything outside /h"},
       {}},
      {"app elsewhere",
       {.path = "/h/Apps/T.app", .kind = K::kApp},
       M::kTrash,
       {.error = "Nuvra uninstalls only apps that sit in an Applications folder"},
       {}},
      {"already gone", {.path = "/h/gone", .kind = K::kArtifacts}, M::kDelete, {.error = "already gone"}, {}},
      {"unreadable",
       {.path = "/h/locked", .kind = K::kCaches},
       M::kTrash,
       {.mode = M::kTrash,
        .error = std::string(Texts().refusedBySystem) + " (open /h/locked: permission denied)" + Texts().refusedHint},
       {}},
      {"trash busy",
       {.path = "/h/busy", .kind = K::kInstaller, .scannedSize = 9},
       M::kDelete,
       {.mode = M::kTrash, .error = "it is in use right now (rename /h/busy: device or resource busy)"},
       {}},
      // What went before the failure stays gone and is counted; the stuck half is
      // reported as freed but not counted as removed.
      {"partly deleted",
       {.path = "/h/p", .kind = K::kCatalog, .paths = {"/h/c", "/h/stuck"}},
       M::kDelete,
       {.freed = 100,
        .mode = M::kDelete,
        .error = "only partly removed — " + std::string(Texts().refusedBySystem) +
                 " (unlinkat /h/stuck/x: operation not permitted)" + Texts().refusedHint},
       {"rm /h/c", "log rm /h/c catalog 100"},
       100 + 20},
      {"marked folder grew",
       {.path = "/h/big", .kind = K::kExplore, .scannedSize = 1 << 20},
       M::kTrash,
       {.error = grown},
       {}},
      {"marked folder grew a little",
       {.path = "/h/c", .kind = K::kExplore, .scannedSize = 90},
       M::kDelete,
       {.ok = true, .freed = 90, .mode = M::kTrash},
       {"trash /h/c", "log trash /h/c explore 90"},
       90},
      {"tool",
       {.path = "/opt/x", .kind = K::kTool, .scannedSize = 55, .tool = {"/bin/tool", "ok"}},
       M::kTrash,
       {.ok = true, .freed = 55, .mode = M::kTool},
       {"run ok", "log tool /bin/tool ok tool 55"},
       55},
      {"tool fails",
       {.path = "/opt/x", .kind = K::kTool, .scannedSize = 55, .tool = {"/bin/tool", "fail"}},
       M::kTrash,
       {.error = "tool refused: Error: no space left"},
       {"run fail"}},
      {"tool not allowed",
       {.path = "/opt/x", .kind = K::kTool, .tool = {"/bin/rm", "-rf", "/"}},
       M::kDelete,
       {.error = "that is not a command Nuvra runs — rescan and try again"},
       {}},
      {"tool without command",
       {.path = "/opt/x", .kind = K::kTool},
       M::kDelete,
       {.error = "that is not a command Nuvra runs — rescan and try again"},
       {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    // A new world for each case, since trash and remove erase entries and calls keeps growing.
    FakeWorld w;
    // /h/gone has no size here, which is what makes open report it as gone.
    w.sizes = {{"/h/c", 100},         {"/h/d", 200},  {"/h/stuck", 40},
               {"/h/big", 100 << 20}, {"/h/busy", 5}, {"/h/Applications/T.app", 50},
               {"/h/Apps/T.app", 50}};
    w.unreadable = {"/h/locked"};
    w.busy = {"/h/busy"};
    w.stuck = {"/h/stuck"};
    w.running = {"Busy App"};
    Cleaner cleaner(w.ops());
    int64_t reported = 0;
    EXPECT_EQ(cleaner.Clean(tc.c, tc.requested, [&](int64_t n) { reported += n; }), tc.want);
    EXPECT_THAT(w.calls, ElementsAreArray(tc.calls));
    // Checked apart from the outcome's freed because the two can differ: the "partly deleted" case
    // reports 120 bytes but counts only 100.
    EXPECT_EQ(reported, tc.reported);
  }
}

// One Cleaner takes three candidates. Two deleted paths and one tool run make 3 items and 10 + 20
// + 5 = 35 bytes; the busy path fails to move and adds to neither count.
TEST(Cleaner, CountsWhatItRemovedAcrossCandidates) {
  FakeWorld w;
  w.sizes = {{"/h/a", 10}, {"/h/b", 20}, {"/h/c", 40}};
  w.busy = {"/h/c"};
  Cleaner cleaner(w.ops());
  auto ignore = [](int64_t) {};
  EXPECT_TRUE(cleaner
                  .Clean({.path = "/h/p", .kind = CandidateKind::kCatalog, .paths = {"/h/a", "/h/b"}},
                         CleanMode::kDelete, ignore)
                  .ok);
  EXPECT_FALSE(cleaner.Clean({.path = "/h/c", .kind = CandidateKind::kCaches}, CleanMode::kTrash, ignore).ok);
  // The path lies outside home, yet this succeeds: a tool candidate branches off before the path
  // rules are applied.
  EXPECT_TRUE(
      cleaner
          .Clean({.path = "/opt/x", .kind = CandidateKind::kTool, .scannedSize = 5, .tool = {"/bin/tool", "ok"}},
                 CleanMode::kTrash, ignore)
          .ok);
  EXPECT_EQ(cleaner.removed(), 3);
  EXPECT_EQ(cleaner.freedTotal(), 10 + 20 + 5);
  EXPECT_EQ(w.sizes.count("/h/c"), 1u);
}

// An operation that throws is not the engine's to swallow: the job that runs it records
// the fault.
TEST(Cleaner, ThrowingOperationReachesTheCaller) {
  FakeWorld w;
  w.sizes = {{"/h/a", 10}};
  CleanOps ops = w.ops();
  ops.measure = [](const OpenEntry&) -> int64_t { throw std::runtime_error("disk on fire"); };
  Cleaner cleaner(std::move(ops));
  // The kind matters here. With one path and a scanned size of 1, Take would use that size without
  // measuring, but an explore candidate is measured for the growth rule first. The throw therefore
  // comes before anything is moved, and calls stays empty.
  EXPECT_THROW(cleaner.Clean({.path = "/h/a", .kind = CandidateKind::kExplore, .scannedSize = 1}, CleanMode::kTrash,
                             [](int64_t) {}),
               std::runtime_error);
  EXPECT_THAT(w.calls, IsEmpty());
}

TEST(Cleaner, GrowthRule) {
  struct Case {
    int64_t scanned, now;
    bool grown;
  };
  // Growth of 60,000,000 is below a tenth of 1,000,000,000 in the first row but above both limits
  // in the second. Growth of 50,000,000 misses the floor of 52,428,800, and 52,428,801 passes it
  // by one byte. A scanned size of 0 and a folder that shrank both give false.
  const Case cases[] = {
      {1000000000, 1060000000, false},                                     // within a tenth
      {100000000, 160000000, true},          {10000000, 60000000, false},  // within 50 MiB
      {10000000, 10000000 + 52428801, true}, {0, 999999999999, false},    {1000, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(grewTooMuch(c.scanned, c.now), c.grown) << c.scanned << " " << c.now;
}

TEST(Cleaner, LastLine) {
  // Empty or blank output gives an empty string, which CleanTool replaces with the status message.
  // The 300-byte line checks the cut at 240 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"one\ntwo\n  three  \n\n", "three"},
      {"", ""},
      {" \n \n", ""},
      {"only", "only"},
      {std::string(300, 'a'), std::string(240, 'a') + "…"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(lastLine(in), want) << in;
}

}  // namespace
}  // namespace nuvra
