// nuvra_cleanup_bench: cleanup discovery against the tree walk of the same folder.
//
//   nuvra_cleanup_bench [--runs N] ROOT
//
// Times, interleaved and on a warm cache, N runs (default 9) each of ScanTree(ROOT) and of
// ScanCleanup with ROOT as the one developer root, and prints both medians and their
// ratio. Discovery runs with an empty temporary home, so the figure is the cost of the
// project-clutter search, its measuring and the git look-ups, not of a real Library; git
// comes from the inherited PATH as in the product. ROOT is typically a tree made by
// `nuvra_gentree nodey`.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "discover/cleanup_driver.h"
#include "platform/trash_dirs.h"
#include "scan/progress.h"
#include "scan/walker.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double timeWalk(const std::string& root) {
  nuvra::Progress prog;
  auto t0 = Clock::now();
  nuvra::TreeScan r = nuvra::ScanTree(root, prog);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double timeDiscovery(const std::string& root, size_t* rows) {
  nuvra::Progress prog;
  nuvra::Register reg = [](const nuvra::Candidate&) { return std::string("id"); };
  auto t0 = Clock::now();
  nuvra::Cleanup c = nuvra::ScanCleanup({root}, reg, prog, nuvra::DefaultMountTable());
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *rows = c.NodeModules.size() + c.Artifacts.size();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      root = argv[i];
    }
  }
  if (root.empty() || runs < 1) {
    std::fprintf(stderr, "usage: nuvra_cleanup_bench [--runs N] ROOT\n");
    return 2;
  }
  char home[] = "/tmp/nuvra-bench-home-XXXXXX";
  if (!mkdtemp(home)) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", home, 1);

  size_t rows = 0;
  timeWalk(root);  // warm-up, not counted
  timeDiscovery(root, &rows);
  std::vector<double> walk, disc;
  for (int r = 0; r < runs; ++r) {
    walk.push_back(timeWalk(root));
    disc.push_back(timeDiscovery(root, &rows));
  }
  double w = median(walk), d = median(disc);
  std::printf("tree walk:          median %.3f s (%d runs)\n", w, runs);
  std::printf("cleanup discovery:  median %.3f s, %zu project rows\n", d, rows);
  std::printf("discovery / walk:   %.2fx\n", w > 0 ? d / w : 0.0);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
