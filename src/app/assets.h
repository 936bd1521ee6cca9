// Assets: the built user interface compiled into the executable, as a file tree rooted at
// its dist folder ("index.html", "assets/..."), and the dev-mode file server over it.
//
// Thread-safety: the tree is immutable and lives for the whole process.
#ifndef NUVRA_APP_ASSETS_H_
#define NUVRA_APP_ASSETS_H_

#include <optional>
#include <span>
#include <string_view>

#include "app/embedded_files.h"
#include "server/http.h"

namespace nuvra {

class AssetTree {
 public:
  explicit AssetTree(std::span<const EmbeddedFile> files) : files_(files) {}
  // The bytes of the file at rel (relative to the tree's root, no leading slash).
  std::optional<std::string_view> Find(std::string_view rel) const;
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;  // sorted by path
};

// The embedded tree. A build without "index.html" in it is broken: the process stops.
const AssetTree& Assets();

// Answers GET and HEAD from tree: the request path is cleaned, "/" names "index.html", and
// a file is sent with the Content-Type of its extension (for HEAD too; the transport leaves
// the body out). Anything else is the plain-text 404 "404 page not found".
Handler FileServer(const AssetTree& tree);

}  // namespace nuvra

#endif  // NUVRA_APP_ASSETS_H_
