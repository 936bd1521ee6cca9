// The per-platform table of places and words: where the program keeps its own files, which
// folders it proposes and protects, what a whole-disk scan leaves out, and the few texts
// the core shows that name the system. places_linux.cc and places_macos.cc each hold one
// platform's answers; nothing else in the core asks which system it runs on.
//
// Linux follows the XDG base directory rules (platform/xdg.h): settings under
// $XDG_CONFIG_HOME/nuvra, the program's state and crash reports under
// $XDG_STATE_HOME/nuvra, the window's web data and cache under $XDG_DATA_HOME/nuvra and
// $XDG_CACHE_HOME/nuvra, the lock in $XDG_RUNTIME_DIR when set; folders are made 0700.
// macOS keeps everything in ~/Library/Application Support/NUVRA and the crash reports in
// ~/Library/Logs/NUVRA, folders made 0755.
//
// Thread-safety: the Resolve and Read functions are pure apart from the lookup or the file
// they are given; the FromEnv forms read the process environment and must not run beside
// setenv.
#ifndef NUVRA_PLATFORM_PLACES_H_
#define NUVRA_PLATFORM_PLACES_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/xdg.h"

namespace nuvra {

// "linux" or "macos".
const char* PlatformName();

// The folders of the program's own files. A folder is "" when the home folder is unknown
// (and, for the lock, no runtime folder is set either).
struct AppDirs {
  std::string config;    // config.json
  std::string state;     // last-scan.json, state.json, cleanup.log, baselines, the dev token
  std::string crash;     // crash reports
  std::string webData;   // the window's web storage
  std::string webCache;  // the window's web cache
  std::string lock;      // the single-instance lock file's folder

  bool operator==(const AppDirs&) const = default;
};

AppDirs ResolveAppDirs(const std::string& home, const EnvLookup& lookup);
AppDirs AppDirsFromEnv(const std::string& home);

// The mode the program's folders are created with.
mode_t AppDirMode();

// Files of an earlier layout that belong elsewhere now. Each entry of `from` moves, under
// its own name, to the folder byName gives it, else to `to`; the names in `discard` are
// removed instead (a file, or a folder that is empty by then). `from` itself is removed
// once empty, and so are the folders of `prune`, in order, when empty.
struct LegacyFolder {
  std::string from;
  std::string to;
  std::vector<std::pair<std::string, std::string>> byName;
  std::vector<std::string> discard;
  std::vector<std::string> prune;
};

// The folders to move out of, in order; empty where the layout never changed.
std::vector<LegacyFolder> LegacyFolders(const std::string& home, const AppDirs& dirs);

// Scan roots offered besides home and the developer folders, for the defaults and for the
// settings' suggestions.
std::vector<std::string> DefaultExtraRoots(const std::string& home);
std::vector<std::string> SuggestedExtraRoots(const std::string& home);

// The folders whose entries are mounted volumes.
std::vector<std::string> VolumeFolders();

// The home folder entries kept whole (relative to home, compared as home joined with the
// name). configDir is the XDG settings folder, where Linux desktops keep user-dirs.dirs.
std::vector<std::string> ProtectedHomeNames(const std::string& home, const std::string& configDir);

// The names of the user's special folders in the text of a user-dirs.dirs file
// (XDG_DESKTOP_DIR="$HOME/Bureau", ...), relative to home, in the order of kinds
// Desktop, Documents, Downloads, Music, Pictures, Videos, Templates, Public. A kind the
// text does not name, or names outside home or as home itself, keeps its English default.
std::vector<std::string> UserDirNames(const std::string& text, const std::string& home);

// The top-level folders a scan of "/" leaves out.
const std::vector<std::string>& RootSkips();

// Whether the folder open at fd is on a kernel's pseudo file system (proc, sysfs, ...),
// which holds no files of the disk.
bool PseudoFileSystem(int fd);

// Texts of the core that name the system.
struct PlatformTexts {
  const char* rootName;         // the node of a whole-disk scan
  const char* systemGroupNote;  // the cleanup report's "System" group
  const char* refusedBySystem;  // an EACCES/EPERM explanation: this, " (", the error, ")",
  const char* refusedHint;      // then this
  const char* otherVolume;      // why an item on another volume cannot go to the Trash
  const char* revealRefused;    // the start of a failed reveal's error, before the reason
};
const PlatformTexts& Texts();

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_PLACES_H_
