// Stack text from return addresses, for any system with dladdr and backtrace.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "server/crash_report.h"

namespace nuvra {

std::string symbolize(void* const* frames, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    void* pc = frames[i];
    Dl_info info{};
    std::string module = "?";
    std::string where;
    if (dladdr(pc, &info) != 0) {
      if (info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        module = slash ? slash + 1 : info.dli_fname;
      }
      char off[40];
      if (info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                    std::free);
        where = status == 0 && name ? name.get() : info.dli_sname;
        std::snprintf(off, sizeof off, "+0x%zx",
                      static_cast<size_t>(static_cast<char*>(pc) - static_cast<char*>(info.dli_saddr)));
        where += off;
      } else if (info.dli_fbase) {
        // No exported symbol: the offset inside the module still locates the frame.
        std::snprintf(off, sizeof off, "+0x%zx",
                      static_cast<size_t>(static_cast<char*>(pc) - static_cast<char*>(info.dli_fbase)));
        where = off;
      }
    }
    char line[64];
    std::snprintf(line, sizeof line, "#%-2d ", i);
    out += line;
    out += module;
    out += "(" + where + ")";
    std::snprintf(line, sizeof line, " [%p]\n", pc);
    out += line;
  }
  return out;
}

std::string currentStack(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  int from = 1 + (skip > 0 ? skip : 0);  // this function itself
  if (from > n) from = n;
  return symbolize(frames + from, n - from);
}

}  // namespace nuvra
