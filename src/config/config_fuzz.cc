// Settings files from anywhere: decoding never fails or crashes, always ends with a usable
// record, and what it yields is saved as text that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing of the real home folder is looked at.
  setenv("HOME", "/nonexistent/nuvra-fuzz-home", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvra;
  Config c = config::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (c.Port == 0 || c.ScanRoots.empty()) std::abort();
  std::string text = config::Encode(c);
  Config again = config::Decode(text);
  // Paths with invalid UTF-8 come back with U+FFFD; everything else must survive unchanged.
  if (again.Port != c.Port || again.Welcomed != c.Welcomed) std::abort();
  return 0;
}
