// nuvra_bench: times the measuring engine on a tree, and compares programs side by side.
//
//   nuvra_bench scan ROOT [T]  one full ScanTree (walk, big files, pruning); prints the counts;
//                              with T, the walk gets T task tokens instead of the default
//   nuvra_bench dirsize ROOT   one DirSize of ROOT
//   nuvra_bench compare [--runs N] NAME=COMMAND ...
//       runs every COMMAND (split at spaces, no shell) N times (default 15), interleaved:
//       run 1 of each, then run 2 of each, ...; prints per command the median, fastest and
//       slowest wall time, the highest peak resident memory, and the ratio of its median to
//       the first command's and to the one named "floor", if any. Output of the commands
//       goes to /dev/null; a command that fails is reported.
//
// The scan and dirsize lines end with wall time and the process's peak resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scan/progress.h"
#include "scan/sizing.h"
#include "scan/walker.h"

namespace {

using Clock = std::chrono::steady_clock;

long peakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

size_t countNodes(const nuvra::Node& n) {
  size_t c = 1;
  for (const nuvra::Node& k : n.Children) c += countNodes(k);
  return c;
}

int scan(const std::string& root, int tokens) {
  nuvra::Progress prog;
  nuvra::WalkLimits limits;
  limits.tokens = tokens;
  auto t0 = Clock::now();
  nuvra::TreeScan r = tokens > 0 ? nuvra::scanTreeWith(root, prog, limits) : nuvra::ScanTree(root, prog);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!r.root) {
    std::fprintf(stderr, "nuvra_bench: cannot examine %s\n", root.c_str());
    return 1;
  }
  std::printf(
      "scan: files=%lld folders=%lld bytes=%lld skipped=%lld size=%lld nodes=%zu big=%zu wall=%.3fs peak=%.1fMB\n",
      static_cast<long long>(prog.Files.load()), static_cast<long long>(prog.Dirs.load()),
      static_cast<long long>(prog.Bytes.load()), static_cast<long long>(prog.Skipped.load()),
      static_cast<long long>(r.root->Size), countNodes(*r.root), r.big.size(), s, peakKiB() / 1024.0);
  return 0;
}

int dirsize(const std::string& root) {
  auto t0 = Clock::now();
  int64_t n = nuvra::DirSize(root);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("dirsize: bytes=%lld wall=%.3fs peak=%.1fMB\n", static_cast<long long>(n), s, peakKiB() / 1024.0);
  return 0;
}

struct Cmd {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> wall;
  std::vector<long> rss;  // KiB
  int failures = 0;
};

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Runs argv with output to /dev/null; wall seconds and the child's peak memory.
bool runOnce(const std::vector<std::string>& argv, double* wall, long* rssKiB) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  *wall = std::chrono::duration<double>(Clock::now() - t0).count();
  *rssKiB = ru.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T>
T median(std::vector<T> v) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int compare(int argc, char** argv) {
  int runs = 15;
  std::vector<Cmd> cmds;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
      continue;
    }
    size_t eq = a.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "nuvra_bench compare: expected NAME=COMMAND, got %s\n", a.c_str());
      return 2;
    }
    cmds.push_back(Cmd{a.substr(0, eq), split(a.substr(eq + 1)), {}, {}, 0});
  }
  if (cmds.empty() || runs < 1) return 2;
  for (Cmd& c : cmds) {  // one warm-up run each, not counted
    double w;
    long m;
    if (!runOnce(c.argv, &w, &m)) ++c.failures;
  }
  for (int r = 0; r < runs; ++r) {
    for (Cmd& c : cmds) {
      double w;
      long m;
      if (!runOnce(c.argv, &w, &m)) ++c.failures;
      c.wall.push_back(w);
      c.rss.push_back(m);
    }
  }
  double base = median(cmds[0].wall);
  double floorMed = 0;
  for (const Cmd& c : cmds) {
    if (c.name == "floor") floorMed = median(c.wall);
  }
  std::printf("%-10s %9s %9s %9s %9s %9s %9s\n", "program", "median s", "min s", "max s", "peak MB",
              ("/ " + cmds[0].name).c_str(), floorMed > 0 ? "/ floor" : "");
  for (const Cmd& c : cmds) {
    double m = median(c.wall);
    long peak = *std::max_element(c.rss.begin(), c.rss.end());
    char vsFloor[32] = "";
    if (floorMed > 0) std::snprintf(vsFloor, sizeof vsFloor, "%.2fx", m / floorMed);
    std::printf("%-10s %9.3f %9.3f %9.3f %9.1f %8.2fx %9s%s\n", c.name.c_str(), m,
                *std::min_element(c.wall.begin(), c.wall.end()), *std::max_element(c.wall.begin(), c.wall.end()),
                peak / 1024.0, base > 0 ? m / base : 0.0, vsFloor,
                c.failures ? ("  (" + std::to_string(c.failures) + " failed runs)").c_str() : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) return scan(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
  if (argc >= 3 && std::strcmp(argv[1], "dirsize") == 0) return dirsize(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "compare") == 0) return compare(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: nuvra_bench scan ROOT [TOKENS] | dirsize ROOT | compare [--runs N] NAME=COMMAND...\n");
  return 2;
}
