// The rules that decide whether a path may be touched at all.
//
// - assertSafe, the home rule: every removal and every mark stays strictly inside the
//   user's home folder. Only the parent of the path has its links resolved, so a link
//   inside the home folder may itself be removed even when it points elsewhere (removal
//   never follows it).
// - appSafe, the one exception: the main bundle of an application being uninstalled may
//   lie directly in "/Applications" or in the home folder's "Applications" folder.
// - notKept, the keep rule: nothing at or below a folder holding a keep mark
//   (scan/exclusions.h) is removed.
// - sacred, the protected places: well-known home folders as a whole, and media
//   libraries anywhere, cannot be marked for removal from the disk map.
//
// All comparisons are exact byte comparisons. The checks change nothing; their refusal
// texts are shown to the user unchanged.
//
// The one-argument forms use the home folder of the environment (`Home`); the forms
// taking `home` exist for callers that already hold it, and for tests.
//
// Thread-safety: pure functions of their arguments, the working directory and the file
// system's current state; safe from any thread.
#ifndef NUVRA_CLEAN_SAFETY_H_
#define NUVRA_CLEAN_SAFETY_H_

#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

namespace nuvra {

// The absolute, lexically cleaned form of path (joined to the working directory when
// relative), or "refusing to touch anything outside <home>". Fails with the working
// directory's error when it cannot be determined.
Result<std::string> assertSafe(const std::string& path, const std::string& home);
Result<std::string> assertSafe(const std::string& path);

// Ok, or "not an application bundle" / "Nuvra uninstalls only apps that sit in an
// Applications folder".
Status appSafe(const std::string& path, const std::string& home);
Status appSafe(const std::string& path);

// Ok, or "<folder> is marked to keep" when path (absolute, cleaned) lies at or below folder,
// the nearest folder holding a keep mark as keptFolderOf names it ("" for none); or
// "<path> holds <folder>, which is marked to keep" when one of the known kept folders lies
// below path (removing path would take it along).
Status notKept(const std::string& path, const std::function<std::string(const std::string&)>& keptFolderOf,
               const std::vector<std::string>& known);
// The same, looking at the file system (KeptFolderOf).
Status notKept(const std::string& path, const std::vector<std::string>& known);

// Empty when path may be marked, else the refusal text. path is taken as sent.
std::string sacred(const std::string& path, const std::string& home);
std::string sacred(const std::string& path);

// What sacred protects, in the order it tests them: the names of the home folders kept
// whole (compared as the home folder joined with the name; the platform's list, on Linux
// with the special folders named in user-dirs.dirs), and the endings of media libraries,
// protected wherever they lie. The status reply hands both to the window so that it
// offers marks only where they will be accepted.
std::vector<std::string> protectedNames(const std::string& home);
std::vector<std::string> protectedNames();
const std::vector<std::string>& libraryEndings();

// The resolved form of home used by the home rule: every link resolved, or home itself
// when that fails.
std::string resolvedHome(const std::string& home);

// Whether resolved (a path with its links resolved) lies inside or is resolvedHome.
bool withinResolvedHome(const std::string& resolved, const std::string& resolvedHome);

// The folder part of a cleaned path ("/a/b" -> "/a", "/a" -> "/", "a" -> ".").
std::string parentDir(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_CLEAN_SAFETY_H_
