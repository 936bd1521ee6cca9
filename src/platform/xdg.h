// The XDG base folders of the current user: where programs keep caches, data and settings.
//
// Each folder comes from its environment variable ($XDG_CACHE_HOME, $XDG_DATA_HOME,
// $XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_RUNTIME_DIR) when that holds an absolute path;
// an unset, empty or relative value gives the default under the home folder (.cache,
// .local/share, .config, .local/state; the runtime folder has none and stays empty). The
// base directory rules tell programs to ignore relative values, so a folder never depends
// on the working directory. Without a home folder the defaults are empty.
//
// Thread-safety: ResolveXdg is pure apart from the lookup it is given; XdgFromEnv reads
// the process environment and must not run beside setenv.
#ifndef NUVRA_PLATFORM_XDG_H_
#define NUVRA_PLATFORM_XDG_H_

#include <functional>
#include <optional>
#include <string>

namespace nuvra {

struct XdgDirs {
  std::string cache;    // $XDG_CACHE_HOME or ~/.cache
  std::string data;     // $XDG_DATA_HOME or ~/.local/share
  std::string config;   // $XDG_CONFIG_HOME or ~/.config
  std::string state;    // $XDG_STATE_HOME or ~/.local/state
  std::string runtime;  // $XDG_RUNTIME_DIR or ""

  bool operator==(const XdgDirs&) const = default;
};

// lookup(name) returns the value of an environment variable, nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

XdgDirs ResolveXdg(const std::string& home, const EnvLookup& lookup);

// ResolveXdg with the process environment.
XdgDirs XdgFromEnv(const std::string& home);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_XDG_H_
