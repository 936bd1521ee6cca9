#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/remove_tree.h"

namespace nuvra {

// The kernel keeps the current location of every open descriptor under /proc.
Result<std::string> DescriptorPath(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n < 0) return FileOpError("readlink", link, errno);
  if (static_cast<size_t>(n) == sizeof buf) return FileOpError("readlink", link, ENAMETOOLONG);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace nuvra
