// The request and reply of the service's handlers, apart from any transport.
//
// One handler (`Handler`) serves both run modes: the dev-mode HTTP server turns each
// connection's request into a `Request`, and the window shell does the same for the web
// view's requests. The handler fills a `Reply`; the transport then sends its status,
// headers and body. A handler blocks for as long as its work takes, so a transport calls
// it from a worker thread, never from a UI or event-loop thread.
//
// Bodies: a transport keeps at most kMaxBodyKeep bytes of a request body (the rest is read
// and dropped), which is enough for `readBody` to tell that the body was over its limit.
//
// Thread-safety: plain values. Handlers are called from many threads at once.
#ifndef NUVRA_SERVER_HTTP_H_
#define NUVRA_SERVER_HTTP_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// The most bytes of a request body that readBody decodes.
inline constexpr std::size_t kMaxBody = 1 << 20;
// The most bytes of a request body that a transport needs to keep.
inline constexpr std::size_t kMaxBodyKeep = kMaxBody + 1;

struct HeaderField {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;                // "GET", "POST", ...
  std::string path;                  // decoded path without query, e.g. "/api/status"
  std::vector<HeaderField> headers;  // as received; names compare without regard to case
  std::string body;                  // at most kMaxBodyKeep bytes
  std::string query;                 // the text after "?", not decoded; "" without one

  // The first value of the named header, or "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // The first value of the named query parameter, percent-decoded ("+" reads as a space),
  // or none when the query does not name it.
  std::optional<std::string> param(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<HeaderField> headers;
  std::string body;

  // Replaces every header of that name with one of the given value.
  void setHeader(std::string_view name, std::string value);
  // The first value of the named header, or "".
  std::string header(std::string_view name) const;
};

using Handler = std::function<void(const Request&, Reply&)>;

}  // namespace nuvra

#endif  // NUVRA_SERVER_HTTP_H_
