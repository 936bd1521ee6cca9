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
  // The whole entry (with its compressed twins and tag), or null.
  const EmbeddedFile* FindFile(std::string_view rel) const;
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;  // sorted by path
};

// The embedded tree. A build without "index.html" in it is broken: the process stops.
const AssetTree& Assets();

// Answers GET and HEAD from tree: the request path is cleaned, "/" names "index.html", and
// a file is sent with the Content-Type of its extension (for HEAD too; the transport leaves
// the body out). Anything else is the plain-text 404 "404 page not found".
//
// A file with compressed twins is sent in the form Accept-Encoding picks
// (server/accept_encoding.h), with Content-Encoding and "Vary: Accept-Encoding"; nothing is
// compressed here. Each form has its own strong ETag (the content hash, plus "-br" or "-gzip"),
// and a request whose If-None-Match names it gets 304 without a body. Names under assets/
// carry their content hash and never change: "Cache-Control: public, max-age=31536000,
// immutable"; every other file (index.html) is "no-cache", so it is checked every time.
Handler FileServer(const AssetTree& tree);

}  // namespace nuvra

#endif  // NUVRA_APP_ASSETS_H_
