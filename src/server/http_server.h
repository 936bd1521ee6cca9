// The dev-mode HTTP transport: one loopback listener whose requests all go to one Handler,
// and the probe that finds a NUVRA service on a port.
//
// Every request, whatever its method and path, is handed to the handler (routing, 404 and
// 405 are the multiplexer's business). At most kMaxBodyKeep bytes of a request body are
// kept; the rest is read and dropped. A request without Content-Length has an empty body.
//
// One event thread owns every socket: it accepts, reads each request's head and body
// without blocking, and writes each reply in one piece. Only complete requests go to a
// fixed pool of kHttpWorkers threads, far more than a browser's connections, so neither a
// handler that blocks for a long time (emptying the Trash has no time limit) nor any number
// of idle or slow connections starves the status poll. A connection must deliver a
// request's head within kHeadTimeoutMs and is closed after kIdleTimeoutMs without a new
// request; a head of more than kMaxHeaderFields fields or kMaxHeadBytes bytes is answered
// 431 and the connection closed.
//
// Thread-safety: Listen, then Serve on one thread; Stop may be called from any thread.
#ifndef NUVRA_SERVER_HTTP_SERVER_H_
#define NUVRA_SERVER_HTTP_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/status.h"
#include "server/http.h"

namespace nuvra {

inline constexpr int kHttpWorkers = 64;
inline constexpr int kHeadTimeoutMs = 10'000;
inline constexpr int kIdleTimeoutMs = 5'000;
inline constexpr std::size_t kMaxHeaderFields = 100;
inline constexpr std::size_t kMaxHeadBytes = 64 << 10;

class HttpServer {
 public:
  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port). Errors read like
  // "listen tcp 127.0.0.1:1313: bind: address already in use" or
  // "listen tcp: address 70000: invalid port".
  Status Listen(int64_t port);
  // The port listened on. REQUIRES: Listen succeeded.
  int port() const { return port_; }
  // Serves until Stop or a failure of the listener; returns the failure.
  Status Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// One GET of http://127.0.0.1:<port>/api/status with a one-second time limit: true when the
// reply carries a non-empty "X-Nuvra" header. Status and body are not looked at. A token,
// when given, is sent as "Authorization: Bearer <token>".
bool nuvraAt(int64_t port, const std::string& token = "");

}  // namespace nuvra

#endif  // NUVRA_SERVER_HTTP_SERVER_H_
