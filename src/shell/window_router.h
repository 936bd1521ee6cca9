// The window shell's asset router: decides, for each request of the page, between an
// embedded file and the fallback handler.
//
//  - A GET whose path, cleaned and without its leading slash, names an embedded file is
//    answered with that file and its content type; "/" names "index.html".
//  - Every other GET (no such file, a folder, anything under /api/) and every request
//    with another method goes to the fallback handler unchanged. Should the handler throw,
//    the reply is a 500 with the JSON error "internal error" in place of whatever it wrote.
//
// Portable: every shell implementation routes through here.
// Thread-safety: pure functions; RouteRequest may run on many threads at once when the
// lookup and the handler allow it (WindowOptions requires both).
#ifndef NUVRA_SHELL_WINDOW_ROUTER_H_
#define NUVRA_SHELL_WINDOW_ROUTER_H_

#include <string>
#include <string_view>

#include "base/percent.h"  // PercentDecode, which the shells apply to request paths
#include "shell/window.h"

namespace nuvra {

void RouteRequest(const AssetLookup& assets, const WindowHandler& fallback, const WindowRequest& req,
                  WindowReply& reply);

// The lexically shortest equivalent of a rooted path: repeated slashes collapse, "." and
// ".." are resolved (never above the root), a trailing slash is dropped. "" becomes "/".
std::string CleanRootedPath(std::string_view path);

// The Content-Type of an embedded file, from its extension.
std::string_view ContentTypeFor(std::string_view path);

}  // namespace nuvra

#endif  // NUVRA_SHELL_WINDOW_ROUTER_H_
