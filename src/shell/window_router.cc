/*
 * Turns a request path into a key for the asset lookup and answers from the file when there is
 * one. The cleaned path serves only the lookup and the choice of content type, so the fallback
 * still receives the request as it came.
 */
#include "shell/window_router.h"

#include <array>
#include <vector>

namespace nuvra {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size check comes first because the subtraction would wrap around for a string shorter than
  // the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string CleanRootedPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // With i equal to the size, the last round sees an empty part, which is skipped; i then passes
  // the size and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // With nothing left to remove, ".." is ignored: "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string_view ContentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  for (const auto& [ext, type] : kTypes) {
    // The comparison is case-sensitive, so "a.PNG" gets the general type at the end.
    if (endsWith(path, ext)) return type;
  }
  return "application/octet-stream";
}

void RouteRequest(const AssetLookup& assets, const WindowHandler& fallback, const WindowRequest& req,
                  WindowReply& reply) {
  if (req.method == "GET") {
    // The cleaned path starts with a slash in every case, so substr(1) is valid even for "/",
    // which leaves an empty name.
    std::string rel = CleanRootedPath(req.path).substr(1);
    if (rel.empty()) rel = "index.html";
    if (std::optional<std::string_view> data = assets(rel)) {
      reply.status = 200;
      reply.headers = {{"Content-Type", std::string(ContentTypeFor(rel))}};
      reply.body.assign(data->data(), data->size());
      return;
    }
  }
  try {
    fallback(req, reply);
  } catch (...) {
    // One failed request must not take the window down: the page sees a server error.
    reply = WindowReply{
        500, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, "{\"error\":\"internal error\"}\n"};
  }
}

}  // namespace nuvra
