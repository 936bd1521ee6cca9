/*
 * Tests the file server and the embedded tree behind it. The FileServer tests build an AssetTree
 * over a small local table, call the handler directly with a Request and compare the Reply, so no
 * socket or running server is needed. The last test checks the tree that is really compiled in.
 */
#include "app/assets.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// Entries must stay sorted by path, because FindFile does a binary search. Twins and tags are left
// out, so this table covers the uncompressed form only.
const EmbeddedFile kFiles[] = {
    {"assets/app-1a2b.js", "console.log(1)"},
    {"assets/app-3c4d.css", "body{}"},
    {"assets/inter.woff2", "wOF2"},
    {"index.html", "<!doctype html>"},
};

// Sends no request headers, so neither coding negotiation nor tag matching comes into play.
Reply get(const Handler& h, std::string method, std::string path) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  Reply w;
  h(r, w);
  return w;
}

TEST(FileServer, ServesEmbeddedFilesWithTheirTypes) {
  AssetTree tree(kFiles);
  Handler h = FileServer(tree);
  // The paths also cover cleaning: "/assets//./app-3c4d.css" becomes "assets/app-3c4d.css", and
  // "/../../index.html" cannot climb above the root. "/assets" is a prefix of several keys but not
  // an entry itself, hence 404.
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/app-1a2b.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"/assets//./app-3c4d.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/assets/inter.woff2", 200, "font/woff2", "wOF2"},
      {"/../../index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/api/nothing", 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    Reply w = get(h, "GET", c.path);
    EXPECT_EQ(w.status, c.status) << c.path;
    EXPECT_EQ(w.header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(w.body, c.body) << c.path;
  }
  // The handler does not look at the method, so HEAD takes the same route as GET.
  EXPECT_EQ(get(h, "HEAD", "/").status, 200);
}

TEST(FileServer, NegotiatesTheCodingAndValidatesByEntityTag) {
  // The fields are path, plain data, gzip twin, brotli twin and hash. The twins are short markers
  // rather than real compressed data: the handler copies bytes unchanged, so the body shows which
  // form was picked. index.html has no brotli twin, so a client that accepts only "br" gets the
  // plain form and its unsuffixed tag.
  const EmbeddedFile files[] = {
      {"assets/app-1a2b.js", "console.log(1)", "GZ", "BR", "0011223344556677"},
      {"assets/inter.woff2", "wOF2", "", "", "8899aabbccddeeff"},
      {"index.html", "<!doctype html>", "gz-index", "", "0123456789abcdef"},
  };
  // The tree holds a span over the array and the handler a reference to the tree, so both must
  // stay in scope while h is called.
  AssetTree tree(files);
  Handler h = FileServer(tree);
  constexpr char kImmutable[] = "public, max-age=31536000, immutable";
  // An empty encoding or vary expects that header to be missing from the reply. The 304 rows
  // expect an empty body and no encoding, yet still the tag and cache headers.
  struct Case {
    const char* path;
    const char* acceptEncoding;
    const char* ifNoneMatch;
    int status;
    const char* encoding;
    const char* etag;
    const char* body;
    const char* cache;
    const char* vary;
  } cases[] = {
      {"/assets/app-1a2b.js", "gzip, deflate, br", "", 200, "br", "\"0011223344556677-br\"", "BR", kImmutable,
       "Accept-Encoding"},
      {"/assets/app-1a2b.js", "gzip", "", 200, "gzip", "\"0011223344556677-gzip\"", "GZ", kImmutable,
       "Accept-Encoding"},
      {"/assets/app-1a2b.js", "", "", 200, "", "\"0011223344556677\"", "console.log(1)", kImmutable, "Accept-Encoding"},
      {"/assets/app-1a2b.js", "br", "\"0011223344556677-br\"", 304, "", "\"0011223344556677-br\"", "", kImmutable,
       "Accept-Encoding"},
      {"/assets/app-1a2b.js", "br", "W/\"x\", W/\"0011223344556677-br\"", 304, "", "\"0011223344556677-br\"", "",
       kImmutable, "Accept-Encoding"},
      // The tag of another form is not this one's.
      {"/assets/app-1a2b.js", "gzip", "\"0011223344556677-br\"", 200, "gzip", "\"0011223344556677-gzip\"", "GZ",
       kImmutable, "Accept-Encoding"},
      {"/assets/app-1a2b.js", "", "*", 304, "", "\"0011223344556677\"", "", kImmutable, "Accept-Encoding"},
      {"/assets/inter.woff2", "gzip, br", "", 200, "", "\"8899aabbccddeeff\"", "wOF2", kImmutable, ""},
      {"/", "br, gzip", "", 200, "gzip", "\"0123456789abcdef-gzip\"", "gz-index", "no-cache", "Accept-Encoding"},
      {"/index.html", "br", "\"0123456789abcdef\"", 304, "", "\"0123456789abcdef\"", "", "no-cache", "Accept-Encoding"},
  };
  for (const auto& c : cases) {
    Request r;
    r.method = "GET";
    r.path = c.path;
    // An empty column leaves the header out of the request instead of sending it with an empty
    // value.
    if (*c.acceptEncoding) r.headers.push_back({"Accept-Encoding", c.acceptEncoding});
    if (*c.ifNoneMatch) r.headers.push_back({"If-None-Match", c.ifNoneMatch});
    Reply w;
    h(r, w);
    std::string what = std::string(c.path) + " [" + c.acceptEncoding + "] [" + c.ifNoneMatch + "]";
    EXPECT_EQ(w.status, c.status) << what;
    EXPECT_EQ(w.header("Content-Encoding"), c.encoding) << what;
    EXPECT_EQ(w.header("ETag"), c.etag) << what;
    EXPECT_EQ(w.body, c.body) << what;
    EXPECT_EQ(w.header("Cache-Control"), c.cache) << what;
    EXPECT_EQ(w.header("Vary"), c.vary) << what;
  }
}

// Assets() aborts the process when the index page is missing, so a broken build stops the test run
// here rather than failing an expectation.
TEST(Assets, TheBuiltTreeHasItsIndexPage) {
  const AssetTree& tree = Assets();
  ASSERT_TRUE(tree.Find("index.html").has_value());
  // Find compares keys exactly and does no cleaning; the leading slash is removed only in
  // FileServer.
  EXPECT_FALSE(tree.Find("/index.html").has_value());
  EXPECT_FALSE(tree.Find("missing.js").has_value());
}

}  // namespace
}  // namespace nuvra
