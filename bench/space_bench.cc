// nuvra_space_bench: how long measuring where the used space went takes on this machine.
//
//   nuvra_space_bench [--runs N] [ROOT]
//
// Measures the file system of ROOT (default "/") N times (default 20) with measureSpace, as
// GET /api/space does, the scanned bytes given as 0, and prints the median and slowest wall
// time together with what the last run found: the number of processes holding deleted files
// and the bytes they hold. Most of the time goes to reading /proc, so the figure grows with
// the number of processes and open descriptors, not with the disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trash_dirs.h"
#include "server/space.h"

int main(int argc, char** argv) {
  int runs = 20;
  std::string root = "/";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      root = argv[i];
    }
  }
  std::vector<double> ms;
  nuvra::Result<nuvra::SpaceReport> last = nuvra::Status::Error("not run");
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    last = nuvra::measureSpace(root, 0, nuvra::DefaultMountTable());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!last) {
      std::fprintf(stderr, "nuvra_space_bench: %s\n", last.status().message().c_str());
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("measureSpace(%s): median %.1f ms, slowest %.1f ms over %d runs\n", root.c_str(), ms[ms.size() / 2],
              ms.back(), runs);
  std::printf("deleted but open: %lld bytes held by %zu processes\n", static_cast<long long>(last->open.bytes),
              last->open.holders.size());
  return 0;
}
