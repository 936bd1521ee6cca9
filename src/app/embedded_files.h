// The built user interface (ui/dist), compiled into the executable.
//
// Thread-safe: the table is immutable and lives for the whole process.
#ifndef NUVRA_APP_EMBEDDED_FILES_H_
#define NUVRA_APP_EMBEDDED_FILES_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace nuvra {

struct EmbeddedFile {
  std::string_view path;  // relative to the dist folder, e.g. "index.html", "assets/app-1a2b.js"
  std::string_view data;
  // The same bytes compressed at build time; empty where compressing does not pay (fonts,
  // images, tiny files).
  std::string_view gzip;
  std::string_view brotli;
  // A hash of data (hex digits), the root of the file's entity tags; empty in hand-made
  // tables, which then get no ETag.
  std::string_view etag;
};

// Every embedded file, sorted by path.
std::span<const EmbeddedFile> EmbeddedFiles();

}  // namespace nuvra

#endif  // NUVRA_APP_EMBEDDED_FILES_H_
