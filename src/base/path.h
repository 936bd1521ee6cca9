// Path helpers: the one set of joins, base names and parents, on paths as byte strings.
//
// Trailing slashes: BaseName and Parent ignore them ("a/b/" is "a/b"); LastElement does not
// (it is the text after the last slash, "" for "a/b/"), for paths known to have none where
// the raw text is wanted. None of them cleans "." or ".." elements or doubled slashes
// inside a path.
//
// Thread-safety: pure functions, except ListFolder, which reads the file system.
#ifndef NUVRA_BASE_PATH_H_
#define NUVRA_BASE_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// dir + "/" + name, without doubling a trailing "/" of dir. Empty when dir is empty, so that
// nothing is ever looked up relative to the working directory.
std::string JoinPath(std::string_view dir, std::string_view name);

// The last element of path, trailing slashes ignored: "c" for "/a/b/c/", "/" for "/" and
// "//", path itself when it has no slash, "" for "".
std::string_view BaseName(std::string_view path);

// The text after the last slash of path, as it is: "c" for "/a/b/c", "" for "/a/b/", path
// itself when it has no slash.
std::string_view LastElement(std::string_view path);

// The folder that holds path, trailing slashes ignored: "/a/b" for "/a/b/c/", "/" for "/a"
// and "/", "." when path has no slash (also for "").
std::string_view Parent(std::string_view path);

// s without ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view TrimSpace(std::string_view s);

// One entry of a listed folder. dir is what the listing reports: a link to a folder is not
// a folder.
struct Listed {
  std::string name;
  bool dir = false;
};
// The entries of the folder at path ("." and ".." left out), sorted by name; nullopt when it
// cannot be opened. A final symbolic link at path is followed.
std::optional<std::vector<Listed>> ListFolder(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_BASE_PATH_H_
