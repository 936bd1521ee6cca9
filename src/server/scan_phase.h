// The state of the scan and of each of its phases, as the service keeps them. They become
// text only where a reply or a file is written (ToText).
//
// Thread-safety: plain values.
#ifndef NUVRA_SERVER_SCAN_PHASE_H_
#define NUVRA_SERVER_SCAN_PHASE_H_

#include <map>
#include <string>
#include <string_view>

namespace nuvra {

// The scan as a whole: "idle" before the first, "scanning", then "done" or "error".
enum class ScanStatus { kIdle, kScanning, kDone, kError };

// One phase ("tree", "cleanup", and "scan" for a scan that could not start): "idle",
// "running", "done" or "error".
enum class PhaseState { kIdle, kRunning, kDone, kError };

// Phase name -> state.
using Phases = std::map<std::string, PhaseState>;

std::string_view ToText(ScanStatus s);
std::string_view ToText(PhaseState s);
// The phases with their states as text, as the status reply shows them.
std::map<std::string, std::string> PhaseTexts(const Phases& phases);

}  // namespace nuvra

#endif  // NUVRA_SERVER_SCAN_PHASE_H_
