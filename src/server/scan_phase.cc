/*
 * Turns the states of a scan and its phases into the lower-case words that replies and files
 * carry, with one switch for each enum and a map conversion built on the phase switch.
 */
#include "server/scan_phase.h"

namespace nuvra {

std::string_view ToText(ScanStatus s) {
  switch (s) {
    case ScanStatus::kIdle:
      return "idle";
    case ScanStatus::kScanning:
      return "scanning";
    case ScanStatus::kDone:
      return "done";
    case ScanStatus::kError:
      return "error";
  }
  // Reached only by a value outside the enum, since every enumerator returns above.
  return "idle";
}

std::string_view ToText(PhaseState s) {
  switch (s) {
    case PhaseState::kIdle:
      return "idle";
    case PhaseState::kRunning:
      return "running";
    case PhaseState::kDone:
      return "done";
    case PhaseState::kError:
      return "error";
  }
  return "idle";
}

std::map<std::string, std::string> PhaseTexts(const Phases& phases) {
  std::map<std::string, std::string> out;
  for (const auto& [name, state] : phases) out.emplace(name, std::string(ToText(state)));
  return out;
}

}  // namespace nuvra
