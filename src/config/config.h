// The settings store: the user's few settings in one JSON file, their defaults, the
// program's per-user data folder, and the expansion of user-typed folder names.
//
// The file is Dir()/"config.json", one JSON object written with two-space indentation and
// no trailing line break, keys in field order: port, scanRoots, devRoots, welcomed, exclude,
// kept. Reading
// it never fails (a broken file gives the defaults); writing reports the OS error.
//
// Thread-safety: the functions keep no state of their own and take no lock. The service
// serialises its writes of the file under its state lock; a Config is a plain value.
#ifndef NUVRA_CONFIG_CONFIG_H_
#define NUVRA_CONFIG_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/status.h"
#include "platform/places.h"

namespace nuvra {

// The settings record.
struct Config {
  int64_t Port = 0;                    // first loopback port tried in dev mode
  std::vector<std::string> ScanRoots;  // roots offered for the disk map; the first is the default
  std::vector<std::string> DevRoots;   // folders searched for project clutter
  bool Welcomed = false;               // the first-run screen was accepted
  // Exclusion patterns in gitignore syntax (base/ignore_pattern.h), relative to each scan
  // root and developer root. Kept as the user wrote them; ones that do not parse match nothing.
  std::vector<std::string> Exclude;
  // Folders the user marked to keep from this program (each holds a keep mark); the list
  // the settings show. The marks on disk decide; this only remembers where they were put.
  std::vector<std::string> Kept;

  // An empty list is written as null, unless it was read from the file as [] (then it is
  // written back as []). Whoever replaces a list resets its flag.
  bool scanRootsEmptyList = false;
  bool devRootsEmptyList = false;

  bool operator==(const Config&) const = default;
};

namespace config {

// The user's home folder ($HOME, else the user database) with its links resolved (as given
// when that fails), or "" when it cannot be found.
std::string Home();
// The program's folders for the current home folder and environment (platform/places.h),
// computed on every call.
AppDirs Dirs();
// The settings folder, Dirs().config ("." without any home folder): $XDG_CONFIG_HOME/nuvra on Linux,
// ~/Library/Application Support/NUVRA on macOS.
std::string Dir();
// The folder of the program's state (last scan, history, cleanup log, baselines),
// Dirs().state; the same folder as Dir() on macOS.
std::string StateDir();
// Dir()/config.json.
std::string file();

// The existing developer folders: of "dev", "Developer", "Projects", "projects", "Code",
// "code", "src", "repos", "workspace", in that order, each joined to the home folder, every
// one that is a directory (links followed). May be empty.
std::vector<std::string> DevDirs();

// Port 1313; DevRoots = DevDirs(); ScanRoots = home, DevDirs(), then the platform's extra
// roots (home/Library on macOS, none on Linux); not welcomed.
Config Default();

// The settings from file(), on top of Default(). Never fails and never writes: an unreadable
// or malformed file applies nothing; a key of the wrong type keeps its default while the
// others apply; port 0 becomes 1313; empty scan roots become the default ones; and an
// outdated default set naming a missing ~/dev is replaced (migrateAuthorDefaults).
Config Load();
// Decode(text) applies a settings file's text the way Load does, given the text.
Config Decode(std::string_view text);

// Creates Dir() (with parents, mode AppDirMode()) and writes the whole record to file() (mode 0644,
// content replaced). Returns the OS error, e.g. "open <path>: permission denied".
Status Save(const Config& c);
// The exact text Save writes.
std::string Encode(const Config& c);

// Trims white space; "~" is home; "~/rest" is home joined with rest; anything else is made
// absolute against the working directory. The result is cleaned lexically; links are not
// resolved and nothing is checked for existence.
std::string Expand(std::string_view typed);

// The lexically cleaned form of a path: repeated separators collapsed, "." dropped, ".."
// resolved against the element before it (never above "/"; kept at the start of a
// relative path), no trailing separator; "" becomes ".". Links are not looked at.
std::string CleanPath(std::string_view path);

// a and b joined with "/" and cleaned lexically (repeated slashes, "." and ".." resolved,
// no trailing slash); an empty element is left out; "" when both are empty.
std::string Join(const std::string& a, const std::string& b);

// The in-memory migration Load applies: when ScanRoots is exactly [home, home/dev,
// home/Library] and DevRoots exactly [home/dev], and home/dev is not a directory, both
// lists become those of Default(). Port and Welcomed stay.
void migrateAuthorDefaults(Config& c);

}  // namespace config
}  // namespace nuvra

#endif  // NUVRA_CONFIG_CONFIG_H_
