/*
 * Finds embedded files by path and serves them over HTTP. Assets() builds the process-wide tree on
 * first use, and FileServer turns a request path into a key for FindFile, then picks a stored
 * form, sets the caching headers and answers 304 or 200. The coding is chosen before the tag and
 * body because both depend on it.
 */
#include "app/assets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/accept_encoding.h"
#include "server/mux.h"
#include "shell/window_router.h"

namespace nuvra {

std::optional<std::string_view> AssetTree::Find(std::string_view rel) const {
  const EmbeddedFile* f = FindFile(rel);
  if (!f) return std::nullopt;
  return f->data;
}

// The tree is built once, on the first call, and not freed, so the returned reference stays valid
// even during process exit.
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

namespace {

// Vite puts every file whose name carries its content hash under assets/.
bool hashedName(std::string_view rel) { return rel.starts_with("assets/"); }

// Whether an If-None-Match value names tag (or is "*"). Weak tags match too, as the
// header's comparison is the weak one.
bool noneMatchHas(std::string_view header, std::string_view tag) {
  // Each pass cuts off one comma-separated item: W/"x", W/"t" yields "x" and then "t" once blanks
  // and the W/ prefix are gone. The quotes stay, so tag must be passed with its own.
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
  }
  return false;
}

}  // namespace

const EmbeddedFile* AssetTree::FindFile(std::string_view rel) const {
  // The binary search relies on files_ being sorted by path. It yields the first entry not below
  // rel, so "assets" can land on "assets/app.js"; the equality check turns that into null.
  auto it = std::lower_bound(files_.begin(), files_.end(), rel,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files_.end() || it->path != rel) return nullptr;
  return &*it;
}

Handler FileServer(const AssetTree& tree) {
  // The handler keeps a reference, so tree must outlive it.
  return [&tree](const Request& r, Reply& w) {
    std::string rel = CleanRootedPath(r.path).substr(1);
    if (rel.empty()) rel = "index.html";
    const EmbeddedFile* file = tree.FindFile(rel);
    if (!file) {
      writeNotFound(w);
      return;
    }
    ContentCoding coding = ChooseCoding(r.header("Accept-Encoding"), !file->gzip.empty(), !file->brotli.empty());
    std::string_view body = coding == ContentCoding::kBrotli ? file->brotli
                            : coding == ContentCoding::kGzip ? file->gzip
                                                             : file->data;
    // Cache-Control, Vary and ETag are set before the 304 return so that both answers carry them.
    w.setHeader("Cache-Control", hashedName(rel) ? "public, max-age=31536000, immutable" : "no-cache");
    if (!file->gzip.empty() || !file->brotli.empty()) w.setHeader("Vary", "Accept-Encoding");
    if (!file->etag.empty()) {
      // One tag per representation: the compressed forms are other bytes.
      std::string tag = "\"" + std::string(file->etag);
      if (coding != ContentCoding::kIdentity) tag += "-" + std::string(CodingName(coding));
      tag += "\"";
      w.setHeader("ETag", tag);
      if (noneMatchHas(r.header("If-None-Match"), tag)) {
        w.status = 304;
        return;
      }
    }
    w.status = 200;
    w.setHeader("Content-Type", std::string(ContentTypeFor(rel)));
    if (coding != ContentCoding::kIdentity) w.setHeader("Content-Encoding", std::string(CodingName(coding)));
    // Also for HEAD: the transport sends the length and leaves the body out.
    w.body.assign(body.data(), body.size());
  };
}

}  // namespace nuvra
