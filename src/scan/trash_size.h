// How much the user's trash folders hold.
//
// Thread-safety: safe from any thread.
#ifndef NUVRA_SCAN_TRASH_SIZE_H_
#define NUVRA_SCAN_TRASH_SIZE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nuvra {

struct TrashMeasure {
  int64_t size = 0;                     // allocated bytes of the readable folders
  std::vector<std::string> unreadable;  // folders that may not be listed: skipped, not counted
};

// DirSize of each folder of dirs that may be listed (a missing one counts 0).
TrashMeasure MeasureTrash(const std::vector<std::string>& dirs);

}  // namespace nuvra

#endif  // NUVRA_SCAN_TRASH_SIZE_H_
