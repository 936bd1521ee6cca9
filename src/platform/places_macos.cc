/*
 * Answers the platform table for macOS with fixed paths under the home folder and at the root.
 * Neither the environment nor a user-dirs.dirs file has a say: the parameters that carry them are
 * ignored, and ProtectedHomeNames returns its own list without going through UserDirNames.
 */
#include <cstdlib>

#include "platform/places.h"

namespace nuvra {

const char* PlatformName() { return "macos"; }

AppDirs ResolveAppDirs(const std::string& home, const EnvLookup&) {
  // Without a home every folder stays empty, so no path is built from the root.
  if (home.empty()) return {};
  const std::string dir = home + "/Library/Application Support/NUVRA";
  AppDirs d;
  d.config = dir;
  d.state = dir;
  d.crash = home + "/Library/Logs/NUVRA";
  d.webData = dir + "/WebKit";
  d.webCache = "";
  d.lock = dir;
  return d;
}

AppDirs AppDirsFromEnv(const std::string& home) {
  // The lookup is only there to fit the signature; ResolveAppDirs does not call it.
  return ResolveAppDirs(home, [](const char*) -> std::optional<std::string> { return std::nullopt; });
}

mode_t AppDirMode() { return 0755; }

std::vector<LegacyFolder> LegacyFolders(const std::string&, const AppDirs&) { return {}; }

std::vector<std::string> DefaultExtraRoots(const std::string& home) { return {home + "/Library"}; }

std::vector<std::string> SuggestedExtraRoots(const std::string& home) { return {home + "/Library", "/Applications"}; }

std::vector<std::string> VolumeFolders() { return {"/Volumes"}; }

std::vector<std::string> UserDirNames(const std::string&, const std::string&) { return {}; }

std::vector<std::string> ProtectedHomeNames(const std::string&, const std::string&) {
  return {"Library",      "Documents", "Desktop", "Downloads", "Pictures", "Movies", "Music",
          "Applications", "Public",    ".ssh",    ".gnupg",    ".config",  ".Trash"};
}

const std::vector<std::string>& RootSkips() {
  // The data volume is mounted under /System/Volumes and also shows through at paths such as
  // /Users, so entering it would meet the same files twice.
  static const std::vector<std::string> kSkips = {"/System/Volumes", "/Volumes", "/dev", "/.vol",   "/.nofollow",
                                                  "/.resolve",       "/home",    "/net", "/Network"};
  return kSkips;
}

// The descriptor is not examined: each folder counts as holding files of the disk.
bool PseudoFileSystem(int) { return false; }

const PlatformTexts& Texts() {
  static const PlatformTexts kTexts = {
      .rootName = "This Mac",
      .systemGroupNote = "outside your home \u2014 Nuvra measures and explains, macOS does the cleaning",
      .refusedBySystem = "macOS would not allow it",
      .refusedHint = " \u2014 the item is protected, or NUVRA needs Full Disk Access",
      .otherVolume = "it lives on another volume, so it cannot be moved to this Mac's Trash",
      .revealRefused = "Finder said no: ",
  };
  return kTexts;
}

}  // namespace nuvra
