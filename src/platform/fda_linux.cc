#include "platform/fda.h"

namespace nuvra {

// Linux knows no Full Disk Access: what the user may read, the process may read.
bool fdaGranted() { return true; }

}  // namespace nuvra
