/*
 * Tests the transport over real loopback sockets, checking both what a handler receives and which
 * bytes come back. Running serves the test's own handler on a free port until it leaves scope.
 * Requests then come from httplib where an ordinary client will do, or from Raw where the exact
 * bytes or the moment of closing matter. Handlers run on the server's threads, so state they share
 * with a test body is atomic or under a mutex. The start-up probe in Running reaches the handler
 * too, so tests that record calls must reset their records before the first real request.
 */
#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace nuvra {
namespace {

using namespace std::chrono_literals;

// Serves handler on a free loopback port for the life of the object.
class Running {
 public:
  explicit Running(Handler h) : server_(std::move(h)) {
    EXPECT_TRUE(server_.Listen(0).ok());
    thread_ = std::thread([this] { (void)server_.Serve(); });
    // Any reply, whatever its status, ends the wait, so the tests start with a server known to
    // answer. The sleeps add up to at most 5 seconds (500 times 10 ms).
    for (int i = 0; i < 500; ++i) {
      if (httplib::Client("127.0.0.1", port()).Get("/")) break;
      std::this_thread::sleep_for(10ms);
    }
  }
  ~Running() {
    // Stop must come before join: Serve returns only on Stop or a listener failure, so joining
    // first would hang.
    server_.Stop();
    thread_.join();
  }
  int port() const { return server_.port(); }

 private:
  // Declared before thread_ and so destroyed after it; the thread uses server_ until it is joined.
  HttpServer server_;
  std::thread thread_;
};

// One client connection spoken to byte by byte. Every wait is bounded by 30 seconds.
class Raw {
 public:
  explicit Raw(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }

  bool Send(std::string_view s) {
    while (!s.empty()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the server into a false result instead of a SIGPIPE that would kill the test
      // process.
      ssize_t n = send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Everything the server sends until it closes the connection.
  std::string ReadToClose() {
    std::string all;
    char buf[4096];
    // A timeout ends the loop just as a close does, and returns what came so far. The 30 seconds
    // apply to each wait, not to the whole read.
    while (poll1()) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      all.append(buf, static_cast<size_t>(n));
    }
    return all;
  }

 private:
  bool poll1() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 30'000) == 1;
  }
  int fd_;
  bool connected_ = false;
};

TEST(HttpServer, LongHandlersDoNotStarveOthers) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Atomic because the test body polls it without holding mu.
  std::atomic<int> blocked{0};
  Running srv([&](const Request& r, Reply& w) {
    if (r.path == "/block") {
      ++blocked;
      std::unique_lock<std::mutex> lock(mu);
      // The predicate is checked under mu before waiting, so a request that gets here after the
      // release passes straight through instead of missing the notification.
      cv.wait(lock, [&] { return release; });
    }
    w.body = "ok";
  });

  // More long requests than a browser keeps connections, each on its own connection.
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", srv.port());
      c.set_read_timeout(30, 0);
      (void)c.Post("/block", "{}", "application/json");
    });
  }
  // Waits up to 10 seconds until all 16 requests are inside the handler; only then does the next
  // request show that blocked handlers leave a worker free.
  for (int i = 0; i < 1000 && blocked < 16; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(blocked, 16);
  httplib::Client c("127.0.0.1", srv.port());
  c.set_read_timeout(5, 0);
  auto res = c.Get("/api/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "ok");
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& t : clients) t.join();
}

TEST(HttpServer, HandsOverRequestsWithBoundedBodies) {
  std::mutex mu;
  std::vector<Request> seen;
  Running srv([&](const Request& r, Reply& w) {
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(r);
    w.status = 201;
    w.setHeader("X-Test", "yes");
    w.body = "reply";
  });
  {
    std::lock_guard<std::mutex> lock(mu);
    seen.clear();  // the start-up probe
  }
  httplib::Client c("127.0.0.1", srv.port());
  // 3 MiB, meant to exceed kMaxBodyKeep: the handler must see exactly the kept part, while the
  // client still gets a normal reply.
  auto big = c.Put("/api/config?x=1", std::string(3 << 20, 'a'), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 201);
  EXPECT_EQ(big->get_header_value("X-Test"), "yes");
  EXPECT_EQ(big->body, "reply");
  auto empty = c.Post("/api/quit");  // no body at all
  ASSERT_TRUE(empty);
  auto head = c.Head("/x");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->body, "");

  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].path, "/api/config");
  EXPECT_EQ(seen[0].body.size(), kMaxBodyKeep);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[2].method, "HEAD");
}

// The reply bytes are the handler's status, headers and body, plus the length and the
// connection's fate; requests on one connection are answered in order.
TEST(HttpServer, AnswersPipelinedRequestsInOrderOnOneConnection) {
  // Echoes each parsed part, so the reply shows the decoding: the path /%41b%2 becomes /Ab%2, with
  // the incomplete escape left alone, while the query x=%41 stays raw. An empty query or body
  // leaves just its separating space.
  Running srv([](const Request& r, Reply& w) {
    if (r.method == "FOO") w.setHeader("Content-Type", "application/json");
    w.body = r.method + " " + r.path + " " + r.query + " " + r.body;
  });
  Raw c(srv.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(
      c.Send("GET /%41b%2?x=%41 HTTP/1.1\r\nHost: x\r\n\r\n"
             "HEAD /h HTTP/1.1\r\n\r\n"
             "POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz"
             "POST /n HTTP/1.1\r\n\r\n"
             "FOO /f HTTP/1.1\r\nConnection: close\r\n\r\n"
             "GET /never HTTP/1.1\r\n\r\n"));
  // Builds the full expected reply. For HEAD the length still counts the body that is left out:
  // "HEAD /h  " gives Content-Length 9 and no body bytes.
  auto reply = [](std::string type, std::string body, bool close, bool head = false) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           (close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\nKeep-Alive: timeout=5\r\n\r\n") +
           (head ? "" : body);
  };
  // There is no reply for /never: the request before it asked for Connection: close, which ends
  // the connection even though more input was already sent.
  EXPECT_EQ(c.ReadToClose(), reply("text/plain", "GET /Ab%2 x=%41 ", false) +
                                 reply("text/plain", "HEAD /h  ", false, /*head=*/true) +
                                 reply("text/plain", "POST /p  xyz", false) + reply("text/plain", "POST /n  ", false) +
                                 reply("application/json", "FOO /f  ", true));
}

// Requests the transport refuses itself never reach the handler, and close the connection.
TEST(HttpServer, RefusesOversizedAndMalformedHeads) {
  std::atomic<int> served{0};
  Running srv([&](const Request&, Reply& w) {
    ++served;
    w.body = "ok";
  });
  served = 0;  // the start-up probe
  std::string fields;
  // Exactly the permitted number of fields, X-F0 to X-F99.
  for (size_t i = 0; i < kMaxHeaderFields; ++i) fields += "X-F" + std::to_string(i) + ": v\r\n";
  // The first case swaps X-F0 for Connection: close, staying at 100 fields, and must pass; the
  // second adds X-More as the 101st and must get 431. Together they pin the limit from both sides.
  struct Case {
    std::string request;
    std::string statusLine;
  } cases[] = {
      {"GET / HTTP/1.1\r\nConnection: close\r\n" + fields.substr(fields.find('\n') + 1) + "\r\n", "HTTP/1.1 200 OK"},
      {"GET / HTTP/1.1\r\n" + fields + "X-More: v\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(kMaxHeadBytes, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      // Refused before the end of the head arrives: a flood is never buffered whole.
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(kMaxHeadBytes, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\n Folded: v\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"G(T / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
  };
  int expectServed = 0;
  for (const auto& k : cases) {
    Raw c(srv.port());
    ASSERT_TRUE(c.connected());
    // The result is ignored because the server may refuse and close while a large head is still
    // being sent; the status line read next decides the case.
    c.Send(k.request);
    std::string reply = c.ReadToClose();
    EXPECT_EQ(reply.substr(0, reply.find('\r')), k.statusLine) << k.request.substr(0, 40);
    if (k.statusLine == "HTTP/1.1 200 OK") ++expectServed;
  }
  EXPECT_EQ(served, expectServed);
}

// Connections that send nothing, or a head too slowly, cost no worker: others are served
// while they are held, and the server closes them once their time is up.
TEST(HttpServer, IdleAndSlowConnectionsDoNotStarveOthers) {
  Running srv([](const Request&, Reply& w) { w.body = "ok"; });
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 300; ++i) held.push_back(std::make_unique<Raw>(srv.port()));
  // With the 300 silent connections this holds 428 open, against 64 workers. The unfinished X-Slow
  // field keeps each of these heads incomplete.
  for (int i = 0; i < 2 * kHttpWorkers; ++i) {
    held.push_back(std::make_unique<Raw>(srv.port()));
    held.back()->Send("GET / HTTP/1.1\r\nX-Slow: ");
  }
  // A complete HTTP/1.1 request without Connection: close, so the connection stays open after its
  // reply until the idle limit ends it.
  Raw kept(srv.port());
  kept.Send("GET / HTTP/1.1\r\n\r\n");

  httplib::Client c("127.0.0.1", srv.port());
  c.set_read_timeout(10, 0);
  auto res = c.Get("/api/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "ok");

  // The idle keep-alive connection gets its reply, then is closed; so is the slow head.
  EXPECT_NE(kept.ReadToClose().find("\r\n\r\nok"), std::string::npos);
  // An unfinished head gets no reply at all, not even an error status, before the close.
  EXPECT_EQ(held.back()->ReadToClose(), "");
}

TEST(HttpServer, ListenErrors) {
  Running first([](const Request&, Reply&) {});
  HttpServer second([](const Request&, Reply&) {});
  Status s = second.Listen(first.port());
  EXPECT_EQ(s.message(), "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: address already in use");
  // 65536 is one past the largest port. Cut to 16 bits it would become 0, which picks a free port,
  // so the range must be checked on the full value.
  EXPECT_EQ(second.Listen(65536).message(), "listen tcp: address 65536: invalid port");
  EXPECT_EQ(second.Listen(-1).message(), "listen tcp: address -1: invalid port");
}

TEST(NuvraAt, AnswersOnlyForTheHeader) {
  Running nuvra([](const Request&, Reply& w) { w.setHeader("X-Nuvra", "1"); });
  Running other([](const Request&, Reply& w) { w.body = "{}"; });
  EXPECT_TRUE(nuvraAt(nuvra.port()));
  EXPECT_FALSE(nuvraAt(other.port()));

  // A listener that never answers: false once the one-second limit runs out.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections into the backlog without any accept, so the probe connects
  // and sends but waits in vain for a reply.
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  // The port was left 0 for the kernel to choose; this reads the chosen one back into a.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  EXPECT_FALSE(nuvraAt(ntohs(a.sin_port)));
  close(fd);
}

}  // namespace
}  // namespace nuvra
