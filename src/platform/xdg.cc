#include "platform/xdg.h"

#include <cstdlib>

namespace nuvra {
namespace {

// The folder of variable name; rel is its default under home, nullptr when it has none.
std::string pick(const EnvLookup& lookup, const char* name, const std::string& home, const char* rel) {
  std::optional<std::string> v = lookup(name);
  // Only an absolute value counts; a NUL byte could not be a path the kernel sees whole.
  if (v && !v->empty() && v->front() == '/' && v->find('\0') == std::string::npos) {
    while (v->size() > 1 && v->back() == '/') v->pop_back();
    return *v;
  }
  if (home.empty() || rel == nullptr) return "";
  std::string out = home;
  if (out.back() != '/') out += '/';
  return out + rel;
}

}  // namespace

XdgDirs ResolveXdg(const std::string& home, const EnvLookup& lookup) {
  return XdgDirs{
      .cache = pick(lookup, "XDG_CACHE_HOME", home, ".cache"),
      .data = pick(lookup, "XDG_DATA_HOME", home, ".local/share"),
      .config = pick(lookup, "XDG_CONFIG_HOME", home, ".config"),
      .state = pick(lookup, "XDG_STATE_HOME", home, ".local/state"),
      .runtime = pick(lookup, "XDG_RUNTIME_DIR", home, nullptr),
  };
}

XdgDirs XdgFromEnv(const std::string& home) {
  return ResolveXdg(home, [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace nuvra
