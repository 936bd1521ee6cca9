#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>

#include "base/percent.h"

namespace nuvra {

namespace {

using Clock = std::chrono::steady_clock;

// How long a request's body or a reply may go without progress before the connection is
// dropped.
constexpr auto kStallTimeout = std::chrono::seconds(10);
// The most connections held at once; past it the longest-waiting one that is not being
// served is closed to make room.
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kReadChunk = 16 << 10;

// Never SO_REUSEPORT, which would let a second instance bind the same port beside the
// first instead of finding it busy.
void socketOptions(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

std::string failure(std::string_view what, int err) { return std::string(what) + ": " + lowerFirst(ErrnoText(err)); }

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

bool equalsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Whether list (a comma-separated header value) names token.
bool listHas(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (equalsFold(item, token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

const char* reason(int code) {
  switch (code) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Internal Server Error";
  }
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The bytes of reply w to a request of method, in one piece. Header fields that hold a line
// break are left out rather than let them split the head.
std::string serialize(const Reply& w, const std::string& method, bool keepAlive) {
  bool bodyless = w.status < 200 || w.status == 204 || w.status == 304;
  std::string out = "HTTP/1.1 " + std::to_string(w.status) + " " + reason(w.status) + "\r\n";
  bool hasType = false, hasLength = false;
  for (const auto& h : w.headers) {
    if (!isToken(h.name) || hasLineBreak(h.value)) continue;
    if (equalsFold(h.name, "Connection") || equalsFold(h.name, "Keep-Alive")) continue;
    hasType = hasType || equalsFold(h.name, "Content-Type");
    hasLength = hasLength || equalsFold(h.name, "Content-Length");
    out += h.name + ": " + h.value + "\r\n";
  }
  if (!hasType && !w.body.empty()) out += "Content-Type: text/plain\r\n";
  if (!hasLength && !bodyless) out += "Content-Length: " + std::to_string(w.body.size()) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(kIdleTimeoutMs / 1000) + "\r\n"
                   : std::string("Connection: close\r\n");
  out += "\r\n";
  if (method != "HEAD" && !bodyless) out += w.body;
  return out;
}

// A reply of the transport's own (malformed or oversized requests), after which the
// connection closes.
std::string plainError(int code, const std::string& text) {
  Reply w;
  w.status = code;
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.body = text;
  return serialize(w, "GET", false);
}

// kDrain: the last reply is sent and our side shut; what the client still sends is read
// away until it closes, so that closing does not reset the connection under that reply.
enum class Phase { kHead, kBody, kBusy, kWrite, kDrain };

struct Conn {
  int fd = -1;
  uint64_t serial = 0;
  Phase phase = Phase::kHead;
  std::string in;             // received and not yet consumed
  size_t scanned = 0;         // how much of `in` is known to hold no end of head
  size_t fields = 0;          // header fields seen in `in`[0, scanned)
  Clock::time_point started;  // the current request's wait began (accept or last reply)
  Clock::time_point deadline;
  bool served = false;  // a request has been answered on this connection
  Request req;
  size_t bodyLeft = 0;
  bool keepAlive = true;
  std::string out;
  size_t outDone = 0;
  bool closeAfter = false;
  uint32_t events = 0;
};

struct Done {
  int fd;
  uint64_t serial;
  std::string bytes;
  bool keepAlive;
};

}  // namespace

struct HttpServer::Impl {
  Handler handler;
  int listenFd = -1;
  int epollFd = -1;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
  bool listening = true;  // whether the listener is watched (off while out of descriptors)

  std::unordered_map<int, Conn> conns;
  uint64_t nextSerial = 1;

  std::mutex mu;
  std::condition_variable cv;
  struct Job {
    int fd;
    uint64_t serial;
    Request req;
    bool keepAlive;
  };
  std::deque<Job> jobs;  // complete requests waiting for a worker
  std::vector<Done> done;
  bool workersQuit = false;
  std::vector<std::thread> workers;

  Impl() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Impl() {
    if (listenFd >= 0) close(listenFd);
    if (wakeFd >= 0) close(wakeFd);
  }

  void wake() {
    uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
  }

  // Sets the events watched on c; none takes it out of the set, since a hang-up would
  // otherwise be reported over and over while its request is being served.
  void watch(Conn& c, uint32_t events) {
    if (c.events == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c.fd;
    int op = events == 0 ? EPOLL_CTL_DEL : c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    epoll_ctl(epollFd, op, c.fd, events == 0 ? nullptr : &ev);
    c.events = events;
  }

  void closeConn(int fd) {
    if (auto it = conns.find(fd); it != conns.end() && it->second.events != 0)
      epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    conns.erase(fd);
    if (!listening) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = listenFd;
      epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
      listening = true;
    }
  }

  // Closes the connection that has waited longest for a request, if any is not being served.
  bool evictOne() {
    int oldest = -1;
    Clock::time_point when = Clock::time_point::max();
    for (auto& [fd, c] : conns) {
      if (c.phase == Phase::kHead && c.started < when) {
        when = c.started;
        oldest = fd;
      }
    }
    if (oldest < 0) return false;
    closeConn(oldest);
    return true;
  }

  void acceptAll() {
    for (;;) {
      int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          if (evictOne()) continue;
          // Nothing to give up: wait for a connection to close before accepting again.
          epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
          listening = false;
        }
        return;
      }
      if (conns.size() >= kMaxConnections && !evictOne()) {
        close(fd);
        continue;
      }
      int yes = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      Conn& c = conns[fd];
      c.fd = fd;
      c.serial = nextSerial++;
      c.started = Clock::now();
      c.deadline = c.started + std::chrono::milliseconds(kHeadTimeoutMs);
      c.events = EPOLLIN | EPOLLRDHUP;
      epoll_event ev{};
      ev.events = c.events;
      ev.data.fd = fd;
      epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
  }

  // Sends what is left of c.out; false when the connection is gone.
  bool flush(Conn& c) {
    while (c.outDone < c.out.size()) {
      ssize_t n = send(c.fd, c.out.data() + c.outDone, c.out.size() - c.outDone, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          c.phase = Phase::kWrite;
          c.deadline = Clock::now() + kStallTimeout;
          watch(c, EPOLLOUT);
          return true;
        }
        return false;
      }
      c.outDone += static_cast<size_t>(n);
      c.deadline = Clock::now() + kStallTimeout;
    }
    if (c.closeAfter) {
      shutdown(c.fd, SHUT_WR);
      c.phase = Phase::kDrain;
      c.deadline = Clock::now() + std::chrono::seconds(2);
      watch(c, EPOLLIN | EPOLLRDHUP);
      return true;
    }
    c.out.clear();
    c.outDone = 0;
    c.phase = Phase::kHead;
    c.served = true;
    c.started = Clock::now();
    c.deadline = c.started + std::chrono::milliseconds(c.in.empty() ? kIdleTimeoutMs : kHeadTimeoutMs);
    if (c.in.capacity() > 2 * kMaxHeadBytes) c.in.shrink_to_fit();
    watch(c, EPOLLIN | EPOLLRDHUP);
    return advance(c);  // a pipelined request may already be waiting
  }

  // Answers with bytes and closes once they are sent.
  bool refuse(Conn& c, std::string bytes) {
    c.out = std::move(bytes);
    c.outDone = 0;
    c.closeAfter = true;
    c.in.clear();
    return flush(c);
  }

  void dispatch(Conn& c) {
    c.phase = Phase::kBusy;
    watch(c, 0);
    {
      std::lock_guard<std::mutex> lock(mu);
      jobs.push_back({c.fd, c.serial, std::move(c.req), c.keepAlive});
    }
    c.req = Request();
    cv.notify_one();
  }

  // Parses the head in c.in[0, end). Returns "" or the error reply.
  std::string parseHead(Conn& c, size_t end) {
    std::string_view head(c.in.data(), end);
    std::vector<std::string_view> lines;
    while (!head.empty()) {
      size_t nl = head.find('\n');
      std::string_view line = head.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      if (nl == std::string_view::npos) break;
      head.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string bad = plainError(400, "Bad Request\n");
    if (lines.empty()) return bad;

    std::string_view rl = lines[0];
    size_t sp1 = rl.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : rl.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || rl.find(' ', sp2 + 1) != std::string_view::npos) return bad;
    std::string_view method = rl.substr(0, sp1);
    std::string_view target = rl.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = rl.substr(sp2 + 1);
    if (!isToken(method) || target.empty()) return bad;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
      return plainError(505, "HTTP Version Not Supported\n");
    }

    Request& r = c.req;
    r = Request();
    r.method = std::string(method);
    size_t q = target.find('?');
    r.path = PercentDecode(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    bool haveLength = false;
    size_t length = 0;
    bool chunked = false;
    for (size_t i = 1; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      size_t colon = line.find(':');
      if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return bad;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      std::string_view name = line.substr(0, colon);
      if (equalsFold(name, "Content-Length")) {
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
          return bad;
        size_t n = std::stoull(std::string(value));
        if (haveLength && n != length) return bad;
        haveLength = true;
        length = n;
      } else if (equalsFold(name, "Transfer-Encoding")) {
        chunked = true;
      }
      r.headers.push_back({std::string(name), std::string(value)});
    }
    if (chunked) return plainError(501, "Not Implemented\n");

    std::string conn = r.header("Connection");
    c.keepAlive = version == "HTTP/1.1" ? !listHas(conn, "close") : listHas(conn, "keep-alive");
    c.bodyLeft = haveLength ? length : 0;
    c.in.erase(0, end);
    c.scanned = 0;
    c.fields = 0;
    if (c.bodyLeft > 0 && equalsFold(r.header("Expect"), "100-continue")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)!send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
    }
    return "";
  }

  // Moves c as far as its buffered bytes allow; false when the connection is to be closed.
  bool advance(Conn& c) {
    if (c.phase == Phase::kHead) {
      if (c.in.empty()) return true;
      // Look for the blank line that ends the head, counting fields on the way.
      size_t end = std::string::npos;
      size_t pos = c.scanned;
      for (;;) {
        size_t nl = c.in.find('\n', pos);
        if (nl == std::string::npos) break;
        size_t lineStart = pos;
        std::string_view line(c.in.data() + lineStart, nl - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;
        c.scanned = pos;
        if (line.empty()) {
          if (c.fields == 0 && lineStart == 0) {  // blank lines before a request are ignored
            c.in.erase(0, pos);
            pos = 0;
            c.scanned = 0;
            continue;
          }
          end = pos;
          break;
        }
        if (++c.fields > kMaxHeaderFields + 1) break;  // the request line and the fields
      }
      if (c.fields > kMaxHeaderFields + 1 || (end == std::string::npos ? c.in.size() : end) > kMaxHeadBytes) {
        return refuse(c, plainError(431, "Request Header Fields Too Large\n"));
      }
      if (end == std::string::npos) return true;
      std::string err = parseHead(c, end);
      if (!err.empty()) return refuse(c, std::move(err));
      c.phase = Phase::kBody;
      c.deadline = Clock::now() + kStallTimeout;
    }
    if (c.phase == Phase::kBody) {
      size_t take = std::min(c.bodyLeft, c.in.size());
      size_t keep = std::min(take, kMaxBodyKeep - std::min(kMaxBodyKeep, c.req.body.size()));
      c.req.body.append(c.in, 0, keep);
      c.in.erase(0, take);
      c.bodyLeft -= take;
      if (c.bodyLeft > 0) return true;
      dispatch(c);
    }
    return true;
  }

  // Reads what c's socket holds; false when the connection is to be closed.
  bool readable(Conn& c) {
    char buf[kReadChunk];
    if (c.phase == Phase::kDrain) {
      for (int round = 0; round < 64; ++round) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
      }
      return true;
    }
    if (c.phase != Phase::kHead && c.phase != Phase::kBody) return true;
    for (int round = 0; round < 8; ++round) {
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      if (n == 0) return false;
      if (c.phase == Phase::kBody && c.in.empty() && c.req.body.size() >= kMaxBodyKeep) {
        // Past the kept part of a body: count the bytes without keeping them.
        size_t drop = std::min(c.bodyLeft, static_cast<size_t>(n));
        c.bodyLeft -= drop;
        c.in.append(buf + drop, static_cast<size_t>(n) - drop);
        c.deadline = Clock::now() + kStallTimeout;
        if (c.bodyLeft == 0) {
          dispatch(c);
          return true;
        }
        continue;
      }
      // The head's time starts with its first byte, so that a request begun late in an
      // idle keep-alive wait is not cut short by it.
      if (c.phase == Phase::kBody) {
        c.deadline = Clock::now() + kStallTimeout;
      } else if (c.in.empty() && c.served) {
        c.deadline = Clock::now() + std::chrono::milliseconds(kHeadTimeoutMs);
      }
      c.in.append(buf, static_cast<size_t>(n));
      if (!advance(c)) return false;
      if (c.phase != Phase::kHead && c.phase != Phase::kBody) return true;
    }
    return true;
  }

  void finishDone() {
    std::vector<Done> ready;
    {
      std::lock_guard<std::mutex> lock(mu);
      ready.swap(done);
    }
    for (Done& d : ready) {
      auto it = conns.find(d.fd);
      if (it == conns.end() || it->second.serial != d.serial) continue;
      Conn& c = it->second;
      c.out = std::move(d.bytes);
      c.outDone = 0;
      c.closeAfter = !d.keepAlive;
      if (!flush(c)) closeConn(d.fd);
    }
  }

  void expire() {
    auto now = Clock::now();
    std::vector<int> late;
    for (auto& [fd, c] : conns) {
      if (c.phase != Phase::kBusy && c.deadline < now) late.push_back(fd);
    }
    for (int fd : late) closeConn(fd);
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [this] { return workersQuit || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      Reply w;
      try {
        handler(job.req, w);
      } catch (const std::exception&) {
        w = Reply();
        w.status = 500;
      }
      std::string bytes = serialize(w, job.req.method, job.keepAlive);
      {
        std::lock_guard<std::mutex> lock(mu);
        done.push_back({job.fd, job.serial, std::move(bytes), job.keepAlive});
      }
      wake();
    }
  }

  Status loop();
};

Status HttpServer::Impl::loop() {
  epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0 || wakeFd < 0) return Status::Error(failure("serve: epoll", errno));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wakeFd;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
  ev.data.fd = listenFd;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
  for (int i = 0; i < kHttpWorkers; ++i) workers.emplace_back([this] { work(); });

  Status result;
  std::vector<epoll_event> events(256);
  auto nextSweep = Clock::now();
  while (!stopping) {
    int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 200);
    if (n < 0 && errno != EINTR) {
      result = Status::Error(failure("serve: epoll_wait", errno));
      break;
    }
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wakeFd) {
        uint64_t count;
        (void)!read(wakeFd, &count, sizeof count);
        finishDone();
        continue;
      }
      if (fd == listenFd) {
        acceptAll();
        continue;
      }
      auto it = conns.find(fd);
      if (it == conns.end()) continue;
      Conn& c = it->second;
      bool alive = true;
      if (c.phase == Phase::kWrite) {
        alive = (events[i].events & (EPOLLERR | EPOLLHUP)) == 0 && flush(c);
      } else if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        alive = readable(c);
      }
      if (!alive) closeConn(fd);
    }
    if (Clock::now() >= nextSweep) {
      expire();
      nextSweep = Clock::now() + std::chrono::milliseconds(100);
    }
  }

  {
    std::lock_guard<std::mutex> lock(mu);
    workersQuit = true;
  }
  cv.notify_all();
  for (auto& t : workers) t.join();
  workers.clear();
  for (auto& [fd, c] : conns) close(fd);
  conns.clear();
  close(epollFd);
  epollFd = -1;
  return result;
}

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

HttpServer::~HttpServer() { Stop(); }

Status HttpServer::Listen(int64_t port) {
  if (port < 0 || port > 65535) {
    return Status::Error("listen tcp: address " + std::to_string(port) + ": invalid port");
  }
  std::string prefix = "listen tcp 127.0.0.1:" + std::to_string(port) + ": ";
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::Error(prefix + failure("socket", errno));
  socketOptions(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    close(fd);
    return Status::Error(prefix + failure("bind", err));
  }
  // The full queue: a burst of new connections (a page load, a script's parallel requests)
  // must not overflow it while the event thread is busy, or each dropped connection costs
  // its client a SYN retry of a second or more.
  if (listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    close(fd);
    return Status::Error(prefix + failure("listen", err));
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (impl_->listenFd >= 0) close(impl_->listenFd);
  impl_->listenFd = fd;
  port_ = ntohs(addr.sin_port);
  return Status::Ok();
}

Status HttpServer::Serve() {
  if (impl_->listenFd < 0 || impl_->epollFd >= 0) return Status::Error("serve: not listening");
  Status st = impl_->loop();
  if (!st.ok()) return Status::Error("serve 127.0.0.1:" + std::to_string(port_) + ": " + st.message());
  return Status::Error("serve 127.0.0.1:" + std::to_string(port_) + ": server closed");
}

void HttpServer::Stop() {
  impl_->stopping = true;
  impl_->wake();
}

bool nuvraAt(int64_t port, const std::string& token) {
  if (port <= 0 || port > 65535) return false;
  httplib::Client cli("127.0.0.1", static_cast<int>(port));
  if (!token.empty()) cli.set_default_headers({{"Authorization", "Bearer " + token}});
  cli.set_connection_timeout(1, 0);
  cli.set_read_timeout(1, 0);
  cli.set_write_timeout(1, 0);
  auto res = cli.Get("/api/status");
  return res && !res->get_header_value("X-Nuvra").empty();
}

}  // namespace nuvra
