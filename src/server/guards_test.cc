/*
 * Runs both guards over tables of header values, with an inner handler whose body text shows that
 * it was reached. Each row goes through a fresh Request and Reply, and refusals are checked down
 * to the exact JSON text, line break included, so a change of wording in the guards must be made
 * here too.
 */
#include "server/guards.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

Reply through(const Handler& h, const std::string& host, const std::string& origin) {
  Request r;
  r.method = "POST";
  r.path = "/api/welcome";
  // An empty argument leaves the header out, so rows with "" test a request without it.
  if (!host.empty()) r.headers.push_back({"Host", host});
  if (!origin.empty()) r.headers.push_back({"Origin", origin});
  Reply w;
  h(r, w);
  return w;
}

const Handler kPass = [](const Request&, Reply& w) { w.body = "passed"; };

// "localhost:" passes because the split drops the trailing colon, while "[::1]:1313:1" has its
// last colon away from ']' and is compared whole, matching no name.
TEST(Guards, LocalHostOnly) {
  Handler h = localHostOnly(kPass);
  struct Case {
    const char* host;
    bool pass;
  } cases[] = {
      {"localhost:1313", true},
      {"LOCALHOST:1313", true},
      {"127.0.0.1:1313", true},
      {"127.0.0.1", true},
      {"localhost", true},
      {"[::1]:1313", true},
      {"[::1]", true},
      {"::1", true},
      {"localhost:", true},
      {"192.168.1.5:1313", false},
      {"nuvra.example:1313", false},
      {"localhost.evil.com", false},
      {"127.0.0.2:1313", false},
      {"", false},
      {"[::1]:1313:1", false},
  };
  for (const auto& c : cases) {
    Reply w = through(h, c.host, "");
    if (c.pass) {
      EXPECT_EQ(w.body, "passed") << c.host;
    } else {
      EXPECT_EQ(w.status, 403) << c.host;
      EXPECT_EQ(w.body, "{\"error\":\"NUVRA answers only on localhost\"}\n") << c.host;
      EXPECT_EQ(w.header("Cache-Control"), "no-store");
    }
  }
}

// The "localhost:abc" row has equal texts on both sides, so only the digit check on the port can
// refuse it. The origins "null" and "localhost:1313" give an empty authority, which differs from
// the Host sent.
TEST(Guards, SameOriginOnly) {
  Handler h = sameOriginOnly(kPass);
  struct Case {
    const char* host;
    const char* origin;
    bool pass;
  } cases[] = {
      {"localhost:1313", "", true},
      {"localhost:1313", "http://localhost:1313", true},
      {"127.0.0.1:1313", "http://127.0.0.1:1313", true},
      {"[::1]:1313", "http://[::1]:1313", true},
      {"localhost:1313", "http://127.0.0.1:1313", false},
      {"localhost:1313", "http://LOCALHOST:1313", false},  // byte for byte
      {"localhost:1313", "http://localhost:1314", false},
      {"localhost:1313", "https://evil.example", false},
      {"localhost:1313", "null", false},
      {"localhost:1313", "localhost:1313", false},
      {"localhost:abc", "http://localhost:abc", false},  // does not parse as a URL
      {"localhost:1313", "http://user@localhost:1313", true},
  };
  for (const auto& c : cases) {
    Reply w = through(h, c.host, c.origin);
    if (c.pass) {
      EXPECT_EQ(w.body, "passed") << c.host << " / " << c.origin;
    } else {
      EXPECT_EQ(w.status, 403) << c.host << " / " << c.origin;
      EXPECT_EQ(w.body, "{\"error\":\"cross-origin request refused\"}\n");
    }
  }
}

}  // namespace
}  // namespace nuvra
