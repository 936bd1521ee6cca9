#include <fcntl.h>
#include <sys/param.h>

#include <cerrno>
#include <string>

#include "platform/remove_tree.h"

namespace nuvra {

// F_GETPATH reports the current location of the open descriptor.
Result<std::string> DescriptorPath(int fd) {
  char buf[MAXPATHLEN];
  if (fcntl(fd, F_GETPATH, buf) != 0) return FileOpError("fcntl", std::to_string(fd), errno);
  return std::string(buf);
}

}  // namespace nuvra
