#include "server/scan_phase.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// The texts are the API's: the status reply and the UI read exactly these.
TEST(ScanPhase, TextsAtTheJsonEdge) {
  EXPECT_EQ(ToText(ScanStatus::kIdle), "idle");
  EXPECT_EQ(ToText(ScanStatus::kScanning), "scanning");
  EXPECT_EQ(ToText(ScanStatus::kDone), "done");
  EXPECT_EQ(ToText(ScanStatus::kError), "error");
  EXPECT_EQ(ToText(PhaseState::kIdle), "idle");
  EXPECT_EQ(ToText(PhaseState::kRunning), "running");
  EXPECT_EQ(ToText(PhaseState::kDone), "done");
  EXPECT_EQ(ToText(PhaseState::kError), "error");
  EXPECT_EQ(PhaseTexts({{"tree", PhaseState::kDone}, {"scan", PhaseState::kError}}),
            (std::map<std::string, std::string>{{"scan", "error"}, {"tree", "done"}}));
}

}  // namespace
}  // namespace nuvra
