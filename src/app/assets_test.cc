#include "app/assets.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

const EmbeddedFile kFiles[] = {
    {"assets/app-1a2b.js", "console.log(1)"},
    {"assets/app-3c4d.css", "body{}"},
    {"assets/inter.woff2", "wOF2"},
    {"index.html", "<!doctype html>"},
};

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
  EXPECT_EQ(get(h, "HEAD", "/").status, 200);
}

TEST(Assets, TheBuiltTreeHasItsIndexPage) {
  const AssetTree& tree = Assets();
  ASSERT_TRUE(tree.Find("index.html").has_value());
  EXPECT_FALSE(tree.Find("/index.html").has_value());
  EXPECT_FALSE(tree.Find("missing.js").has_value());
}

}  // namespace
}  // namespace nuvra
