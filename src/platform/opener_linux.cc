#include "platform/opener.h"

namespace nuvra {

const char* OpenerProgram() { return "xdg-open"; }

// Linux has no Full Disk Access pane: nothing limits what the process may list.
void OpenFullDiskAccessSettings() {}

}  // namespace nuvra
