#include "app/main_entry.h"

namespace nuvra {

// Placeholder until the run modes land.
int Main(int, char**) { return 0; }

}  // namespace nuvra
