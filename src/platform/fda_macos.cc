/*
 * Answers by probing the .Trash folder below HomeDir().
 */
#include "platform/fda.h"

#include "platform/home.h"

namespace nuvra {

bool fdaGranted() { return listableProbe(HomeDir() + "/.Trash"); }

}  // namespace nuvra
