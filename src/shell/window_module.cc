/*
 * Finds, opens and checks the window module, then hands out its table of functions. The search
 * starts from the running executable's own path, tries the candidates in order, and stops at the
 * first file that exists. Whatever comes of it, table or error, is kept for the life of the
 * process.
 */
#include "shell/window_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

#ifndef NUVRA_WINDOW_MODULE_INSTALLED
#define NUVRA_WINDOW_MODULE_INSTALLED "../lib/nuvra"
#endif
#ifndef NUVRA_VERSION
#define NUVRA_VERSION "dev"
#endif

namespace nuvra {

namespace {

Result<std::string> exePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the length it returns is what bounds the string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Status::Error("cannot find the program's own path");
  return std::string(buf, static_cast<size_t>(n));
}

Result<const WindowShell*> load() {
  Result<std::string> exe = exePath();
  if (!exe) return exe.status();
  std::string dir = exe->substr(0, exe->rfind('/'));
  for (const std::string& path : WindowModuleCandidates(dir)) {
    // A missing file moves the search on, but a file that exists and fails to load ends it with
    // that error.
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return Status::Error(std::string("cannot load the window module: ") + (why ? why : path));
    }
    auto entry = reinterpret_cast<WindowShellEntry>(dlsym(handle, kWindowShellSymbol));
    const WindowShell* shell = entry ? entry() : nullptr;
    if (!shell) return Status::Error("the window module " + path + " has no entry point");
    // Comparing through std::string compares the texts; two char pointers would compare addresses.
    if (std::string(shell->version) != NUVRA_VERSION) {
      return Status::Error("the window module " + path + " is of version " + shell->version + ", the program of " +
                           NUVRA_VERSION);
    }
    return shell;  // never closed: the window runs until the process ends
  }
  std::vector<std::string> tried = WindowModuleCandidates(dir);
  return Status::Error("the window module was found neither at " + tried.front() + " nor at " + tried.back());
}

}  // namespace

std::vector<std::string> WindowModuleCandidates(const std::string& exeDir) {
  return {exeDir + "/" + kWindowModuleName, exeDir + "/" + NUVRA_WINDOW_MODULE_INSTALLED + "/" + kWindowModuleName};
}

Result<const WindowShell*> LoadWindowShell() {
  static std::once_flag once;
  static Result<const WindowShell*>* loaded = nullptr;
  // An error is kept as well: later callers get the first outcome back, with no second attempt.
  std::call_once(once, [] { loaded = new Result<const WindowShell*>(load()); });
  return *loaded;
}

}  // namespace nuvra
