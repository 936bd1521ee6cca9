// The current user's home folder.
//
// Thread-safety: safe from any thread (reads the environment and the user database).
#ifndef NUVRA_PLATFORM_HOME_H_
#define NUVRA_PLATFORM_HOME_H_

#include <string>

namespace nuvra {

// $HOME when it is set and not empty, else the home folder of the user database entry of
// the real user id, else "".
std::string HomeDir();

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_HOME_H_
