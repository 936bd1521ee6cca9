/*
 * Runs clean requests from end to end against real files in a temporary home. A test registers
 * candidates and report rows in a State, posts ids to handleClean, waits until the background job
 * clears its active flag, and compares the handleCleanResult reply with the disk, the Trash,
 * cleanup.log and the state. The job's thread shares that state, so fields are read under mu once
 * a job has been started. Operations changed through editOps must be in place before the request,
 * because a job builds its Cleaner when it starts.
 */
#include "server/clean_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/tool_paths.h"
#include "platform/trash_dirs.h"
#include "server/crash_report.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::TempDir;
using nuvra::testing::TempHome;
using nuvra::testing::WaitUntil;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 20000 is not a multiple of 512, so the space a file occupies on disk cannot equal its length: 39
// blocks hold 19968 bytes and 40 hold 20480. A result that counted lengths instead of allocated
// blocks would therefore not match Allocated().
const std::string kData(20000, 'x');

// Uses lstat, so a link is measured itself and not its target. st_blocks counts units of 512 bytes
// whatever block size the file system uses. A path that cannot be read gives -1.
int64_t Allocated(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}

// A service state of scan generation 3 in a temporary home, with a fake pgrep that finds
// only "Busy App", and the support folder in place so the log and snapshot are written.
class CleanJobTest : public ::testing::Test {
 protected:
  // tools_ is built from FakeTools() before this body runs, and by then home_ and bin_ exist
  // because they are declared earlier.
  CleanJobTest() : tools_(FakeTools()) {
    MakeDirs(supportDir());
    // Ids in these tests begin with "s3-" to belong to this generation. An unregistered id of
    // generation 3 is answered as unknown, while "s2-c5" is answered as stale.
    s_->scanGen = 3;
    s_->candSeq = 20;
    s_->status = ScanStatus::kDone;
    s_->tree = std::make_shared<Node>(Node{.Name = "~", .Path = home_.path(), .Size = 1});
    s_->cleanup = std::make_shared<Cleanup>();
  }

  // Jobs from now on run with the real operations as changed by edit.
  void editOps(std::function<void(CleanOps&)> edit) {
    // RunCleanJob calls this once at the start of a job, so edit is applied to fresh operations
    // per job and a job already running keeps what it has. Whatever edit captures by reference
    // must live until the last such job has ended.
    s_->cleanOps = [this, edit] {
      CleanOps ops = ProductCleanOps(home(), nuvra::testing::kNoMounts);
      edit(ops);
      return ops;
    };
  }

  // Called while the fixture is still being constructed, so it may use bin_ but not tools_ or s_.
  // The script looks at its third argument and follows pgrep's exit codes: 0 for a process found,
  // 1 for none.
  ToolPaths FakeTools() {
    ToolPaths paths = ProductToolPaths();
    paths.pgrep = WriteProgram(bin_.path(), "pgrep", "[ \"$3\" = \"Busy App\" ] && exit 0\nexit 1\n");
    return paths;
  }

  std::string supportDir() const { return config::StateDir(); }
  std::string home() const { return home_.path(); }

  // Replaces a candidate already stored under the same id, which lets a test register one again
  // for a second round.
  std::string add(const std::string& id, Candidate c) {
    MutexLock lock(&s_->mu);
    s_->candidates[id] = std::move(c);
    return id;
  }

  // Calls the handler directly on the test's thread. For handleClean a 200 means that the job was
  // started, not that it has finished. The method is POST even for the result request, whose
  // handler does not look at the request.
  Reply post(void (State::*handler)(const Request&, Reply&), const std::string& body) {
    Request r;
    r.method = "POST";
    r.body = body;
    Reply w;
    ((*s_).*handler)(r, w);
    return w;
  }

  // Starts a clean of ids, waits for the job to end and returns the clean-result reply.
  OrderedJson clean(const std::vector<std::string>& ids, const std::string& mode) {
    OrderedJson body;
    body["ids"] = ids;
    body["mode"] = mode;
    Reply started = post(&State::handleClean, body.dump());
    EXPECT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(started.body, "{\"started\":true}\n");
    // If the wait times out, its ASSERT leaves waitIdle but not this method. The result request
    // below then gets 409 for the job still running, and the status check reports that too.
    waitIdle();
    Reply w = post(&State::handleCleanResult, "");
    EXPECT_EQ(w.status, 200) << w.body;
    return OrderedJson::parse(w.body);
  }

  // handleClean stores the new job, already active, before it replies, so an earlier finished job
  // cannot be mistaken for this one. The job clears active and calls saveScan under one hold of
  // mu; once this sees false, the attempt to save the snapshot is over as well. The lock is
  // released between polls, or the job could not progress.
  void waitIdle() {
    ASSERT_TRUE(WaitUntil(
        [&] {
          MutexLock lock(&s_->mu);
          return s_->cleanJob && !s_->cleanJob->active;
        },
        std::chrono::seconds(30)))
        << "clean job did not finish";
  }

  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::string log = ReadFile(supportDir() + "/cleanup.log");
    size_t start = 0;
    for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1) {
      // Drop the time, which is checked where the log itself is written.
      std::string line = log.substr(start, nl - start);
      // Keeps the text from the "freed" key on. A line without that key would make substr throw,
      // since find then returns npos. Text after the last newline is not returned.
      lines.push_back(line.substr(line.find("\"freed\"")));
    }
    return lines;
  }

  // The names in the Trash folder.
  std::vector<std::string> trashNames() {
    std::vector<std::string> names;
    // The iterator gives names in no fixed order, hence the sort below, and it throws if the Trash
    // folder does not exist.
    for (const auto& e : std::filesystem::directory_iterator(TrashFilesDir(home()))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these members matters: tools_ is initialized with a program written into bin_,
  // and members are destroyed in reverse, so the folders outlast tools_.
  TempHome home_;
  TempDir bin_;
  ScopedToolPaths tools_;
  // Must be owned by a shared_ptr, because handleClean calls shared_from_this() to keep the state
  // alive for the job's task. That task may hold its reference slightly longer than the fixture
  // does.
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

TEST_F(CleanJobTest, DeletesOrTrashesAndKeepsReportRegistryLogAndSnapshotInStep) {
  std::string nm = home() + "/proj/node_modules";
  int64_t nm_bytes = Allocated(WriteFile(nm + "/a/index.js", kData)) + Allocated(WriteFile(nm + "/b.js", kData));
  std::string cache = home() + "/.cache/yarn";
  WriteFile(cache + "/blob", kData);
  std::string big = WriteFile(home() + "/Movies/film.mov", kData);
  // The scanned size is deliberately far from the real one: this result must report nm_bytes as
  // found on disk, whereas the big file sent to the Trash below reports its scanned 7000.
  add("s3-c1", {.path = nm, .kind = CandidateKind::kNodeModules, .scannedSize = 999});
  add("s3-c2", {.path = cache, .kind = CandidateKind::kCaches, .scannedSize = 5000});
  add("s3-c3", {.path = big, .kind = CandidateKind::kBigFiles, .scannedSize = 7000});
  // s3-c9 is a row with no candidate behind it and a path outside nm. It has to survive the
  // pruning, both in the report and in the saved snapshot.
  s_->cleanup->NodeModules = {Item{.ID = "s3-c1", .Path = nm}, Item{.ID = "s3-c9", .Path = home() + "/other"}};
  s_->cleanup->Caches = {Item{.ID = "s3-c2", .Path = cache}};
  s_->cleanup->BigFiles = {Item{.ID = "s3-c3", .Path = big}};
  s_->cleanup->Groups = {Group{.Key = "packages", .Items = {Item{.ID = "s3-c2", .Path = cache}}}};
  s_->cleanup->TrashSize = 100;

  // The repeated s3-c1 is looked up after its first clean erased it from the registry, so it comes
  // back as unknown. It still counts as processed, which makes done 4 for three cleaned
  // candidates.
  OrderedJson got = clean({"s3-c1", "s3-c2", "s3-c3", "s3-c1"}, "rm");
  OrderedJson want = OrderedJson::parse(R"({"freed":0,"results":[
    {"id":"s3-c1","path":")" + nm + R"(","ok":true,"freed":)" +
                                        std::to_string(nm_bytes) + R"(,"mode":"rm"},
    {"id":"s3-c2","path":")" + cache + R"(","ok":true,"freed":5000,"mode":"rm"},
    {"id":"s3-c3","path":")" + big + R"(","ok":true,"freed":7000,"mode":"trash"},
    {"id":"s3-c1","ok":false,"error":"unknown candidate"}]})");
  // The cache's amount is taken from the reply and replaces the 5000 above. Its size is thus not
  // checked by itself, but the total and the log line must agree with it.
  int64_t cache_bytes = got["results"][1]["freed"];
  want["results"][1]["freed"] = cache_bytes;
  want["freed"] = nm_bytes + cache_bytes + 7000;
  EXPECT_EQ(got, want);

  EXPECT_FALSE(Exists(nm));
  EXPECT_TRUE(Exists(home() + "/proj"));
  EXPECT_FALSE(Exists(cache));
  EXPECT_FALSE(Exists(big));
  EXPECT_THAT(
      trashNames(),
      ::testing::ElementsAre(::testing::MatchesRegex(UsesDesktopTrash() ? "film\\.mov" : "film\\.mov\\.nuvra-[0-9]+")));
  EXPECT_THAT(
      logLines(),
      ::testing::ElementsAre(
          R"("freed":)" + std::to_string(nm_bytes) + R"(,"kind":"nodeModules","mode":"rm","path":")" + nm + "\"}",
          R"("freed":)" + std::to_string(cache_bytes) + R"(,"kind":"caches","mode":"rm","path":")" + cache + "\"}",
          R"("freed":7000,"kind":"bigFiles","mode":"trash","path":")" + big + "\"}"));

  MutexLock lock(&s_->mu);
  EXPECT_TRUE(s_->candidates.empty());
  ASSERT_EQ(s_->cleanup->NodeModules.size(), 1u);
  EXPECT_EQ(s_->cleanup->NodeModules[0].ID, "s3-c9");
  EXPECT_TRUE(s_->cleanup->Caches.empty());
  EXPECT_TRUE(s_->cleanup->BigFiles.empty());
  ASSERT_EQ(s_->cleanup->Groups.size(), 1u);  // kept, now empty
  EXPECT_TRUE(s_->cleanup->Groups[0].Items.empty());
  EXPECT_EQ(s_->cleanup->TrashSize, 100 + 7000);  // only what went to the Trash
  EXPECT_EQ(s_->cleanJob->done, 4);
  EXPECT_EQ(s_->cleanJob->current, "");
  std::string snapshot = ReadFile(supportDir() + "/last-scan.json");
  EXPECT_THAT(snapshot, HasSubstr("s3-c9"));
  // The closing quote restricts the match to a string that ends with nm itself.
  EXPECT_THAT(snapshot, ::testing::Not(HasSubstr(nm + "\"")));
}

// Ten registered candidates are refused for various reasons, followed by four ids the registry
// does not hold. A refusal must not stop the ids after it, so the results are compared position by
// position.
TEST_F(CleanJobTest, RefusalsTouchNothingAndComeBackInRequestOrder) {
  std::string keep = WriteFile(home() + "/keep/file", kData);
  std::string outside_dir = bin_ / "outside";
  std::string outside = WriteFile(outside_dir + "/file", kData);
  MakeDirs(home() + "/Applications/Deep/Thing.app");
  std::string grown = home() + "/marked";
  // 60 << 20 is 62914560 bytes, against the 1 << 20 (1048576) registered as the scanned size of
  // s3-c7. That growth is what gets the candidate refused.
  WriteFile(grown + "/blob", std::string(60 << 20, 'g'));  // 60 MiB now, 10 MiB... at scan
  add("s3-c1", {.path = keep, .kind = CandidateKind::kReview, .scannedSize = 10});
  add("s3-c2", {.path = keep, .kind = CandidateKind::kCaches, .guard = "Busy App"});
  add("s3-c3", {.path = outside, .kind = CandidateKind::kCaches});
  // The first path lies inside the home folder and could be removed, the second does not. The
  // whole candidate is refused before anything is touched, so keep must still exist at the end.
  add("s3-c4", {.path = home() + "/keep", .kind = CandidateKind::kCatalog, .paths = {keep, outside}});
  add("s3-c5", {.path = home() + "/Applications/Deep/Thing.app", .kind = CandidateKind::kApp});
  add("s3-c6", {.path = home() + "/nothing-here", .kind = CandidateKind::kArtifacts});
  add("s3-c7", {.path = grown, .kind = CandidateKind::kExplore, .scannedSize = 1 << 20});
  add("s3-c8", {.path = home(), .kind = CandidateKind::kCaches});
  std::string kept = home() + "/proj";
  WriteFile(kept + "/node_modules/blob", kData);
  // The marker protects the folder and what lies below it: s3-c10 is the marked folder, s3-c9 a
  // folder inside it. CleanOneID refuses both before the Cleaner is called, with a message that
  // names the marked folder.
  WriteFile(kept + "/.nuvrakeep");
  add("s3-c9", {.path = kept + "/node_modules", .kind = CandidateKind::kNodeModules});
  add("s3-c10", {.path = kept, .kind = CandidateKind::kExplore, .scannedSize = 1 << 20});

  OrderedJson got = clean({"s3-c1", "s3-c2", "s3-c3", "s3-c4", "s3-c5", "s3-c6", "s3-c7", "s3-c8", "s3-c9", "s3-c10",
                           "s3-c99", "s2-c5", "x12", ""},
                          "rm");
  const std::string refusing = "refusing to touch anything outside " + home();
  struct Want {
    std::string id, path, error;
  };
  const Want want[] = {
      {"s3-c1", keep, "Nuvra only measures this one — it is not hers to remove"},
      {"s3-c2", keep, "quit Busy App first — it is using this right now"},
      {"s3-c3", outside, refusing},
      {"s3-c4", home() + "/keep", refusing},
      {"s3-c5", home() + "/Applications/Deep/Thing.app",
       "Nuvra uninstalls only apps that sit in an Applications folder"},
      {"s3-c6", home() + "/nothing-here", "already gone"},
      {"s3-c7", grown, "grown since the scan — rescan and pick it again"},
      {"s3-c8", home(), refusing},
      {"s3-c9", kept + "/node_modules", kept + " is marked to keep"},
      {"s3-c10", kept, kept + " is marked to keep"},
      {"s3-c99", "", "unknown candidate"},
      {"s2-c5", "", "stale candidate from a previous scan — rescan and select again"},
      {"x12", "", "unknown candidate"},
      {"", "", "unknown candidate"},
  };
  ASSERT_EQ(got["results"].size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    // Built without freed and mode, so the comparison also proves that a refusal leaves them out.
    // Ids that were not found have no path either.
    OrderedJson w = OrderedJson::object();
    w["id"] = want[i].id;
    if (!want[i].path.empty()) w["path"] = want[i].path;
    w["ok"] = false;
    w["error"] = want[i].error;
    EXPECT_EQ(got["results"][i], w);
  }
  EXPECT_EQ(got["freed"], 0);
  EXPECT_TRUE(Exists(keep));
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(Exists(grown + "/blob"));
  EXPECT_TRUE(Exists(kept + "/node_modules/blob"));
  EXPECT_EQ(ReadFile(supportDir() + "/cleanup.log"), "");
  MutexLock lock(&s_->mu);
  EXPECT_EQ(s_->candidates.size(), 10u);  // refused candidates stay, to be tried again
}

TEST_F(CleanJobTest, TrashOnlyKindsGoToTheTrashWhateverTheMode) {
  // An application with leftovers; an installer; a marked folder that grew only a little.
  MakeDirs(home() + "/Applications");
  std::string app = home() + "/Applications/Tool.app";
  WriteFile(app + "/Contents/MacOS/tool", kData);
  std::string leftover = WriteFile(home() + "/Library/Caches/com.example.tool/c", kData);
  std::string dmg = WriteFile(home() + "/Downloads/Tool.dmg", kData);
  std::string marked = home() + "/old-project";
  WriteFile(marked + "/f", kData);
  add("s3-c1", {.path = app, .kind = CandidateKind::kApp, .paths = {app, leftover}, .scannedSize = 1});
  add("s3-c2", {.path = dmg, .kind = CandidateKind::kInstaller, .scannedSize = 4242});
  add("s3-c3", {.path = marked, .kind = CandidateKind::kExplore, .scannedSize = Allocated(marked + "/f")});

  OrderedJson got = clean({"s3-c1", "s3-c2", "s3-c3"}, "rm");
  for (const auto& r : got["results"]) {
    EXPECT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["mode"], "trash") << r.dump();
  }
  // An installer moved to the Trash reports its scanned size, 4242, not the space its 20000 bytes
  // take up.
  EXPECT_EQ(got["results"][1]["freed"], 4242);
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Exists(leftover));
  EXPECT_FALSE(Exists(dmg));
  EXPECT_FALSE(Exists(marked));
  // Four entries from three candidates: the application and its leftover are moved separately,
  // then the installer and the marked folder.
  EXPECT_EQ(trashNames().size(), 4u);
}

TEST_F(CleanJobTest, PartialFailureKeepsCandidateAndReportsWhatWent) {
  std::string first = home() + "/cache/one";
  WriteFile(first + "/f", kData);
  // Reached through a link (to a folder inside the home folder, even): never followed.
  WriteFile(home() + "/elsewhere/second/f", kData);
  // The second path exists, but one of its parent folders is this link. The refusal comes after
  // the first path has gone, which produces the "only partly removed" result.
  ASSERT_EQ(symlink((home() + "/elsewhere").c_str(), (home() + "/cache/link").c_str()), 0);
  std::string second = home() + "/cache/link/second";
  add("s3-c1",
      {.path = home() + "/cache", .kind = CandidateKind::kCatalog, .paths = {first, second}, .scannedSize = 1});
  s_->cleanup->Groups = {Group{.Key = "apps", .Items = {Item{.ID = "s3-c1", .Path = home() + "/cache"}}}};

  OrderedJson got = clean({"s3-c1"}, "trash");
  const OrderedJson& r = got["results"][0];
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["mode"], "trash");
  int64_t first_size = r["freed"];
  EXPECT_GT(first_size, 0);
  EXPECT_EQ(got["freed"], first_size);
  EXPECT_EQ(r["error"].get<std::string>(), "only partly removed — refusing to touch anything outside " + home());
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
  EXPECT_EQ(logLines().size(), 1u);
  MutexLock lock(&s_->mu);
  // CleanOneID erases the candidate and prunes its row only when the outcome is ok, so after a
  // partial clean both remain and the user can try again.
  EXPECT_EQ(s_->candidates.count("s3-c1"), 1u);
  EXPECT_EQ(s_->cleanup->Groups[0].Items.size(), 1u);
}

TEST_F(CleanJobTest, ToolCandidatesRunOnlyAllowedCommands) {
  // The script records the environment variable it was given and succeeds only for "cleanup".
  // Otherwise it prints a warning, an indented error on stderr and an empty line; the expected
  // message is the last line with text, trimmed.
  std::string brew = WriteProgram(bin_.path(), "brew",
                                  "echo \"auto update: $HOMEBREW_NO_AUTO_UPDATE\" > \"$0.ran\"\n"
                                  "[ \"$1\" = cleanup ] && exit 0\n"
                                  "echo 'Warning: something'; echo '  Error: the last words  ' >&2; echo; exit 1\n");
  std::vector<std::string> allowed = {brew, "cleanup", "--prune=30"};
  // Accepts this program with at least one argument, so "fail" gets as far as running while
  // /bin/rm is turned down without being run.
  editOps([brew](CleanOps& ops) {
    ops.toolAllowed = [brew](const std::vector<std::string>& argv) { return argv.size() >= 2 && argv[0] == brew; };
  });
  add("s3-c1", {.path = "/opt/homebrew", .kind = CandidateKind::kTool, .scannedSize = 123456, .tool = allowed});
  add("s3-c2", {.path = "/opt/homebrew", .kind = CandidateKind::kTool, .scannedSize = 5, .tool = {brew, "fail"}});
  add("s3-c3",
      {.path = "/opt/homebrew", .kind = CandidateKind::kTool, .scannedSize = 5, .tool = {"/bin/rm", "-rf", "/x"}});
  s_->cleanup->Groups = {Group{.Key = "packages", .Items = {Item{.ID = "s3-c1", .Path = "/opt/homebrew"}}}};
  s_->cleanup->TrashSize = 77;

  // A tool's freed amount is the scanned size, 123456. All three candidates share one path, so
  // pruning by path would also hit rows the command did not clean; CleanOneID passes an empty path
  // for tools.
  OrderedJson got = clean({"s3-c1", "s3-c2", "s3-c3"}, "trash");
  EXPECT_EQ(got, OrderedJson::parse(R"({"freed":123456,"results":[
    {"id":"s3-c1","path":"/opt/homebrew","ok":true,"freed":123456,"mode":"tool"},
    {"id":"s3-c2","path":"/opt/homebrew","ok":false,"error":"brew refused: Error: the last words"},
    {"id":"s3-c3","path":"/opt/homebrew","ok":false,"error":"that is not a command Nuvra runs — rescan and try again"}]})"));
  EXPECT_EQ(ReadFile(brew + ".ran"), "auto update: 1\n");
  EXPECT_THAT(logLines(), ::testing::ElementsAre(R"("freed":123456,"kind":"tool","mode":"tool","path":")" + brew +
                                                 " cleanup --prune=30\"}"));
  MutexLock lock(&s_->mu);
  EXPECT_TRUE(s_->cleanup->Groups[0].Items.empty());
  // Nothing went to the Trash, so its size stays at 77 although 123456 bytes were reported as
  // freed.
  EXPECT_EQ(s_->cleanup->TrashSize, 77);
}

TEST_F(CleanJobTest, FaultEndsJobWithCrashResultAndReleasesTheLock) {
  std::string a = WriteFile(home() + "/a/f", kData);
  std::string b = WriteFile(home() + "/b/f", kData);
  add("s3-c1", {.path = home() + "/a", .kind = CandidateKind::kCaches});
  add("s3-c2", {.path = home() + "/b", .kind = CandidateKind::kCaches});
  editOps([b = home() + "/b"](CleanOps& ops) {
    // The original open is copied into the lambda before ops.open is overwritten; calling ops.open
    // from inside would not reach the real operation.
    ops.open = [b, open = ops.open](const std::string& path, bool app) {
      if (path == b) throw std::runtime_error("disk on fire");
      return open(path, app);
    };
  });
  // The exception at the second id leaves the loop, so the third is not processed. Three ids give
  // two results: the first clean and the crash entry, which has an empty id and the report's file
  // as its path.
  OrderedJson got = clean({"s3-c1", "s3-c2", "s3-c1"}, "rm");
  ASSERT_EQ(got["results"].size(), 2u);
  EXPECT_EQ(got["results"][0]["ok"], true);
  const OrderedJson& crash = got["results"][1];
  EXPECT_EQ(crash["id"], "");
  EXPECT_EQ(crash["ok"], false);
  EXPECT_EQ(crash["error"], "NUVRA crashed mid-clean — report saved locally");
  std::string report = crash["path"];
  EXPECT_THAT(report, StartsWith(crashReportDir(home()) + "/panic-"));
  EXPECT_THAT(ReadFile(report), HasSubstr("disk on fire"));
  EXPECT_TRUE(Exists(b));
  // The service goes on: a new job is accepted.
  s_->cleanOps = [this] { return ProductCleanOps(home(), nuvra::testing::kNoMounts); };
  // s3-c2 is still registered because its clean did not complete. That this job is accepted shows
  // that active was cleared and mu released after the fault.
  EXPECT_EQ(clean({"s3-c2"}, "rm")["results"][0]["ok"], true);
}

TEST_F(CleanJobTest, RequestsAndResultsFollowTheJobsLife) {
  EXPECT_EQ(post(&State::handleCleanResult, "").body, "{\"error\":\"no clean yet\"}\n");
  // None of these may create a job. The last body has a valid ids list, but its padding alone
  // takes 1048576 bytes.
  for (const std::string& body :
       {std::string(), std::string("not json"), std::string(R"({"ids":[]})"), std::string(R"({"mode":"rm"})"),
        std::string(R"({"ids":"s3-c1"})"), R"({"ids":["s3-c1"],"pad":")" + std::string(1 << 20, ' ') + "\"}"}) {
    Reply w = post(&State::handleClean, body);
    EXPECT_EQ(w.status, 400) << body.substr(0, 40);
    EXPECT_EQ(w.body, "{\"error\":\"ids required\"}\n");
  }

  // A job held at its first id.
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  // Blocks the job inside the Cleaner, where it does not hold the state lock, so the handlers can
  // still answer. The lambda refers to locals of this test, which is why waitIdle has to come
  // before the end. release stays true, so later calls pass straight through.
  editOps([&](CleanOps& ops) {
    ops.trash = [&, trash = ops.trash](const OpenEntry& e) {
      {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
      }
      return trash(e);
    };
  });
  add("s3-c1", {.path = WriteFile(home() + "/x", kData), .kind = CandidateKind::kCaches});
  // The key "Ids" is accepted despite its capital, but the mode's value is compared exactly. s3-c2
  // is not registered; it is there to make the total 2.
  EXPECT_EQ(post(&State::handleClean, R"({"Ids":["s3-c1","s3-c2"],"MODE":"RM"})").status, 200);
  {
    std::unique_lock<std::mutex> lock(m);
    // Without this wait the requests below could run before the job has reached its first
    // candidate. The flag also covers a notification sent before the wait began.
    cv.wait(lock, [&] { return entered; });
  }
  Reply busy = post(&State::handleClean, R"({"ids":["s3-c1"],"mode":"rm"})");
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.body, "{\"error\":\"already cleaning — let her finish\"}\n");
  Reply still = post(&State::handleCleanResult, "");
  EXPECT_EQ(still.status, 409);
  EXPECT_EQ(still.body, "{\"error\":\"still cleaning\"}\n");
  {
    MutexLock lock(&s_->mu);
    EXPECT_EQ(s_->cleanJob->total, 2);
    EXPECT_EQ(s_->cleanJob->current, "x");
  }
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under m, so the job cannot check the flag, miss the change and then sleep through the
    // notification.
    release = true;
  }
  cv.notify_all();
  waitIdle();
  Reply done = post(&State::handleCleanResult, "");
  // "RM" is not "rm": the file went to the Trash.
  EXPECT_THAT(done.body, HasSubstr(R"("mode":"trash")"));
  EXPECT_TRUE(Exists(TrashFilesDir(home())));
}

// A path that climbs back through a link ("dev/link/../victim.txt") would be cleaned to a
// path inside the home folder yet resolved outside it: it is refused in both modes, nothing
// is logged, and neither file is touched.
TEST_F(CleanJobTest, PathsThroughALinkAreRefusedAndNeverReportedDone) {
  TempDir outside;
  std::string victim = WriteFile(outside / "victim.txt", kData);
  MakeDirs(home() + "/dev");
  // Shortening the path by its text alone turns dev/link/../victim.txt into dev/victim.txt, which
  // is this file. It must survive as well.
  std::string inside = WriteFile(home() + "/dev/victim.txt", kData);
  ASSERT_EQ(symlink(outside.path().c_str(), (home() + "/dev/link").c_str()), 0);
  const std::string path = home() + "/dev/link/../victim.txt";
  for (const std::string mode : {"rm", "trash"}) {
    add("s3-c1", Candidate{.path = path, .kind = CandidateKind::kCaches, .scannedSize = 1});
    OrderedJson r = clean({"s3-c1"}, mode);
    ASSERT_EQ(r["results"].size(), 1u) << r.dump();
    EXPECT_FALSE(r["results"][0]["ok"].get<bool>()) << mode;
    EXPECT_EQ(r["results"][0]["error"], "refusing to touch anything outside " + home()) << mode;
  }
  EXPECT_TRUE(Exists(victim));
  EXPECT_TRUE(Exists(inside));
  EXPECT_FALSE(Exists(supportDir() + "/cleanup.log"));
}

// A marked folder with a 250-byte name still fits in the Trash.
TEST_F(CleanJobTest, LongNamesCanBeTrashed) {
  // Appending ".nuvra-" and a number would give at least 250 + 7 + 1 = 258 bytes, over the usual
  // limit of 255 for one file name, so the name has to be shortened in that case.
  const std::string name(250, 'n');
  WriteFile(home() + "/proj/" + name + "/a", kData);
  // Scanned at 1 byte and now holding 20000, the folder is still accepted: growth this small does
  // not trigger the refusal that the 60 MiB folder meets.
  add("s3-c1", Candidate{.path = home() + "/proj/" + name, .kind = CandidateKind::kExplore, .scannedSize = 1});
  OrderedJson r = clean({"s3-c1"}, "trash");
  EXPECT_TRUE(r["results"][0]["ok"].get<bool>()) << r.dump();
  EXPECT_FALSE(Exists(home() + "/proj/" + name));
  std::vector<std::string> names = trashNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names[0].size(), 255u);
}

}  // namespace
}  // namespace nuvra
