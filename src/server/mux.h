// Mux: the request multiplexer. It matches method and path exactly.
//
//  - A registered (method, path) pair runs its handler. A route for GET also answers HEAD.
//  - A path that is registered only for other methods gets 405 "Method Not Allowed" with an
//    Allow header listing those methods (sorted, comma-separated).
//  - With a GET fallback set (the dev-mode file server), every other GET or HEAD goes to it,
//    and every path counts as known for GET and HEAD; without one, an unknown path gets
//    404 "404 page not found".
// The 404 and 405 replies are plain text, the multiplexer's own.
//
// Thread-safety: register everything before serving; Serve may then run on many threads.
#ifndef NUVRA_SERVER_MUX_H_
#define NUVRA_SERVER_MUX_H_

#include <map>
#include <string>
#include <utility>

#include "server/http.h"

namespace nuvra {

class Mux {
 public:
  // Registers handler for method and path, replacing an earlier one.
  void Handle(std::string method, std::string path, Handler handler);
  // Every GET and HEAD that no route takes goes to handler.
  void Fallback(Handler handler) { fallback_ = std::move(handler); }

  void Serve(const Request& r, Reply& w) const;

 private:
  std::map<std::pair<std::string, std::string>, Handler> routes_;  // (path, method) -> handler
  Handler fallback_;
};

// The multiplexer's plain-text replies.
void writeNotFound(Reply& w);
void writeMethodNotAllowed(Reply& w, const std::string& allow);

}  // namespace nuvra

#endif  // NUVRA_SERVER_MUX_H_
