/*
 * Pins down the exact bytes of JSON replies and the way request bodies become records. The body
 * tests pass text to readBody and expect either a filled record or a failed Status, from empty and
 * truncated input up to bodies around kMaxBody. UTF-8 is checked twice: on isUTF8 alone, then
 * through readBody with a single bad byte.
 */
#include "server/json_io.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

Request post(std::string body) {
  Request r;
  r.method = "POST";
  r.path = "/api/x";
  r.body = std::move(body);
  return r;
}

TEST(WriteJSON, HeadersAndOneTrailingLineBreak) {
  Reply w;
  Json j;
  j["b"] = "<&>";
  j["a"] = 1;
  writeJSON(w, 201, j);
  EXPECT_EQ(w.status, 201);
  EXPECT_EQ(w.header("Content-Type"), "application/json");
  EXPECT_EQ(w.header("Cache-Control"), "no-store");
  // "b" was set before "a", so this order shows that keys are sorted and not kept as inserted.
  EXPECT_EQ(w.body, "{\"a\":1,\"b\":\"\\u003c\\u0026\\u003e\"}\n");

  Reply e;
  writeErr(e, 409, "already cleaning — let her finish");
  EXPECT_EQ(e.status, 409);
  // The dash is valid UTF-8 and leaves as its own bytes, unlike the escaped <, > and & above.
  EXPECT_EQ(e.body, "{\"error\":\"already cleaning — let her finish\"}\n");
}

TEST(ReadBody, RootsRecordCases) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    std::vector<std::string> scan;
  } cases[] = {
      {"empty", "", false, {}},
      {"blank", " \n", false, {}},
      {"not json", "scanRoots=/a", false, {}},
      {"truncated", R"({"scanRoots": ["/a")", false, {}},
      {"wrong type", R"({"scanRoots": "/a"})", false, {}},
      {"wrong element type", R"({"scanRoots": ["/a", 1]})", false, {}},
      {"not an object", R"(["/a"])", false, {}},
      {"null is an empty record", "null", true, {}},
      {"other case and extra keys", R"({"SCANROOTS": ["/a"], "extra": {"x": [1]}})", true, {"/a"}},
      {"first value only", R"({"scanRoots": ["/a"]} {"scanRoots": ["/b"]} garbage)", true, {"/a"}},
      {"missing key", R"({})", true, {}},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so that roots read by one case cannot satisfy the next.
    RootsReq req;
    Status s = readBody(post(c.body), &req);
    EXPECT_EQ(s.ok(), c.ok) << c.name << ": " << s.message();
    if (c.ok) {
      // The roots are compared only on success; what a failed decode leaves in the record is not
      // part of this check.
      EXPECT_EQ(req.scanRoots, c.scan) << c.name;
    }
  }
}

TEST(ReadBody, OneMebibyteLimit) {
  std::string pad(kMaxBody, ' ');
  // A value that ends within the limit is read even when more follows it.
  RootReq a;
  // The value takes 13 bytes and the padding kMaxBody, so the body is 13 bytes over the limit.
  EXPECT_TRUE(readBody(post(R"({"root":"/a"})" + pad), &a).ok());
  EXPECT_EQ(a.root, "/a");
  // One that does not end within it is an error, although it would be valid JSON.
  std::string longText(kMaxBody, 'x');
  RootReq b;
  // The text alone fills kMaxBody bytes, so its closing quote and brace fall past the limit.
  EXPECT_FALSE(readBody(post(R"({"root":")" + longText + "\"}"), &b).ok());
  // Exactly at the limit is fine.
  std::string exact = R"({"root":")" + std::string(kMaxBody - 11, 'y') + "\"}";
  // The opening {"root":" takes 9 bytes and the closing "} takes 2; with kMaxBody - 11 letters
  // between them the sum is kMaxBody.
  ASSERT_EQ(exact.size(), kMaxBody);
  RootReq c;
  EXPECT_TRUE(readBody(post(exact), &c).ok());
}

TEST(ReadBody, EveryRecordShape) {
  CleanReq clean;
  ASSERT_TRUE(readBody(post(R"({"Ids":["s1-c1","s1-c2"],"MODE":"trash"})"), &clean).ok());
  EXPECT_EQ(clean.ids, (std::vector<std::string>{"s1-c1", "s1-c2"}));
  EXPECT_EQ(clean.mode, "trash");
  // One string is not taken as a list of one.
  EXPECT_FALSE(readBody(post(R"({"ids":"s1-c1"})"), &clean).ok());

  IdReq id;
  ASSERT_TRUE(readBody(post(R"({"id":"s2-c9"})"), &id).ok());
  EXPECT_EQ(id.id, "s2-c9");
  PathReq path;
  ASSERT_TRUE(readBody(post(R"({"Path":"/x"})"), &path).ok());
  EXPECT_EQ(path.path, "/x");
  RootReq root;
  EXPECT_FALSE(readBody(post(R"({"root":5})"), &root).ok());
}

}  // namespace
}  // namespace nuvra

namespace nuvra {
namespace {

TEST(IsUTF8, WellFormedOnly) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\xA7\xB9", true},  // é, em dash, a four-byte emoji
      {"\xF4\x8F\xBF\xBF", true},                                 // U+10FFFF
      {"bad\xff", false},
      {"\xC3", false},              // cut short
      {"\xE2\x80", false},          // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a lone continuation byte
      {"a\xC3(b", false},           // a lead byte without its continuation
  };
  // PrintToString escapes the odd bytes, so a failure message stays readable.
  for (const Case& c : cases) EXPECT_EQ(isUTF8(c.text), c.ok) << ::testing::PrintToString(c.text);
}

TEST(ReadBody, BytesThatAreNotUTF8AreMalformed) {
  PathReq req;
  Request r;
  r.body = "{\"path\":\"/home/u/old\xff\"}";
  EXPECT_FALSE(readBody(r, &req).ok());
  // The path must stay empty as well, so that neither the raw byte nor a U+FFFD in its place
  // reaches a caller.
  EXPECT_EQ(req.path, "");
}

}  // namespace
}  // namespace nuvra
