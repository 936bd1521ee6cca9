/*
 * Passes the target as one argument to the platform's own OpenerProgram.
 */
#include "platform/opener.h"

#include "platform/process.h"

namespace nuvra {

void OpenURL(const std::string& target) { launch(OpenerProgram(), {target}); }

}  // namespace nuvra
