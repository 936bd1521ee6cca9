#include "base/status.h"

#include <cstring>

namespace nuvra {

std::string ErrnoText(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(err, buf, sizeof buf);
#else
  if (strerror_r(err, buf, sizeof buf) != 0) return "error " + std::to_string(err);
  return buf;
#endif
}

Status PosixError(const std::string& context, int err) { return Status::Error(context + ": " + ErrnoText(err), err); }

}  // namespace nuvra
