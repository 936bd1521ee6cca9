// The two dev-mode guards that stand before the multiplexer. Window mode has neither.
//
//  - localHostOnly: the Host header, its port split off (when that fails the whole value is
//    kept) and lower-cased, must be "localhost", "127.0.0.1", "::1" or "[::1]"; otherwise
//    403 {"error": "NUVRA answers only on localhost"}. This keeps pages of other sites that
//    resolve their own name to 127.0.0.1 (DNS rebinding) away from the API.
//  - sameOriginOnly: a request with a non-empty Origin passes only when the Origin parses as
//    a URL whose host part (host and port as written) equals the Host header byte for byte;
//    otherwise 403 {"error": "cross-origin request refused"}. No Origin passes.
//
// Thread-safety: pure wrappers; the handlers they return may run on many threads.
#ifndef NUVRA_SERVER_GUARDS_H_
#define NUVRA_SERVER_GUARDS_H_

#include <optional>
#include <string>
#include <string_view>

#include "server/http.h"

namespace nuvra {

Handler localHostOnly(Handler next);
Handler sameOriginOnly(Handler next);

// The host of "host:port" or "[v6]:port", or nullopt when the text has no such form.
std::optional<std::string> splitHost(std::string_view hostport);

// The authority ("host:port" as written, without user information) of an absolute URL
// such as "http://localhost:1313", "" for a URL without one ("null", "about:blank"), or
// nullopt when the text does not parse as a URL.
std::optional<std::string> urlHost(std::string_view url);

}  // namespace nuvra

#endif  // NUVRA_SERVER_GUARDS_H_
