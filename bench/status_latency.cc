// Latency of GET /api/status on a running dev server, alone and under hostile connection
// loads, with plain sockets (no HTTP library between the measurement and the wire).
//
//   nuvra_status_bench PORT [TOKEN] [--pid PID] [--samples N]
//
// Cases, in this order, each reported as median / 95th percentile / slowest of N requests:
//   fresh        one new connection per request
//   keep-alive   N requests over one reused HTTP/1.1 connection
//   idle 1000    1000 connections opened and left silent, then status on a new connection
//   slow 100     100 connections sending one header byte every 2 s, then status
//   burst 500    500 connections at once, each sending one status request: how many were
//                answered and the slowest answer
//   headers      one connection sending 100 MB of header lines: what the server answered and
//                (with --pid) its resident memory before and after
// A request that gets no answer within 10 s counts as 10 s and is reported as a time-out;
// after three time-outs in a row the rest of a series is counted as timed out unasked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTimeoutMs = 10000;

int gPort = 0;
std::string gToken;

int connectTo() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(gPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string statusRequest() {
  std::string r = "GET /api/status HTTP/1.1\r\nHost: localhost:" + std::to_string(gPort) + "\r\n";
  if (!gToken.empty()) r += "Authorization: Bearer " + gToken + "\r\n";
  return r + "\r\n";
}

bool sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads one reply (headers and a Content-Length body) within the time-out. Returns its status
// code, or 0 on time-out or a closed connection.
int readReply(int fd, double timeoutMs) {
  std::string buf;
  auto end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(timeoutMs * 1000));
  size_t need = std::string::npos;
  char chunk[16384];
  for (;;) {
    size_t he = buf.find("\r\n\r\n");
    if (he != std::string::npos && need == std::string::npos) {
      std::string head = buf.substr(0, he);
      for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t cl = head.find("content-length:");
      size_t len = cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 15, nullptr, 10);
      need = he + 4 + len;
    }
    if (need != std::string::npos && buf.size() >= need) {
      return buf.size() > 12 ? std::atoi(buf.c_str() + 9) : 0;
    }
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return 0;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    buf.append(chunk, static_cast<size_t>(n));
  }
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One status request on a new connection; its time in ms (kTimeoutMs when unanswered).
double freshOnce() {
  auto t0 = Clock::now();
  int fd = connectTo();
  if (fd < 0) return kTimeoutMs;
  int code = sendAll(fd, statusRequest()) ? readReply(fd, kTimeoutMs) : 0;
  close(fd);
  return code == 200 ? msSince(t0) : kTimeoutMs;
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  size_t timeouts = static_cast<size_t>(std::count(ms.begin(), ms.end(), kTimeoutMs));
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  std::printf("%-12s n=%-4zu median %8.2f ms   p95 %8.2f ms   max %8.2f ms%s\n", name, ms.size(), at(0.5), at(0.95),
              ms.back(), timeouts ? ("   " + std::to_string(timeouts) + " time-outs").c_str() : "");
  std::fflush(stdout);
}

// Three time-outs in a row end the series early: the rest would time out too, and a starved
// server would otherwise hold the bench for n × 10 s.
std::vector<double> freshSeries(int n) {
  std::vector<double> out;
  int inARow = 0;
  for (int i = 0; i < n; ++i) {
    out.push_back(inARow >= 3 ? kTimeoutMs : freshOnce());
    inARow = out.back() == kTimeoutMs ? inARow + 1 : 0;
  }
  return out;
}

// Requests over a reused connection. A server may close a connection after some requests;
// then a new one is opened, and its first request (not a reuse) is not counted.
std::vector<double> keepAliveSeries(int n) {
  std::vector<double> out;
  int fd = -1;
  int fails = 0;
  while (static_cast<int>(out.size()) < n && fails < n) {
    if (fd < 0) {
      fd = connectTo();
      if (fd < 0 || !sendAll(fd, statusRequest()) || readReply(fd, kTimeoutMs) != 200) {
        if (fd >= 0) close(fd);
        fd = -1;
        ++fails;
        continue;
      }
    }
    auto t0 = Clock::now();
    if (sendAll(fd, statusRequest()) && readReply(fd, kTimeoutMs) == 200) {
      out.push_back(msSince(t0));
    } else {
      close(fd);
      fd = -1;
      ++fails;
    }
  }
  if (fd >= 0) close(fd);
  while (static_cast<int>(out.size()) < n) out.push_back(kTimeoutMs);
  return out;
}

std::vector<int> openMany(int n) {
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) {
    int fd = connectTo();
    if (fd >= 0) fds.push_back(fd);
  }
  return fds;
}

void closeAll(std::vector<int>& fds) {
  for (int fd : fds) close(fd);
  fds.clear();
}

void slowLoad(int conns, int samples) {
  std::vector<int> fds = openMany(conns);
  std::atomic<bool> stop{false};
  std::string req = statusRequest();
  std::thread drip([&] {
    size_t i = 0;
    while (!stop) {
      for (int fd : fds) (void)send(fd, &req[i % (req.size() - 4)], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      ++i;
      for (int k = 0; k < 20 && !stop; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));  // let every slow connection start
  std::vector<double> ms = freshSeries(samples);
  stop = true;
  drip.join();
  std::printf("(%zu slow connections held) ", fds.size());
  report("slow", ms);
  closeAll(fds);
}

void burst(int n) {
  std::vector<double> ms(static_cast<size_t>(n), kTimeoutMs);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (!go) std::this_thread::yield();
      ms[static_cast<size_t>(i)] = freshOnce();
    });
  }
  while (ready < n) std::this_thread::yield();
  go = true;
  for (auto& t : threads) t.join();
  size_t answered = static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double v) { return v < kTimeoutMs; }));
  std::printf("(%zu of %d answered) ", answered, n);
  report("burst", ms);
}

long rssKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void headerFlood(int pid) {
  long before = pid > 0 ? rssKiB(pid) : -1;
  int fd = connectTo();
  std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  std::string start = "GET /api/status HTTP/1.1\r\nHost: localhost:" + std::to_string(gPort) + "\r\n";
  size_t sent = 0;
  bool open = fd >= 0 && sendAll(fd, start);
  std::string block;
  for (int i = 0; i < 64; ++i) block += line;
  while (open && sent < (100u << 20)) {
    if (!sendAll(fd, block))
      open = false;
    else
      sent += block.size();
  }
  int code = fd >= 0 ? readReply(fd, 2000) : 0;
  if (fd >= 0) close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long after = pid > 0 ? rssKiB(pid) : -1;
  std::printf("headers      sent %.1f MB before the server %s; reply %d; server RSS %ld -> %ld KiB\n",
              static_cast<double>(sent) / (1 << 20), open ? "read them all" : "closed the connection", code, before,
              after);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: nuvra_status_bench PORT [TOKEN] [--pid PID] [--samples N]\n");
    return 2;
  }
  gPort = std::atoi(argv[1]);
  int pid = 0;
  int samples = 40;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pid" && i + 1 < argc)
      pid = std::atoi(argv[++i]);
    else if (a == "--samples" && i + 1 < argc)
      samples = std::atoi(argv[++i]);
    else
      gToken = a;
  }
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }

  report("fresh", freshSeries(samples));
  report("keep-alive", keepAliveSeries(samples));
  {
    std::vector<int> idle = openMany(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("(%zu idle connections held) ", idle.size());
    report("idle", freshSeries(samples));
    closeAll(idle);
  }
  slowLoad(100, samples);
  burst(500);
  headerFlood(pid);
  return 0;
}
