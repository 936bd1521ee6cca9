// The desktop's file manager: showing an item in a window, and emptying the user's Trash.
//
// macOS asks Finder: `open -R <path>` to reveal, and osascript telling Finder to empty the
// Trash (waited for without a time limit: Finder may ask the user first).
//
// Linux has no Finder. Revealing asks the file manager over the session bus (the
// freedesktop org.freedesktop.FileManager1 ShowItems call, through `gdbus` or else
// `dbus-send`) and, when no file manager answers, opens the item's folder with `xdg-open`.
// Programs are found in $PATH and started from an argument vector, never a shell.
// Emptying empties each of the user's trash folders the way the desktop trash defines it
// (platform/freedesktop_trash.h): descriptor-relative, no link followed, no other mount
// entered. A trash folder that may not be listed is left as it is.
//
// Thread-safety: safe from any thread.
#ifndef NUVRA_PLATFORM_FINDER_H_
#define NUVRA_PLATFORM_FINDER_H_

#include <string>
#include <vector>

#include "base/status.h"

namespace nuvra {

// Shows path in a file manager window. Returns at once; whether anything was shown is
// not reported.
void RevealInFileManager(const std::string& path);

// Empties the Trash: on Linux each folder of trashDirs (platform/trash_dirs.h), on macOS
// through Finder (trashDirs unused). On failure the message is what the file manager (or
// the first failed removal) said, as it said it. A missing trash folder is empty.
Status EmptyTrash(const std::vector<std::string>& trashDirs);

// The file URI of an absolute path, every byte outside [A-Za-z0-9/._~-] percent-encoded.
std::string FileURI(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_FINDER_H_
