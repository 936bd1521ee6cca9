#include "server/dev_token.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kGood(64, 'a');

TEST(LoadDevToken, KeepsASafeSecretAndReplacesAnyOther) {
  struct Case {
    const char* name;
    std::string content;  // written 0600 unless mode says otherwise
    mode_t mode;
    bool link;  // the file is a symbolic link to a good secret elsewhere
    bool kept;
  } cases[] = {
      {"missing", "", 0, false, false},
      {"safe", kGood + "\n", 0600, false, true},
      {"safe without a line break", kGood, 0600, false, true},
      {"readable by others", kGood + "\n", 0644, false, false},
      {"short", "abc\n", 0600, false, false},
      {"upper case", std::string(64, 'A'), 0600, false, false},
      {"a link", "", 0600, true, false},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string dir = tmp / "settings/NUVRA";
    const std::string file = dir + "/dev-token";
    if (c.mode) {
      if (c.link) {
        WriteFile(tmp / "elsewhere", kGood + "\n");
        chmod((tmp / "elsewhere").c_str(), 0600);
        testing::MakeDirs(dir);
        ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), file.c_str()), 0);
      } else {
        WriteFile(file, c.content);
        chmod(file.c_str(), c.mode);
      }
    }
    Result<std::string> got = LoadDevToken(dir);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.status().message();
    EXPECT_EQ(*got == kGood, c.kept) << c.name;
    EXPECT_EQ(got->size(), 64u) << c.name;
    EXPECT_EQ(got->find_first_not_of("0123456789abcdef"), std::string::npos) << c.name;
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    EXPECT_EQ(ReadFile(file), *got + (c.kept && c.content == kGood ? "" : "\n")) << c.name;
    // Read again: the same secret.
    EXPECT_EQ(*LoadDevToken(dir), *got) << c.name;
    if (c.link) {
      EXPECT_EQ(ReadFile(tmp / "elsewhere"), kGood + "\n");
    }
  }
  TempDir a, b;
  EXPECT_NE(*LoadDevToken(a.path()), *LoadDevToken(b.path()));
}

TEST(TokenOnly, AdmitsTheSecretAsCookieOrBearerOnly) {
  const std::string secret(64, 'b');
  Handler h = tokenOnly(secret, [](const Request&, Reply& w) { w.body = "passed"; });
  struct Case {
    std::string method, path, query;
    std::vector<HeaderField> headers;
    int status;
    std::string body;  // "" when only the status is checked
  } cases[] = {
      {"GET",
       "/api/status",
       "",
       {},
       403,
       "{\"error\":\"NUVRA answers only the browser she opened — use the address in her banner\"}\n"},
      {"GET", "/api/status", "token=" + secret, {}, 403, ""},  // not a way in for the API
      {"GET", "/api/status", "", {{"authorization", "bearer " + secret}}, 200, "passed"},
      {"GET", "/api/status", "", {{"Authorization", "Bearer " + secret + "x"}}, 403, ""},
      {"GET", "/api/status", "", {{"Authorization", "Basic " + secret}}, 403, ""},
      {"POST", "/api/quit", "", {{"Cookie", "x=1;nuvra-token=" + secret + "; y=2"}}, 200, "passed"},
      {"POST", "/api/quit", "", {{"Cookie", "nuvra-token=" + secret.substr(2)}}, 403, ""},
      {"POST", "/api/quit", "", {{"Cookie", "other-token=" + secret}}, 403, ""},
      {"GET", "/assets/app.js", "", {}, 403, ""},
      {"GET", "/", "", {{"Cookie", "nuvra-token=" + secret}}, 200, "passed"},
      {"GET", "/", "a=1&token=nope", {}, 403, ""},
      {"POST", "/", "token=" + secret, {}, 403, ""},
  };
  for (const Case& c : cases) {
    Request r{.method = c.method, .path = c.path, .headers = c.headers, .body = "", .query = c.query};
    Reply w;
    h(r, w);
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path << "?" << c.query;
    if (!c.body.empty()) {
      EXPECT_EQ(w.body, c.body) << c.path;
    }
    if (c.status == 403 && c.path.rfind("/api/", 0) != 0) {
      EXPECT_EQ(w.header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(w.body.find("nuvra -dev-server"), std::string::npos);
    }
  }

  Request open{.method = "GET", .path = "/", .headers = {}, .body = "", .query = "token=" + secret};
  Reply w;
  h(open, w);
  EXPECT_EQ(w.status, 303);
  EXPECT_EQ(w.header("Location"), "/");
  EXPECT_EQ(w.header("Set-Cookie"), "nuvra-token=" + secret + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(w.body, "");
}

}  // namespace
}  // namespace nuvra
