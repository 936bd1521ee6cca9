/*
 * Sends requests built in memory through Mux and checks the status, body and Allow header that
 * come back. The handlers made by says set nothing but the body, so the body tells which route
 * ran, and the expected 200 is the status a new Reply starts with. One test covers plain routes,
 * the other what changes once a fallback is set.
 */
#include "server/mux.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

Handler says(std::string what) {
  return [what](const Request&, Reply& w) { w.body = what; };
}

Reply serve(const Mux& mux, std::string method, std::string path) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  Reply w;
  mux.Serve(r, w);
  return w;
}

TEST(Mux, MatchesMethodAndPathExactly) {
  Mux mux;
  mux.Handle("GET", "/api/config", says("get"));
  mux.Handle("PUT", "/api/config", says("put"));
  mux.Handle("POST", "/api/scan", says("scan"));

  // DELETE /api/config finds GET and PUT, gains HEAD because of GET, and gets "GET, HEAD, PUT".
  // The trailing slash in "/api/config/" makes it another path, hence 404.
  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string body;
    std::string allow;
  } cases[] = {
      {"GET", "/api/config", 200, "get", ""},
      {"HEAD", "/api/config", 200, "get", ""},
      {"PUT", "/api/config", 200, "put", ""},
      {"DELETE", "/api/config", 405, "Method Not Allowed\n", "GET, HEAD, PUT"},
      {"GET", "/api/scan", 405, "Method Not Allowed\n", "POST"},
      {"GET", "/api/config/", 404, "404 page not found\n", ""},
      {"POST", "/nowhere", 404, "404 page not found\n", ""},
  };
  for (const auto& c : cases) {
    Reply w = serve(mux, c.method, c.path);
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(w.body, c.body) << c.method << " " << c.path;
    EXPECT_EQ(w.header("Allow"), c.allow) << c.method << " " << c.path;
    if (c.status != 200) {
      EXPECT_EQ(w.header("Content-Type"), "text/plain; charset=utf-8");
    }
  }
}

TEST(Mux, FallbackTakesUnmatchedGetsAndMakesEveryPathKnownForGet) {
  Mux mux;
  mux.Handle("POST", "/api/scan", says("scan"));
  mux.Handle("GET", "/api/status", says("status"));
  mux.Fallback(says("file"));

  EXPECT_EQ(serve(mux, "GET", "/api/status").body, "status");
  EXPECT_EQ(serve(mux, "GET", "/assets/app.js").body, "file");
  EXPECT_EQ(serve(mux, "HEAD", "/").body, "file");
  // This path has a POST route only, yet the fallback is asked before a 405 is considered.
  EXPECT_EQ(serve(mux, "GET", "/api/scan").body, "file");
  Reply w = serve(mux, "POST", "/nowhere");
  EXPECT_EQ(w.status, 405);
  EXPECT_EQ(w.header("Allow"), "GET, HEAD");
  w = serve(mux, "PUT", "/api/scan");
  EXPECT_EQ(w.header("Allow"), "GET, HEAD, POST");
}

}  // namespace
}  // namespace nuvra
