// Where the used space went: the sharing arithmetic, the trash folders outside the root,
// and GET /api/space with a fixture process that holds a deleted file.
#include "server/space.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/trash_dirs.h"
#include "scan/sizing.h"
#include "server/mux.h"
#include "server/routes.h"
#include "server/state.h"
#include "tests/testing/fixtures.h"
#include "tests/testing/holder_process.h"

namespace nuvra {
namespace {

using testing::HolderProcess;
using testing::MakeDirs;
using testing::ScopedEnv;
using testing::TempDir;

// Checks the space report at three levels. Tables of cases drive shareUsed with plain numbers and
// trashOutside with real files in a temporary folder. The SpaceAPI tests, built on Linux only,
// send requests through the mux: one plants a tree in the state by hand and reads the JSON reply,
// the other starts a real scan and waits for the report it leaves behind.
constexpr int64_t MB = 1 << 20;

// A file of exactly bytes allocated bytes, parent folders made.
void allocate(const std::string& path, int64_t bytes) {
  // Expects a path with a slash in it; everything before the last one is made as folders.
  MakeDirs(path.substr(0, path.rfind('/')));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_GE(fd, 0) << path;
  // Reserves real blocks. A file merely stretched to this length would be sparse and add almost
  // nothing to an allocated size. The call returns its error number, hence the comparison with 0.
  ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0) << path;
  close(fd);
}

uint64_t deviceOf(const std::string& path) {
  struct stat st;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<uint64_t>(st.st_dev);
}

// Inputs are in the order used, scanned, trash, open, while the wanted shares follow the struct:
// scanned, trash, deletedOpen, elsewhere. In the row with used 70, open takes 5 and trash 10, so
// scanned gets 55 of its 60.
TEST(Space, SharesAddUpToUsedAndNeverGoNegative) {
  struct {
    int64_t used, scanned, trash, open;
    UsedShares want;
  } cases[] = {
      {100, 60, 10, 5, {60, 10, 5, 25}},
      {75, 60, 10, 5, {60, 10, 5, 0}},  // exactly used: nothing elsewhere
      {0, 0, 0, 0, {0, 0, 0, 0}},
      // More measured than used: the scan's older figure gives way first, then the Trash.
      {70, 60, 10, 5, {55, 10, 5, 0}},
      {12, 60, 10, 5, {0, 7, 5, 0}},
      {3, 60, 10, 5, {0, 0, 3, 0}},
      // Nonsense inputs count 0.
      {100, -5, -1, -7, {0, 0, 0, 100}},
      {-1, 60, 10, 5, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    UsedShares got = shareUsed(c.used, c.scanned, c.trash, c.open);
    std::string at = std::to_string(c.used) + "/" + std::to_string(c.scanned);
    EXPECT_EQ(got.scanned, c.want.scanned) << at;
    EXPECT_EQ(got.trash, c.want.trash) << at;
    EXPECT_EQ(got.deletedOpen, c.want.deletedOpen) << at;
    EXPECT_EQ(got.elsewhere, c.want.elsewhere) << at;
    // A negative used counts as 0, so the sum is compared with the clamped value.
    EXPECT_EQ(got.scanned + got.trash + got.deletedOpen + got.elsewhere, std::max<int64_t>(c.used, 0)) << at;
  }
}

TEST(Space, TrashCountsOnlyWhereTheWalkDidNot) {
  TempDir tmp;
  // The trash and Projects are siblings under home, so choosing the root decides whether the trash
  // lies outside it, inside it or around it.
  const std::string home = tmp / "home", trash = home + "/.Trash";
  allocate(trash + "/old.iso.nuvra-1", 3 * MB);
  allocate(trash + "/dir/inner", MB);
  allocate(home + "/Projects/app/main.c", MB);
  symlink(trash.c_str(), (tmp / "trash-link").c_str());
  // The wanted sizes come from DirSize, the same measure trashOutside uses, so the test need not
  // know what the folders themselves take up. That is also why the next check asks for at least 4
  // MB, not exactly 4 MB.
  const int64_t all = DirSize(trash), inner = DirSize(trash + "/dir");
  ASSERT_GE(all, 4 * MB);
  const uint64_t dev = deviceOf(home);

  // The row with root "/" wants 0, which holds only while the temporary folder is not under one of
  // the folders rootSkips lists. The row with the root inside the trash passes inner as scanned,
  // so only the rest of the trash remains.
  struct {
    std::vector<std::string> dirs;
    std::string root;
    int64_t scanned;
    uint64_t dev;
    int64_t want;
  } cases[] = {
      {{trash}, home + "/Projects", MB, dev, all},                                   // outside the root
      {{trash, tmp / "trash-link", trash + "/"}, home + "/Projects", MB, dev, all},  // once
      {{trash}, home, all + MB, dev, 0},                                             // inside: the walk counted it
      {{trash}, "/", all + MB, dev, 0},                                              // inside a whole-disk walk
      {{trash}, trash + "/dir", inner, dev, all - inner},                            // the root is in the Trash
      {{trash}, home + "/Projects", MB, dev + 1, 0},                                 // another file system
      {{tmp / "missing", home + "/Projects/app/main.c"}, home + "/Projects", MB, dev, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trashOutside(c.dirs, c.root, c.dev, c.scanned), c.want) << c.root << " " << c.dirs.size();
  }
}

// Sets up a bare State, without newState, so no earlier scan is restored and no update check
// starts. HOME points into the temporary folder, and the mount table keeps the machine's own
// volumes out of the trash figure.
class SpaceAPI : public ::testing::Test {
 protected:
  SpaceAPI() : home_env_("HOME", home()), data_env_("XDG_DATA_HOME", std::nullopt) {
    s_->mountTable = nuvra::testing::kNoMounts;
    MakeDirs(home("Projects"));
    routes(s_, mux_);
  }

  std::string home(const std::string& rel = "") const { return rel.empty() ? tmp_ / "home" : tmp_ / "home/" + rel; }

  Reply get() {
    Request r;
    r.method = "GET";
    r.path = "/api/space";
    Reply w;
    mux_.Serve(r, w);
    return w;
  }

  // Must stay declared before the environment members: members are built in this order, and home()
  // already reads it in the constructor's initialiser list.
  TempDir tmp_;
  ScopedEnv home_env_;
  ScopedEnv data_env_;
  std::shared_ptr<State> s_ = std::make_shared<State>();
  Mux mux_;
};

#if defined(__linux__)

TEST_F(SpaceAPI, PartsAddUpToUsedAndNameTheProcessHoldingADeletedFile) {
  EXPECT_EQ(get().status, 404);
  EXPECT_EQ(get().body, "{\"error\":\"no scan yet\"}\n");

  // A 200 MB file that a running process keeps after it was deleted, beside the scanned
  // folder; a trashed item outside it.
  allocate(tmp_ / "held/download.part", 200 * MB);
  // The file has to exist before the holder is started on it, and the holder lives to the end of
  // the test, so the file is still held when the request measures.
  HolderProcess holder(tmp_.path(), "space-holder", tmp_ / "held/download.part", true);
  ASSERT_GT(holder.pid(), 0);
  allocate(TrashFilesDir(home()) + "/film.mov", 5 * MB);
  allocate(home("Projects/app/a.bin"), 2 * MB);
  // No walk runs in this test, so the size a scan would have counted is measured directly.
  const int64_t scanned = DirSize(home("Projects"));
  {
    // The block ends before the request because handleSpace takes mu itself. No report is stored
    // yet, so that request has to measure.
    MutexLock l(&s_->mu);
    s_->root = home("Projects");
    s_->tree = std::make_shared<Node>(Node{"Projects", home("Projects"), scanned, {}, false, false});
    s_->scanGen = 1;
  }

  Reply w = get();
  ASSERT_EQ(w.status, 200) << w.body;
  OrderedJson j = OrderedJson::parse(w.body);
  // OrderedJson keeps keys in the order they were written, so this comparison checks their order
  // as well as their names.
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mount", "total", "used", "free", "reserved", "parts"}));
  const int64_t used = j["used"].get<int64_t>();
  EXPECT_EQ(used + j["free"].get<int64_t>() + j["reserved"].get<int64_t>(), j["total"].get<int64_t>());

  std::vector<std::string> parts;
  int64_t sum = 0;
  for (const auto& p : j["parts"]) {
    parts.push_back(p["key"].get<std::string>());
    EXPECT_FALSE(p["label"].get<std::string>().empty());
    EXPECT_GE(p["bytes"].get<int64_t>(), 0);
    sum += p["bytes"].get<int64_t>();
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"scanned", "trash", "deletedOpen", "elsewhere"}));
  EXPECT_EQ(sum, used);
  // Holds as long as used is large enough for shareUsed to leave the scanned figure uncut.
  EXPECT_EQ(j["parts"][0]["bytes"].get<int64_t>(), scanned);
  EXPECT_EQ(j["parts"][1]["bytes"].get<int64_t>(), DirSize(UserTrashDirs(home(), nuvra::testing::kNoMounts).front()));

  const auto& open = j["parts"][2];
  // A lower bound only, since other processes may hold deleted files on the same device; the
  // holder's own entry is bounded on both sides below.
  EXPECT_GE(open["bytes"].get<int64_t>(), 200 * MB);
  bool named = false;
  for (const auto& h : open["holders"]) {
    if (h["pid"].get<int64_t>() != holder.pid()) continue;
    named = true;
    EXPECT_EQ(h["name"], "space-holder");
    // Allocated size: the file system may add a block of its own bookkeeping to the 200 MB.
    EXPECT_GE(h["bytes"].get<int64_t>(), 200 * MB);
    EXPECT_LE(h["bytes"].get<int64_t>(), 201 * MB);
  }
  EXPECT_TRUE(named) << open.dump();
}

TEST_F(SpaceAPI, AScanMeasuresOnceItsTreeIsThere) {
  allocate(home("Projects/app/a.bin"), MB);
  // Replaces only the cleanup phase with one that returns an empty report; the tree phase stays
  // the real one.
  s_->work.cleanup = [](const std::vector<std::string>&, const Register&, Progress&, const Exclusions&,
                        const std::string&) { return Cleanup{}; };
  Request r;
  r.method = "POST";
  r.path = "/api/scan";
  r.body = "{\"root\":\"" + home("Projects") + "\"}";
  Reply w;
  mux_.Serve(r, w);
  ASSERT_EQ(w.status, 200) << w.body;
  // Both conditions are needed, as the reply to the POST does not mean the scan has ended. The
  // lock is taken afresh for each poll and released between them, so the scan's threads can store
  // their results.
  auto measured = [&] {
    MutexLock l(&s_->mu);
    return s_->status == ScanStatus::kDone && s_->space != nullptr;
  };
  // ASSERT stops the test here on a timeout, before the lines below follow a space pointer that
  // may be null.
  ASSERT_TRUE(testing::WaitUntil(measured, std::chrono::seconds(30)));
  MutexLock l(&s_->mu);
  EXPECT_EQ(s_->space->gen, s_->scanGen);
  // The tree's plain size can be compared because the root is an ordinary folder; only a
  // whole-disk scan has inferred space for countedBytes to take off.
  EXPECT_EQ(s_->space->shares.scanned, s_->tree->Size);
}

#endif  // __linux__

}  // namespace
}  // namespace nuvra
