#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
    for (int i = 0; i < 500; ++i) {
      if (httplib::Client("127.0.0.1", port()).Get("/")) break;
      std::this_thread::sleep_for(10ms);
    }
  }
  ~Running() {
    server_.Stop();
    thread_.join();
  }
  int port() const { return server_.port(); }

 private:
  HttpServer server_;
  std::thread thread_;
};

TEST(HttpServer, LongHandlersDoNotStarveOthers) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  Running srv([&](const Request& r, Reply& w) {
    if (r.path == "/block") {
      ++blocked;
      std::unique_lock<std::mutex> lock(mu);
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

TEST(HttpServer, ListenErrors) {
  Running first([](const Request&, Reply&) {});
  HttpServer second([](const Request&, Reply&) {});
  Status s = second.Listen(first.port());
  EXPECT_EQ(s.message(), "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: address already in use");
  EXPECT_EQ(second.Listen(65536).message(), "listen tcp: address 65536: invalid port");
  EXPECT_EQ(second.Listen(-1).message(), "listen tcp: address -1: invalid port");
}

TEST(NuvraAt, AnswersOnlyForTheHeader) {
  Running nuvra([](const Request&, Reply& w) { w.setHeader("X-Nuvra", "1"); });
  Running other([](const Request&, Reply& w) { w.body = "{}"; });
  EXPECT_TRUE(nuvraAt(nuvra.port()));
  EXPECT_FALSE(nuvraAt(other.port()));

  // A listener that never answers: false after the one-second limit.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(nuvraAt(ntohs(a.sin_port)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  close(fd);
}

}  // namespace
}  // namespace nuvra
