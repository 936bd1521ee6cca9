/*
 * Gives the fixed folder under which macOS mounts volumes.
 */
#include "platform/volumes.h"

namespace nuvra {

std::string VolumesDir() { return "/Volumes"; }

}  // namespace nuvra
