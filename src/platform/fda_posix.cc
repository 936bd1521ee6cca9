/*
 * Tries to open a folder and read one entry; only EACCES and EPERM count as refused.
 */
#include "platform/fda.h"

#include <dirent.h>

#include <cerrno>

namespace nuvra {

namespace {

bool refused(int err) { return err == EACCES || err == EPERM; }

}  // namespace

bool listableProbe(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return !refused(errno);
  // readdir returns null at the end and on an error alike; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  bool ok = true;
  if (readdir(d) == nullptr && errno != 0) ok = !refused(errno);
  closedir(d);
  return ok;
}

}  // namespace nuvra
