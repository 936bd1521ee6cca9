// Where the system mounts removable and external volumes, for the settings' suggestions.
//
// Thread-safety: safe from any thread.
#ifndef NUVRA_PLATFORM_VOLUMES_H_
#define NUVRA_PLATFORM_VOLUMES_H_

#include <string>

namespace nuvra {

// macOS: "/Volumes". Linux: "/media/<user name>", where desktops mount them.
std::string VolumesDir();

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_VOLUMES_H_
