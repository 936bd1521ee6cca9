#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <httplib.h>

namespace nuvra {

namespace {

// Like the library's default options but without SO_REUSEPORT, which would let a second
// instance bind the same port beside the first instead of finding it busy.
void socketOptions(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// Why binding 127.0.0.1:port failed, found by trying it once more with a plain socket.
std::string bindFailure(int port) {
  std::string prefix = "listen tcp 127.0.0.1:" + std::to_string(port) + ": ";
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return prefix + "socket: " + lowerFirst(ErrnoText(errno));
  socketOptions(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string why = "bind: address unavailable";
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    why = "bind: " + lowerFirst(ErrnoText(errno));
  } else if (listen(fd, 1) != 0) {
    why = "listen: " + lowerFirst(ErrnoText(errno));
  }
  close(fd);
  return prefix + why;
}

// Whether the library would read a body for req, which it does only through a
// content-reader handler. A request that announces no body (neither a length nor chunks)
// has none: the library would otherwise wait for the client to close the connection.
bool readsBody(const httplib::Request& req) {
  const std::string& m = req.method;
  bool bodyMethod = m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "PRI";
  return bodyMethod && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"));
}

Request toRequest(const httplib::Request& req) {
  Request r;
  r.method = req.method;
  r.path = req.path;
  if (size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
  r.headers.reserve(req.headers.size());
  for (const auto& [name, value] : req.headers) r.headers.push_back({name, value});
  return r;
}

void fromReply(const Reply& w, httplib::Response& res) {
  res.status = w.status;
  for (const auto& h : w.headers) res.set_header(h.name.c_str(), h.value);
  res.body = w.body;
}

}  // namespace

struct HttpServer::Impl {
  Handler handler;
  httplib::Server svr;
  // The listening socket, seen as the library sets its options before binding.
  int listenFd = -1;

  // The library listens with a queue of five pending connections. A burst of new
  // connections (a page load, several requests at once) then overflows it while the
  // accept loop is descheduled, and each dropped connection costs its client a SYN
  // retry of one second or more. Listening again only lengthens the queue.
  void widenBacklog() {
    if (listenFd >= 0) (void)::listen(listenFd, SOMAXCONN);
  }

  void serve(Request& r, httplib::Response& res) {
    Reply w;
    handler(r, w);
    fromReply(w, res);
  }

  // Keeps the first kMaxBodyKeep bytes of the body and reads the rest away.
  void serveWithBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    Request r = toRequest(req);
    auto keep = [&r](const char* data, size_t n) {
      if (r.body.size() < kMaxBodyKeep) r.body.append(data, std::min(n, kMaxBodyKeep - r.body.size()));
      return true;
    };
    if (req.is_multipart_form_data()) {
      reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    } else {
      reader(keep);
    }
    serve(r, res);
  }
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  auto& svr = impl_->svr;
  svr.new_task_queue = [] { return new httplib::ThreadPool(kHttpWorkers); };
  // The library writes a reply's head and body in two sends. With Nagle's algorithm on,
  // the body then waits for the client's delayed acknowledgement of the head (~40 ms) on
  // every reused connection.
  svr.set_tcp_nodelay(true);
  Impl* impl = impl_.get();
  svr.set_socket_options([impl](int sock) {
    socketOptions(sock);
    impl->listenFd = sock;
  });
  // Requests without a body are answered before the library's own routing.
  svr.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    if (readsBody(req)) return httplib::Server::HandlerResponse::Unhandled;
    Request r = toRequest(req);
    impl->serve(r, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    impl->serveWithBody(req, res, reader);
  };
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  svr.Patch(".*", withBody);
  svr.Delete(".*", withBody);
}

HttpServer::~HttpServer() { Stop(); }

Status HttpServer::Listen(int64_t port) {
  if (port < 0 || port > 65535) {
    return Status::Error("listen tcp: address " + std::to_string(port) + ": invalid port");
  }
  if (port == 0) {
    int p = impl_->svr.bind_to_any_port("127.0.0.1");
    if (p <= 0) return Status::Error(bindFailure(0));
    impl_->widenBacklog();
    port_ = p;
    return Status::Ok();
  }
  if (!impl_->svr.bind_to_port("127.0.0.1", static_cast<int>(port))) {
    return Status::Error(bindFailure(static_cast<int>(port)));
  }
  impl_->widenBacklog();
  port_ = static_cast<int>(port);
  return Status::Ok();
}

Status HttpServer::Serve() {
  if (!impl_->svr.listen_after_bind()) return Status::Error("serve 127.0.0.1:" + std::to_string(port_) + ": listener failed");
  return Status::Error("serve 127.0.0.1:" + std::to_string(port_) + ": server closed");
}

void HttpServer::Stop() {
  if (impl_->svr.is_running()) impl_->svr.stop();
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
