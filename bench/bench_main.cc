// nuvra_bench: times the measuring engine on a tree, and compares programs side by side.
//
//   nuvra_bench scan ROOT [T]  one full ScanTree (walk, big files, pruning); prints the counts;
//                              with T, the walk gets T task tokens instead of the default
//   nuvra_bench dirsize ROOT   one DirSize of ROOT
//   nuvra_bench api NUVRA ROOT [POLL_MS]
//                              the scan as the UI runs it: starts NUVRA -dev-server with a
//                              temporary home, POST /api/scan {"root": ROOT}, then GET
//                              /api/status every POLL_MS (default 700, the UI's interval)
//                              until the scan is done, then GET /api/tree once; prints the
//                              scan's own elapsed time from the status reply (the server's
//                              start and the poll's rounding left out) and the server's
//                              resident memory before the scan and at its peak, and the
//                              growth per entry walked; stops the server by its pid
//   nuvra_bench compare [--runs N] NAME=COMMAND ...
//       runs every COMMAND (split at spaces, no shell) N times (default 15), interleaved:
//       run 1 of each, then run 2 of each, ...; prints per command the median, fastest and
//       slowest wall time, the highest peak resident memory, and the ratio of its median to
//       the first command's and to the one named "floor", if any. Output of the commands
//       is read and dropped; a command that fails is reported. A command that prints
//       "timed=SECONDS" is timed by that figure instead of its process's lifetime (the API
//       walk: the scan, not the server's start), and one that prints "growth=N" gets the
//       median of N in its own column (bytes per entry).
//
// The scan and dirsize lines end with wall time and the process's peak resident memory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/progress.h"
#include "scan/sizing.h"
#include "scan/walker.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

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
  double cpu0 = cpuSeconds();
  nuvra::TreeScan r = tokens > 0 ? nuvra::scanTreeWith(root, prog, limits) : nuvra::ScanTree(root, prog);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!r.root) {
    std::fprintf(stderr, "nuvra_bench: cannot examine %s\n", root.c_str());
    return 1;
  }
  std::printf(
      "scan: files=%lld folders=%lld bytes=%lld skipped=%lld size=%lld nodes=%zu big=%zu wall=%.3fs cpu=%.3fs "
      "peak=%.1fMB\n",
      static_cast<long long>(prog.Files.load()), static_cast<long long>(prog.Dirs.load()),
      static_cast<long long>(prog.Bytes.load()), static_cast<long long>(prog.Skipped.load()),
      static_cast<long long>(r.root->Size), countNodes(*r.root), r.big.size(), s, cpuSeconds() - cpu0,
      peakKiB() / 1024.0);
  return 0;
}

int dirsize(const std::string& root) {
  auto t0 = Clock::now();
  int64_t n = nuvra::DirSize(root);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("dirsize: bytes=%lld wall=%.3fs peak=%.1fMB\n", static_cast<long long>(n), s, peakKiB() / 1024.0);
  return 0;
}

// One HTTP/1.1 exchange on a new loopback connection; the reply's status code and body
// (Content-Length framed), or code 0 when the exchange failed.
int httpCall(int port, const std::string& token, const std::string& method, const std::string& target,
             const std::string& body, std::string* replyBody) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return 0;
  }
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                    "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n";
  if (!body.empty()) {
    req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "\r\n" + body;
  for (size_t off = 0; off < req.size();) {
    ssize_t n = send(fd, req.data() + off, req.size() - off, MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return 0;
    }
    off += static_cast<size_t>(n);
  }
  std::string buf;
  char chunk[65536];
  size_t need = std::string::npos;
  for (;;) {
    size_t he = buf.find("\r\n\r\n");
    if (he != std::string::npos && need == std::string::npos) {
      std::string head = buf.substr(0, he);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t cl = head.find("content-length:");
      need = he + 4 + (cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 15, nullptr, 10));
    }
    if (need != std::string::npos && buf.size() >= need) break;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (need == std::string::npos || buf.size() < need || buf.size() < 12) return 0;
  size_t he = buf.find("\r\n\r\n");
  *replyBody = buf.substr(he + 4, need - he - 4);
  return std::atoi(buf.c_str() + 9);
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
long procKiB(pid_t pid, const char* field) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') v = std::atol(line + n + 1);
  }
  std::fclose(f);
  return v;
}

// CPU seconds (user + system) of pid and of its children it reaped; -1 when unreadable.
double procCpu(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');  // the name may hold spaces and parentheses
  if (!p) return -1;
  // Fields after the name, from field 3 on: utime, stime, cutime, cstime are 14 to 17.
  long v[20] = {};
  int field = 3;
  for (p += 2; *p && field <= 17; ++field) {
    v[field - 3] = std::atol(p);
    p = std::strchr(p, ' ');
    if (!p) break;
    ++p;
  }
  return static_cast<double>(v[11] + v[12] + v[13] + v[14]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int api(const std::string& nuvra, const std::string& root, int pollMs) {
  char tmpl[] = "/tmp/nuvra-api-bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string tmp = tmpl;
  const std::string home = tmp + "/home";
  mkdir(home.c_str(), 0700);
  int out[2];
  if (pipe(out) != 0) return 1;
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 2);
    close(out[0]);
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(v);
    execl(nuvra.c_str(), nuvra.c_str(), "-dev-server", "-no-open", "-port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  auto stop = [&](int code) {
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    close(out[0]);
    std::string rm = "rm -rf '" + tmp + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "nuvra_bench: could not remove %s\n", tmp.c_str());
    return code;
  };
  // The banner names the address with its token: http://localhost:PORT/?token=HEX
  std::string banner;
  int port = 0;
  std::string token;
  char chunk[4096];
  while (port == 0) {
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) {
      std::fprintf(stderr, "nuvra_bench: %s gave no address\n", nuvra.c_str());
      return stop(1);
    }
    banner.append(chunk, static_cast<size_t>(n));
    size_t at = banner.find("http://localhost:");
    size_t tk = banner.find("token=", at == std::string::npos ? 0 : at);
    if (at == std::string::npos || tk == std::string::npos) continue;
    size_t end = banner.find_first_not_of("0123456789abcdef", tk + 6);
    if (end == std::string::npos) continue;
    port = std::atoi(banner.c_str() + at + 17);
    token = banner.substr(tk + 6, end - tk - 6);
  }
  long rss0 = procKiB(pid, "VmRSS");
  double cpu0 = procCpu(pid);
  std::string body;
  nlohmann::json req = {{"root", root}};
  auto t0 = Clock::now();
  if (httpCall(port, token, "POST", "/api/scan", req.dump(), &body) != 200) {
    std::fprintf(stderr, "nuvra_bench: POST /api/scan failed: %s\n", body.c_str());
    return stop(1);
  }
  nlohmann::json st;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    if (httpCall(port, token, "GET", "/api/status", "", &body) != 200) {
      std::fprintf(stderr, "nuvra_bench: GET /api/status failed\n");
      return stop(1);
    }
    st = nlohmann::json::parse(body, nullptr, false);
    if (!st.is_object()) return stop(1);
    std::string s = st.value("status", "");
    if (s == "done") break;
    if (s != "scanning") {
      std::fprintf(stderr, "nuvra_bench: scan ended with status %s\n", s.c_str());
      return stop(1);
    }
  }
  double seen = std::chrono::duration<double>(Clock::now() - t0).count();
  long hwm = procKiB(pid, "VmHWM");
  double cpu = procCpu(pid) - cpu0;
  if (httpCall(port, token, "GET", "/api/tree", "", &body) != 200) {
    std::fprintf(stderr, "nuvra_bench: GET /api/tree failed\n");
    return stop(1);
  }
  double elapsed = st.value("elapsed", int64_t{0}) / 1000.0;
  int64_t entries = st.value("files", int64_t{0}) + st.value("dirs", int64_t{0});
  double growth = entries > 0 ? static_cast<double>(hwm - rss0) * 1024.0 / static_cast<double>(entries) : 0.0;
  std::printf(
      "api: files=%lld folders=%lld bytes=%lld tree=%zuB timed=%.3f seen=%.3fs cpu=%.3fs rss0=%.1fMB peak=%.1fMB "
      "growth=%.1f\n",
      static_cast<long long>(st.value("files", int64_t{0})), static_cast<long long>(st.value("dirs", int64_t{0})),
      static_cast<long long>(st.value("bytes", int64_t{0})), body.size(), elapsed, seen, cpu, rss0 / 1024.0,
      hwm / 1024.0, growth);
  return stop(0);
}

struct Cmd {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> wall;
  std::vector<long> rss;       // KiB
  std::vector<double> growth;  // bytes per entry, from commands that report it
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

// A number following key (e.g. "timed=") in text; -1 when the key is absent.
double figure(const std::string& text, const char* key) {
  size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + std::strlen(key));
}

// Runs argv reading its output; wall seconds (or the "timed=" figure it printed), the child's
// peak memory (that of its reaped children included) and its "growth=" figure, -1 if none.
bool runOnce(const std::vector<std::string>& argv, double* wall, long* rssKiB, double* growth) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(out[1], 1);
    dup2(null, 2);
    close(out[0]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
    if (text.size() < (1 << 16)) text.append(chunk, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  *wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double timed = figure(text, "timed=");
  if (timed >= 0) *wall = timed;
  *growth = figure(text, "growth=");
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
    cmds.push_back(Cmd{a.substr(0, eq), split(a.substr(eq + 1)), {}, {}, {}, 0});
  }
  if (cmds.empty() || runs < 1) return 2;
  for (Cmd& c : cmds) {  // one warm-up run each, not counted
    double w, g;
    long m;
    if (!runOnce(c.argv, &w, &m, &g)) ++c.failures;
  }
  for (int r = 0; r < runs; ++r) {
    for (Cmd& c : cmds) {
      double w, g;
      long m;
      if (!runOnce(c.argv, &w, &m, &g)) ++c.failures;
      c.wall.push_back(w);
      c.rss.push_back(m);
      if (g >= 0) c.growth.push_back(g);
    }
  }
  double base = median(cmds[0].wall);
  double floorMed = 0;
  for (const Cmd& c : cmds) {
    if (c.name == "floor") floorMed = median(c.wall);
  }
  std::printf("%-10s %9s %9s %9s %9s %9s %9s %9s\n", "program", "median s", "min s", "max s", "peak MB",
              ("/ " + cmds[0].name).c_str(), floorMed > 0 ? "/ floor" : "", "B/entry");
  for (const Cmd& c : cmds) {
    double m = median(c.wall);
    long peak = *std::max_element(c.rss.begin(), c.rss.end());
    char vsFloor[32] = "";
    if (floorMed > 0) std::snprintf(vsFloor, sizeof vsFloor, "%.2fx", m / floorMed);
    char grown[32] = "";
    if (!c.growth.empty()) std::snprintf(grown, sizeof grown, "%.1f", median(c.growth));
    std::printf("%-10s %9.3f %9.3f %9.3f %9.1f %8.2fx %9s %9s%s\n", c.name.c_str(), m,
                *std::min_element(c.wall.begin(), c.wall.end()), *std::max_element(c.wall.begin(), c.wall.end()),
                peak / 1024.0, base > 0 ? m / base : 0.0, vsFloor, grown,
                c.failures ? ("  (" + std::to_string(c.failures) + " failed runs)").c_str() : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) return scan(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
  if (argc >= 3 && std::strcmp(argv[1], "dirsize") == 0) return dirsize(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "compare") == 0) return compare(argc - 2, argv + 2);
  if (argc >= 4 && std::strcmp(argv[1], "api") == 0) return api(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 700);
  std::fprintf(stderr,
               "usage: nuvra_bench scan ROOT [TOKENS] | dirsize ROOT | api NUVRA ROOT [POLL_MS] | compare [--runs N] "
               "NAME=COMMAND...\n");
  return 2;
}
