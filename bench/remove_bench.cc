// nuvra_remove_bench: the product's deletion (mode "rm") against `rm -rf`, side by side.
//
//   nuvra_remove_bench [--runs N] WORKDIR MAKE_COMMAND...
//
// Every run makes two identical trees with MAKE_COMMAND (split into words, run without a
// shell, with the tree's path appended as its last argument; it must build the same tree
// each time, e.g. `nuvra_gentree wide`) in WORKDIR, flushes them to disk, then deletes one
// with removeTree and the other with `rm -rf`, taking turns at going first. Prints each
// run, the median wall and CPU (user + system) time of each side, and the ratios of the
// medians (product / rm -rf). On a busy machine the CPU ratio is the steadier figure.
// WORKDIR is treated as the home folder of the deletion, so the trees are inside it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clean/removal.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Run(const std::vector<std::string>& words, const std::string& last) {
  nuvra::Command cmd;
  cmd.program = words[0];
  cmd.args.assign(words.begin() + 1, words.end());
  cmd.args.push_back(last);
  cmd.limit = std::chrono::hours(2);
  nuvra::CommandResult r = nuvra::RunCommand(cmd);
  if (!r.status.ok())
    std::fprintf(stderr, "nuvra_remove_bench: %s: %s\n", words[0].c_str(), r.status.message().c_str());
  return r.status.ok();
}

// CPU seconds (user + system) used so far by this process, or by its waited-for children.
double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Usage() {
  std::fprintf(stderr, "usage: nuvra_remove_bench [--runs N] WORKDIR MAKE_COMMAND...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) {
    runs = std::atoi(argv[i + 1]);
    i += 2;
  }
  if (argc - i < 2 || runs < 1) return Usage();
  std::string work = argv[i++];
  std::vector<std::string> make(argv + i, argv + argc);
  std::string a = work + "/remove-bench-product";
  std::string b = work + "/remove-bench-rm";
  std::vector<double> product, rm, productCpu, rmCpu;
  for (int run = 0; run < runs; ++run) {
    if (!Run(make, a) || !Run(make, b)) return 1;
    sync();
    double tp = 0, tr = 0, cp = 0, cr = 0;
    int64_t freed = 0;
    for (int turn = 0; turn < 2; ++turn) {
      bool productTurn = (turn == 0) == (run % 2 == 0);
      auto t0 = Clock::now();
      double self0 = CpuSeconds(RUSAGE_SELF), children0 = CpuSeconds(RUSAGE_CHILDREN);
      if (productTurn) {
        nuvra::Removal r = nuvra::removeTree(a, work, nullptr);
        if (!r.status.ok()) {
          std::fprintf(stderr, "nuvra_remove_bench: %s\n", r.status.message().c_str());
          return 1;
        }
        freed = r.freed;
        tp = std::chrono::duration<double>(Clock::now() - t0).count();
        cp = CpuSeconds(RUSAGE_SELF) - self0;
      } else {
        if (!Run({"rm", "-rf"}, b)) return 1;
        tr = std::chrono::duration<double>(Clock::now() - t0).count();
        cr = CpuSeconds(RUSAGE_CHILDREN) - children0;
      }
    }
    product.push_back(tp);
    rm.push_back(tr);
    productCpu.push_back(cp);
    rmCpu.push_back(cr);
    std::printf("run %d: removeTree %.3fs (cpu %.3fs, freed %lld bytes)  rm -rf %.3fs (cpu %.3fs)\n", run + 1, tp, cp,
                static_cast<long long>(freed), tr, cr);
    std::fflush(stdout);
  }
  double mp = Median(product), mr = Median(rm), cp = Median(productCpu), cr = Median(rmCpu);
  std::printf(
      "delete: removeTree median %.3fs, rm -rf median %.3fs, ratio %.2f; cpu %.3fs vs %.3fs, ratio %.2f (%d runs)\n",
      mp, mr, mp / mr, cp, cr, cp / cr, runs);
  return 0;
}
