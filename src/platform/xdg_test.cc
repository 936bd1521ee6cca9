#include "platform/xdg.h"

#include <map>

#include "gtest/gtest.h"

namespace nuvra {
namespace {

TEST(Xdg, AbsoluteValuesOnlyElseDefaults) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string home;
    XdgDirs want;
  };
  const Case cases[] = {
      {"unset", {}, "/h", {"/h/.cache", "/h/.local/share", "/h/.config"}},
      {"absolute",
       {{"XDG_CACHE_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}, {"XDG_CONFIG_HOME", "/g"}},
       "/h",
       {"/c", "/d", "/g"}},
      {"empty and relative",
       {{"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", "share"}, {"XDG_CONFIG_HOME", "./cfg"}},
       "/h/",
       {"/h/.cache", "/h/.local/share", "/h/.config"}},
      {"no home", {{"XDG_CACHE_HOME", "/c"}}, "", {"/c", "", ""}},
      {"NUL byte", {{"XDG_CACHE_HOME", std::string("/c\0x", 4)}}, "/h", {"/h/.cache", "/h/.local/share", "/h/.config"}},
  };
  for (const Case& c : cases) {
    XdgDirs got = ResolveXdg(c.home, [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got, c.want) << c.name << ": " << got.cache << " " << got.data << " " << got.config;
  }
}

}  // namespace
}  // namespace nuvra
