/*
 * Checks ResolveXdg against a table of made-up environments and homes, so the outcome does not
 * depend on the variables of the process running the test.
 */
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
  // Each want lists cache, data, config, state, runtime. "/s//" loses both slashes, and home "/h/"
  // must not give "/h//.cache". "~/state" counts as relative, since nothing expands the tilde. The
  // explicit length 4 keeps the bytes from the NUL on, which a plain literal would lose.
  const Case cases[] = {
      {"unset", {}, "/h", {"/h/.cache", "/h/.local/share", "/h/.config", "/h/.local/state", ""}},
      {"absolute",
       {{"XDG_CACHE_HOME", "/c"},
        {"XDG_DATA_HOME", "/d/"},
        {"XDG_CONFIG_HOME", "/g"},
        {"XDG_STATE_HOME", "/s//"},
        {"XDG_RUNTIME_DIR", "/run/user/7"}},
       "/h",
       {"/c", "/d", "/g", "/s", "/run/user/7"}},
      {"empty",
       {{"XDG_CACHE_HOME", ""}, {"XDG_STATE_HOME", ""}, {"XDG_RUNTIME_DIR", ""}},
       "/h/",
       {"/h/.cache", "/h/.local/share", "/h/.config", "/h/.local/state", ""}},
      {"relative",
       {{"XDG_DATA_HOME", "share"},
        {"XDG_CONFIG_HOME", "./cfg"},
        {"XDG_STATE_HOME", "~/state"},
        {"XDG_RUNTIME_DIR", "run"}},
       "/h",
       {"/h/.cache", "/h/.local/share", "/h/.config", "/h/.local/state", ""}},
      {"no home", {{"XDG_CACHE_HOME", "/c"}, {"XDG_RUNTIME_DIR", "/r"}}, "", {"/c", "", "", "", "/r"}},
      {"NUL byte",
       {{"XDG_CACHE_HOME", std::string("/c\0x", 4)}},
       "/h",
       {"/h/.cache", "/h/.local/share", "/h/.config", "/h/.local/state", ""}},
  };
  for (const Case& c : cases) {
    // A variable missing from the map reads as unset, which differs from one present but empty.
    XdgDirs got = ResolveXdg(c.home, [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got, c.want) << c.name << ": " << got.cache << " " << got.data << " " << got.config << " " << got.state
                           << " " << got.runtime;
  }
}

}  // namespace
}  // namespace nuvra
