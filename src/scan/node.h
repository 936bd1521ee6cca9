// Node and BigFile: the disk tree of a scan and the large files found on the way.
//
// A Node is one directory of the walked tree, or a synthetic entry (Files or Aggregate set)
// that stands for loose files, for folded smaller items or for space no walk can see; a
// synthetic entry has no children and no directory of its own. Walked trees are at most eight
// levels deep (nodes stop at depth 7, pruning adds one synthetic level), so the recursive
// encoders below stay shallow; decoding refuses anything nested deeper than kMaxNodeDepth.
//
// Thread-safety: plain values.
#ifndef NUVRA_SCAN_NODE_H_
#define NUVRA_SCAN_NODE_H_

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nuvra {

struct Node {
  std::string Name;            // last path element; "~", "This Mac" or a label for synthetic ones
  std::string Path;            // full path; synthetic entries carry their directory's path
  int64_t Size = 0;            // allocated bytes of everything below
  std::vector<Node> Children;  // largest first after pruning
  bool Files = false;          // the "(loose files)" entry
  bool Aggregate = false;      // stands for many things or for unwalkable space
  bool Excluded = false;       // a folder an exclusion pattern keeps out of the walk: size 0, no children
  bool Kept = false;           // a walked folder holding a keep mark (scan/exclusions.h)
};

struct BigFile {
  std::string Path;   // full path of the file
  int64_t Size = 0;   // allocated bytes (blocks x 512), not the logical length
  int64_t Mtime = 0;  // last modification, Unix seconds
};

// Deepest nesting NodeFromJson accepts (the root is level 1).
inline constexpr int kMaxNodeDepth = 64;

// {"name","path","rawPath","size","children","files","aggregate","excluded","kept"} in that
// order; "rawPath" (the exact bytes of path, RawText) only where NeedsRawText, "children" is
// left out when empty, the flags when false.
nlohmann::ordered_json ToJson(const Node& node);
// {"path","size","mtime"} in that order.
nlohmann::ordered_json ToJson(const BigFile& file);

// Whether text is valid UTF-8 (so JSON shows it byte for byte).
bool ValidUTF8(const std::string& text);
// The bytes of text with every byte but ASCII letters, digits and "-._~/" written as "%XX"
// (upper-case hex), and back; FromRawText fails on anything else.
std::string RawText(const std::string& bytes);
// Whether a path's shown form may be mistaken for another's: it is not valid UTF-8 (its odd
// bytes show as U+FFFD), or it holds U+FFFD itself.
bool NeedsRawText(const std::string& path);
bool FromRawText(const std::string& raw, std::string* bytes);

// Reads a node written by ToJson; a "rawPath" gives the exact path and name. Missing keys keep their defaults; false on
// wrong types or nesting deeper than kMaxNodeDepth, in which case *out is unspecified.
bool NodeFromJson(const nlohmann::json& j, Node* out);
bool NodeFromJson(const nlohmann::ordered_json& j, Node* out);

}  // namespace nuvra

#endif  // NUVRA_SCAN_NODE_H_
