// The throw hook: every C++ throw in the process records the thrower's stack.
//
// The program's own __cxa_throw takes precedence over the C++ runtime's (it is defined in
// the executable, which the dynamic linker searches first); it records the return
// addresses, keyed by the thrown object, in a small ring, then hands over to the runtime's
// entry found with RTLD_NEXT. The ring keeps the most recent throws of all threads, so a
// report finds its record as long as fewer than kRing other throws happened in between.
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "server/crash_report.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVRA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NUVRA_ASAN 1
#endif
#ifdef NUVRA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace nuvra {
namespace {

constexpr int kFrames = 48;
constexpr int kRing = 64;

struct ThrowRecord {
  const void* thrown = nullptr;
  int n = 0;
  void* frames[kFrames];
};

// A plain std::mutex: base/mutex.h brings in <condition_variable>, whose libstdc++ headers
// declare __cxa_throw with another signature than the one this file defines.
std::mutex ringMu;
ThrowRecord ring[kRing];  // guarded by ringMu
unsigned ringNext = 0;    // guarded by ringMu

// thrower: the return address into the code that threw, where the recorded stack starts.
// (How many frames lie above it varies: inlining, and sanitizers that wrap backtrace.)
[[gnu::noinline]] void recordThrow(const void* thrown, void* thrower) {
  void* frames[kFrames + 8];
  int n = backtrace(frames, kFrames + 8);
  int from = 0;
  while (from < n && frames[from] != thrower) ++from;
  if (from == n) from = 0;
  if (n - from > kFrames) n = from + kFrames;
  std::lock_guard<std::mutex> l(ringMu);
  ThrowRecord& r = ring[ringNext++ % kRing];
  r.thrown = thrown;
  r.n = n - from;
  std::memcpy(r.frames, frames + from, sizeof(void*) * static_cast<size_t>(r.n));
}

}  // namespace

bool throwTraceOf(const void* thrown, std::string* stack) {
  void* frames[kFrames];
  int n = -1;
  {
    std::lock_guard<std::mutex> l(ringMu);
    for (unsigned k = 1; k <= kRing; ++k) {
      const ThrowRecord& r = ring[(ringNext - k) % kRing];
      if (r.thrown == thrown && thrown != nullptr) {
        n = r.n;
        std::memcpy(frames, r.frames, sizeof(void*) * static_cast<size_t>(n));
        break;
      }
    }
  }
  if (n < 0) return false;
  *stack = symbolize(frames, n);
  return true;
}

}  // namespace nuvra

extern "C" {

using CxaThrowFn = void (*)(void*, std::type_info*, void (*)(void*));

[[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
  static CxaThrowFn real = reinterpret_cast<CxaThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!real) {
    std::fputs("NUVRA: the C++ runtime's throw entry is missing\n", stderr);
    std::abort();
  }
  nuvra::recordThrow(thrown, __builtin_return_address(0));
#ifdef NUVRA_ASAN
  // The sanitizer's own hook on this entry is bypassed; do its part: the frames about to be
  // unwound must not stay poisoned.
  __asan_handle_no_return();
#endif
  real(thrown, type, destroy);
  __builtin_unreachable();
}

}  // extern "C"
