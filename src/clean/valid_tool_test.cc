/*
 * Runs ValidTool over accepted commands and near misses of them, each differing in a detail such
 * as the program's folder, an extra argument or a shortened identifier. Nothing is executed and
 * the tools need not be installed, as only the text of the arguments is judged.
 */
#include "clean/valid_tool.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nuvra {
namespace {

TEST(ValidTool, Table) {
  const std::string simctl = "/Applications/Xcode.app/Contents/Developer/usr/bin/simctl";
  const std::string userSimctl = "/Users/ann/Applications/Xcode-beta.app/Contents/Developer/usr/bin/simctl";
  // Mixes upper and lower case hex digits, and both must be accepted. The refused variant further
  // down has 11 digits in its last group instead of 12.
  const std::string uuid = "0F3A2B4C-1111-2222-3333-44445555666a";
  // Rows with a NUL give std::string an explicit length, because construction from a plain literal
  // would stop at the NUL and test a shorter text. The 54 is the full length of that simctl path,
  // with the NUL counted as one character.
  struct Case {
    std::vector<std::string> argv;
    bool want;
  } cases[] = {
      {{simctl, "runtime", "delete", uuid}, true},
      {{userSimctl, "delete", uuid}, true},
      {{simctl, "delete", "unavailable"}, true},
      {{simctl, "delete", "all"}, false},
      {{simctl, "runtime", "delete", "all"}, false},
      {{simctl, "delete", uuid, "extra"}, false},
      {{simctl, "erase", uuid}, false},
      {{simctl, "delete", "0F3A2B4C-1111-2222-3333-44445555666"}, false},
      {{"/Library/Developer/CommandLineTools/usr/bin/simctl", "delete", "unavailable"}, false},
      {{"/Applications/Xcode.app/Contents/Developer/usr/bin/simctl/../../../../../bin/rm", "delete", "unavailable"},
       false},
      {{"/Applications/a/Xcode.app/Contents/Developer/usr/bin/simctl", "delete", "unavailable"}, false},
      {{std::string("/Applications/X\0.app/Contents/Developer/usr/bin/simctl", 54), "delete", "unavailable"}, false},
      {{simctl, "delete", uuid + std::string("\0", 1)}, false},
      {{"/usr/local/bin/docker", "image", "prune", "-af"}, true},
      {{"/opt/homebrew/bin/docker", "builder", "prune", "-af"}, true},
      {{"/Applications/Docker.app/Contents/Resources/bin/docker", "container", "prune", "-f"}, true},
      {{"/usr/local/bin/docker", "image", "prune", "-af", "--filter=x"}, false},
      {{"/usr/local/bin/docker", "volume", "prune", "-af"}, false},
      {{"/usr/local/bin/docker", "image prune -af"}, true},  // the joined words are what counts
      {{"/usr/bin/docker", "image", "prune", "-af"}, false},
      {{"docker", "image", "prune", "-af"}, false},
      {{"/opt/homebrew/bin/brew", "cleanup", "--prune=30"}, true},
      {{"/usr/local/bin/brew", "cleanup", "--prune=30"}, true},
      {{"/usr/local/bin/brew", "cleanup", "--prune=all"}, false},
      {{"/usr/local/bin/brew", "cleanup"}, false},
      {{"/bin/rm", "-rf", "/"}, false},
      {{simctl}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets show where each argument ends, so a failure tells "[image prune -af]" from
    // "[image][prune][-af]".
    for (const auto& a : c.argv) shown += "[" + a + "]";
    EXPECT_EQ(ValidTool(c.argv), c.want) << shown;
  }
}

}  // namespace
}  // namespace nuvra
