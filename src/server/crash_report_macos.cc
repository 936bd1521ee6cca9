// Without a throw hook on this system, reports carry the stack of the catching task.
#include "server/crash_report.h"

namespace nuvra {

bool throwTraceOf(const void*, std::string*) { return false; }

}  // namespace nuvra
