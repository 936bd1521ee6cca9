// The desktop's file manager: showing an item in a window, and emptying the user's Trash.
//
// macOS asks Finder: `open -R <path>` to reveal, and osascript telling Finder to empty the
// Trash (waited for without a time limit: Finder may ask the user first).
//
// Linux has no Finder. Revealing asks the file manager over the session bus (the
// freedesktop org.freedesktop.FileManager1 ShowItems call, through `gdbus` or else
// `dbus-send`) and, when no file manager answers, opens the item's folder with `xdg-open`.
// Programs are found in $PATH and started from an argument vector, never a shell.
// Emptying removes every entry of the Trash folder with the caller's removal operation,
// so the same safety and link rules hold as for any other removal.
//
// Thread-safety: safe from any thread.
#ifndef NUVRA_PLATFORM_FINDER_H_
#define NUVRA_PLATFORM_FINDER_H_

#include <functional>
#include <string>

#include "base/status.h"

namespace nuvra {

// Shows path in a file manager window. Returns at once; whether anything was shown is
// not reported.
void RevealInFileManager(const std::string& path);

// Removes one entry of the Trash folder for good, given its full path.
using TrashEntryRemover = std::function<Status(const std::string& entry)>;

// Empties the Trash folder trashDir. On failure the message is what the file manager (or
// the first failed removal) said, as it said it. A missing Trash folder is empty. remove
// is used on Linux only.
Status EmptyTrash(const std::string& trashDir, const TrashEntryRemover& remove);

// The file URI of an absolute path, every byte outside [A-Za-z0-9/._~-] percent-encoded.
std::string FileURI(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_FINDER_H_
