/*
 * Builds the per-user media folder from the account name that the password database holds for the
 * real user id, or plain /media without one.
 */
#include "platform/volumes.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace nuvra {

std::string VolumesDir() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    return std::string("/media/") + found->pw_name;
  }
  return "/media";
}

}  // namespace nuvra
