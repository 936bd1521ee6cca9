/*
 * Picks the handler for a request from a map ordered by path first and method second. Serve tries
 * the exact pair, then GET in place of HEAD, then the fallback. Only when all of these miss does
 * it collect the path's methods, whose presence decides between 404 and 405.
 */
#include "server/mux.h"

#include <set>

namespace nuvra {

void Mux::Handle(std::string method, std::string path, Handler handler) {
  routes_[{std::move(path), std::move(method)}] = std::move(handler);
}

void Mux::Serve(const Request& r, Reply& w) const {
  // A GET route answers HEAD as well.
  auto it = routes_.find({r.path, r.method});
  if (it == routes_.end() && r.method == "HEAD") it = routes_.find({r.path, "GET"});
  if (it != routes_.end()) {
    it->second(r, w);
    return;
  }
  bool isGet = r.method == "GET" || r.method == "HEAD";
  if (fallback_ && isGet) {
    fallback_(r, w);
    return;
  }

  std::set<std::string> allowed;
  // An empty method sorts before any other, so the walk starts at the path's first route and ends
  // at the next path.
  for (auto k = routes_.lower_bound({r.path, ""}); k != routes_.end() && k->first.first == r.path; ++k) {
    allowed.insert(k->first.second);
  }
  // This keeps the set from being empty, so POST to an unknown path gets 405, not 404.
  if (fallback_) allowed.insert("GET");
  if (allowed.empty()) {
    writeNotFound(w);
    return;
  }
  if (allowed.count("GET")) allowed.insert("HEAD");
  std::string allow;
  for (const auto& m : allowed) {
    if (!allow.empty()) allow += ", ";
    allow += m;
  }
  writeMethodNotAllowed(w, allow);
}

namespace {

void writePlain(Reply& w, int code, std::string text) {
  w.status = code;
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.body = std::move(text);
}

}  // namespace

void writeNotFound(Reply& w) { writePlain(w, 404, "404 page not found\n"); }

void writeMethodNotAllowed(Reply& w, const std::string& allow) {
  w.setHeader("Allow", allow);
  writePlain(w, 405, "Method Not Allowed\n");
}

}  // namespace nuvra
