/*
 * Runs the router against a small in-memory set of files and a fallback with a recognisable
 * answer, so each reply shows which side produced it. The route helper joins the two and can also
 * hand back the request the fallback saw. The last test checks path cleaning and percent decoding
 * on their own.
 */
#include "shell/window_router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace nuvra {
namespace {

// std::less<> lets find take a string_view without building a string. The map lives as long as the
// program, so views into its values stay valid.
const std::map<std::string, std::string, std::less<>> kFiles = {
    {"index.html", "<!doctype html><html>"},
    {"assets/app-1a2b.js", "console.log(1)"},
    {"assets/inter.woff2", "wOF2"},
};

std::optional<std::string_view> lookup(std::string_view rel) {
  auto it = kFiles.find(rel);
  if (it == kFiles.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Routes req; the fallback echoes what it got so the test sees it arrive unchanged.
WindowReply route(const WindowRequest& req, const WindowRequest** seen = nullptr) {
  // Static, because the pointer given out through seen must outlive this call. The next request
  // that reaches the fallback overwrites it.
  static WindowRequest last;
  WindowReply reply;
  RouteRequest(
      lookup,
      [&](const WindowRequest& r, WindowReply& out) {
        last = r;
        // An embedded file is answered with 200, so 299 can only have come from this fallback.
        out.status = 299;
        out.body = "service";
      },
      req, reply);
  if (seen) *seen = &last;
  return reply;
}

TEST(RouteRequest, GetOfAnEmbeddedFileIsAnsweredFromTheFile) {
  struct Case {
    std::string path;
    std::string file;
    std::string type;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"//index.html", "index.html", "text/html; charset=utf-8"},
      {"/assets/../index.html", "index.html", "text/html; charset=utf-8"},
      {"/../../index.html", "index.html", "text/html; charset=utf-8"},
      {"/assets/./app-1a2b.js", "assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/inter.woff2", "assets/inter.woff2", "font/woff2"},
  };
  for (const Case& c : cases) {
    WindowReply reply = route({"GET", c.path, {}, ""});
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.body, kFiles.at(c.file)) << c.path;
    // ElementsAre also demands that Content-Type is the only header.
    EXPECT_THAT(reply.headers, ::testing::ElementsAre(::testing::Pair("Content-Type", c.type))) << c.path;
  }
}

TEST(RouteRequest, EverythingElseReachesTheServiceUnchanged) {
  struct Case {
    std::string method;
    std::string path;
  } cases[] = {
      {"GET", "/api/status"},   // API routes are GETs that name no file
      {"GET", "/assets"},       // a folder is not a file
      {"GET", "/assets/"},      //
      {"GET", "/missing.js"},   //
      {"POST", "/index.html"},  // other methods never read files
      {"PUT", "/api/config"},   //
      {"HEAD", "/index.html"},  //
      {"POST", "/api/scan"},    //
  };
  for (const Case& c : cases) {
    WindowRequest req{c.method, c.path, {{"Content-Type", "application/json"}}, "{\"root\":\"/tmp\"}"};
    const WindowRequest* seen = nullptr;
    WindowReply reply = route(req, &seen);
    // "/assets/" is cleaned to the key "assets", which the map does not hold, so it falls through
    // like a missing file.
    EXPECT_EQ(reply.status, 299) << c.method << " " << c.path;
    EXPECT_EQ(seen->method, req.method);
    EXPECT_EQ(seen->path, req.path);  // the service sees the path as sent, not cleaned
    EXPECT_EQ(seen->headers, req.headers);
    EXPECT_EQ(seen->body, req.body);
  }
}

TEST(RouteRequest, AHandlerThatThrowsBecomesAServerError) {
  WindowReply reply;
  RouteRequest(
      lookup,
      [](const WindowRequest&, WindowReply& out) {
        // Status and body are set before the throw, so the checks below show that the half-written
        // reply is replaced as a whole.
        out.status = 200;
        out.body = "half a reply";
        throw std::runtime_error("unexpected");
      },
      {"POST", "/api/scan", {}, "{}"}, reply);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "{\"error\":\"internal error\"}\n");
  EXPECT_THAT(reply.headers, ::testing::Contains(::testing::Pair("Content-Type", "application/json")));
}

TEST(WindowPaths, CleaningAndDecoding) {
  EXPECT_EQ(CleanRootedPath(""), "/");
  EXPECT_EQ(CleanRootedPath("/a//b/./c/"), "/a/b/c");
  // "a" is removed by the first "..", the second finds nothing to remove, and "b" is removed by
  // the last, which leaves the root.
  EXPECT_EQ(CleanRootedPath("/a/../../b/.."), "/");
  EXPECT_EQ(CleanRootedPath("a/b"), "/a/b");

  EXPECT_EQ(PercentDecode("/a%20b%2Fc"), "/a b/c");
  // Lower-case hex digits count too, and the decoded bytes come out as they are, here the three
  // UTF-8 bytes of a check mark.
  EXPECT_EQ(PercentDecode("%e2%9c%93"), "\xe2\x9c\x93");
  EXPECT_EQ(PercentDecode("100%"), "100%");    // a lone % stays
  EXPECT_EQ(PercentDecode("%4"), "%4");        // cut short at the end
  EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");  // not hex digits
}

}  // namespace
}  // namespace nuvra
