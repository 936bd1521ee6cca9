// macOS: no /proc, and the kernel's per-process file tables are closed to ordinary programs.
#include "platform/open_files.h"

namespace nuvra {

DeletedOpenFiles FindDeletedOpenFiles(uint64_t dev, const PidFilter& only) {
  (void)dev;
  (void)only;
  return DeletedOpenFiles{};
}

}  // namespace nuvra
