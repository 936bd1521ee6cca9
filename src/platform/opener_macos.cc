/*
 * The settings pane has a URL, so OpenURL serves it too.
 */
#include "platform/opener.h"

namespace nuvra {

const char* OpenerProgram() { return "open"; }

void OpenFullDiskAccessSettings() {
  OpenURL("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}

}  // namespace nuvra
