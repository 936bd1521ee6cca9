// Test helpers for the hunts: a fixture home with every outside tool pointed at fake
// programs, a recording Register callback, and allocated files of exact sizes.
#ifndef NUVRA_DISCOVER_HUNT_TEST_UTIL_H_
#define NUVRA_DISCOVER_HUNT_TEST_UTIL_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "discover/hunt.h"
#include "discover/report.h"
#include "gtest/gtest.h"
#include "platform/tool_paths.h"
#include "scan/progress.h"
#include "tests/testing/fixtures.h"

namespace nuvra::testing {

// Creates (or grows) path with exactly bytes allocated, creating its folders.
inline void Allocate(const std::string& path, int64_t bytes) {
  MakeDirs(std::filesystem::path(path).parent_path());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  if (bytes > 0) {
    ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0) << path;
  }
  close(fd);
}

// A folder of one allocated file of bytes (a multiple of 4096). Measuring does not count a
// folder's own blocks, so the folder measures bytes, or a block more where the file system
// needs one for the file's extent map (ext4 on a fragmented disk): compare exact sizes
// with Allocated.
inline void FolderOf(const std::string& dir, int64_t bytes) { Allocate(dir + "/blob", bytes); }

// The bytes the file system reports allocated to path: a file's own, or for a folder the
// sum over everything below it except folders. Links are not followed.
inline int64_t Allocated(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return static_cast<int64_t>(st.st_blocks) * 512;
  int64_t sum = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
    if (lstat(e.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) sum += static_cast<int64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// Records every candidate and hands out ids "c1", "c2", ...
class Recorder {
 public:
  Register reg() {
    return [this](const Candidate& c) {
      std::lock_guard<std::mutex> lock(mu_);
      cands_.push_back(c);
      return "c" + std::to_string(cands_.size());
    };
  }
  std::vector<Candidate> cands() {
    std::lock_guard<std::mutex> lock(mu_);
    return cands_;
  }
  // The candidate registered under id; fails the test when there is none.
  Candidate byID(const std::string& id) {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = std::strtoul(id.c_str() + 1, nullptr, 10);
    if (id.empty() || id[0] != 'c' || n == 0 || n > cands_.size()) {
      ADD_FAILURE() << "no candidate " << id;
      return {};
    }
    return cands_[n - 1];
  }

 private:
  std::mutex mu_;
  std::vector<Candidate> cands_;
};

// A temporary home (also as $HOME, with the XDG base folders at their defaults) and a
// folder of fake programs. Every tool place points into that folder, where nothing exists
// until a test writes a fake with Tool(); owning tools are looked for in its "usr/bin",
// and the system's own folders are read under its "root".
class HuntFixture : public ::testing::Test {
 protected:
  HuntFixture()
      : homeEnv_("HOME", home_.path()),
        cacheEnv_("XDG_CACHE_HOME", std::nullopt),
        dataEnv_("XDG_DATA_HOME", std::nullopt),
        configEnv_("XDG_CONFIG_HOME", std::nullopt),
        tools_(ToolPaths{
            .xcodeSelect = bin_ / "xcode-select",
            .docker = {bin_ / "docker"},
            .brew = {bin_ / "brew-prefix/bin/brew"},
            .defaults = bin_ / "defaults",
            .mdls = bin_ / "mdls",
            .tmutil = bin_ / "tmutil",
            .pgrep = bin_ / "pgrep",
            .xcodeApps = bin_ / "Applications",
            .simctl = "",
            .ownerBins = {bin_ / "usr/bin"},
            .systemRoot = bin_ / "root",
        }) {}
  ~HuntFixture() override {
    while (!more_.empty()) more_.pop_back();
  }

  std::string home(const std::string& rel = "") const { return rel.empty() ? home_.path() : home_ / rel; }
  // Writes a fake program at path (under the fake-program folder) with a shell body.
  std::string Tool(const std::string& rel, const std::string& body) {
    std::filesystem::path p(bin_ / rel);
    return WriteProgram(p.parent_path().string(), p.filename().string(), body);
  }
  std::string bin(const std::string& rel) const { return bin_ / rel; }
  // Changes the tool places for the rest of the test.
  void SetTools(const std::function<void(ToolPaths&)>& change) {
    ToolPaths p = ActiveToolPaths();
    change(p);
    more_.emplace_back(std::make_unique<ScopedToolPaths>(std::move(p)));
  }

  // Runs hunts on a fresh frame and returns its rows by group.
  template <typename F>
  std::map<std::string, std::vector<Item>> Run(F hunts) {
    Hunt h(home_.path(), rec.reg(), prog);
    hunts(h);
    h.wait();
    return h.takeRows();
  }

  Recorder rec;
  Progress prog;

 private:
  TempDir home_;
  TempDir bin_;
  ScopedEnv homeEnv_;
  ScopedEnv cacheEnv_, dataEnv_, configEnv_;
  ScopedToolPaths tools_;
  std::vector<std::unique_ptr<ScopedToolPaths>> more_;  // undone in reverse order
};

}  // namespace nuvra::testing

#endif  // NUVRA_DISCOVER_HUNT_TEST_UTIL_H_
