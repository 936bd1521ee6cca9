#include "app/assets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/mux.h"
#include "shell/window_router.h"

namespace nuvra {

std::optional<std::string_view> AssetTree::Find(std::string_view rel) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), rel,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files_.end() || it->path != rel) return std::nullopt;
  return it->data;
}

const AssetTree& Assets() {
  static const AssetTree* tree = [] {
    auto* t = new AssetTree(EmbeddedFiles());
    if (!t->Find("index.html")) {
      std::fprintf(stderr, "NUVRA: the embedded user interface has no index.html\n");
      std::abort();
    }
    return t;
  }();
  return *tree;
}

Handler FileServer(const AssetTree& tree) {
  return [&tree](const Request& r, Reply& w) {
    std::string rel = CleanRootedPath(r.path).substr(1);
    if (rel.empty()) rel = "index.html";
    auto data = tree.Find(rel);
    if (!data) {
      writeNotFound(w);
      return;
    }
    w.status = 200;
    w.setHeader("Content-Type", std::string(ContentTypeFor(rel)));
    // Also for HEAD: the transport sends the length and leaves the body out.
    w.body.assign(data->data(), data->size());
  };
}

}  // namespace nuvra
