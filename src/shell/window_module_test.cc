#include "shell/window_module.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// The second place is where the package installs the module (lib/nuvra beside bin/).
TEST(WindowModule, IsLookedForBesideTheProgramThenWhereItIsInstalled) {
  EXPECT_EQ(WindowModuleCandidates("/usr/bin"),
            (std::vector<std::string>{"/usr/bin/nuvra-window.so", "/usr/bin/../lib/nuvra/nuvra-window.so"}));
}

}  // namespace
}  // namespace nuvra
