/*
 * Probes each folder before measuring it, because DirSize alone returns 0 for an unreadable folder
 * and a missing one alike.
 */
#include "scan/trash_size.h"

#include "platform/fda.h"
#include "scan/sizing.h"

namespace nuvra {

TrashMeasure MeasureTrash(const std::vector<std::string>& dirs) {
  TrashMeasure m;
  for (const std::string& dir : dirs) {
    if (!listableProbe(dir)) {
      m.unreadable.push_back(dir);
      continue;
    }
    m.size += DirSize(dir);
  }
  return m;
}

}  // namespace nuvra
