// The catalogue of known cache and data places, and runCatalog, which measures them, runs
// every hunt, sweeps the general cache folders for loose caches and builds the groups.
//
// The places, hunts and texts differ by platform: each platform has one catalogue set
// (mac_catalog.cc, linux_catalog.cc), and PlatformCatalog() returns the one this build
// was made for. Both sets are data compiled everywhere, so each can be tested anywhere.
//
// runCatalog runs on the discovery driver's thread and returns when every job it started
// has ended (see scan/hunt.h for the frame, its six slots and its progress accounting).
// Missing places start no job and count nowhere. Nothing is ever deleted here.
//
// Thread-safety: runCatalog may run beside another runCatalog; it keeps no state between
// calls. Claimed and the tables are read-only and safe from any thread.
#ifndef NUVRA_DISCOVER_CATALOG_H_
#define NUVRA_DISCOVER_CATALOG_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discover/hunt.h"
#include "discover/owning_tools.h"
#include "discover/report.h"
#include "scan/progress.h"

namespace nuvra {

// One catalogue row.
//
// A place is relative to the home folder, absolute when it begins with "/", or inside an
// XDG base folder when it begins with "$C/" (cache), "$D/" (data) or "$G/" (config).
// `rel` may hold several places separated by "|", and a place may hold "*" components,
// each standing for every folder at that level (browser profiles): the row then covers
// every matching folder as its Paths, and its Path is the first place up to its first "*"
// (or the first place's parent when it has none).
struct CatalogRow {
  const char* group;  // key of the group the row is filed under
  const char* rel;    // the place(s), as above
  const char* label;
  const char* note;
  const char* risk;
  const char* guard;  // "" when none
  // Key of the owning tool's command (scan/owning_tools.h) that cleans the row when the
  // tool is installed; "" when the row is removed as files.
  const char* tool = "";
  // Without its tool, the row is only reviewed (its files must not be removed one by one).
  bool toolOnly = false;
  // Lock file place(s), as `rel`, that the running owner holds: any present marks the row
  // busy, beside the guard process.
  const char* lock = "";
  // A command shown to the user for a row NUVRA never cleans ("" when none).
  const char* shown = "";
};

// The macOS rows.
inline constexpr int kCatalogSize = 54;
extern const CatalogRow kCatalog[kCatalogSize];

// The note of a folder its owner marked as a cache with a CACHEDIR.TAG.
inline constexpr char kTaggedCacheNote[] =
    "Marked as a cache by the program that made it (CACHEDIR.TAG) — rebuilt on demand";

// At most this many loose caches are reported (the largest).
inline constexpr size_t kMaxLooseCaches = 30;

using HuntFn = void (*)(Hunt&);

// Everything about discovery that depends on the platform.
struct CatalogSet {
  std::span<const CatalogRow> rows;
  std::span<const HuntFn> hunts;  // run in this order after the rows are announced
  // Folders (places as in CatalogRow) whose subfolders are swept for loose caches.
  std::span<const char* const> looseFolders;
  // Names of subfolders never swept; a final "*" matches any rest of the name.
  std::span<const char* const> neverTouch;
  // Places other hunts cover, besides the rows' own (see Claimed).
  std::span<const char* const> claimedExtra;
  std::span<const OwningCommand> commands;  // owning tools' commands rows may name
  std::span<const OwningProgram> programs;  // where each owning tool is accepted
  std::span<const GroupInfo> groups;        // the groups in report order
};

extern const CatalogSet kMacCatalogSet;
extern const CatalogSet kLinuxCatalogSet;

// The set of this build's platform.
const CatalogSet& PlatformCatalog();

struct CatalogFindings {
  std::vector<Item> caches;   // loose caches, largest first, registered as `caches`
  std::vector<Group> groups;  // non-empty groups in table order, rows largest first
};

// Measures the platform's catalogue, runs its hunts in their fixed order and sweeps the
// loose caches. pins are the toolchain versions projects under the developer roots name.
// Throws only what a job's work threw (after every job has ended).
CatalogFindings runCatalog(const std::string& home, const Register& reg, Progress& prog, const ProjectPins& pins = {});
CatalogFindings runCatalogOf(const CatalogSet& set, const std::string& home, const Register& reg, Progress& prog,
                             const ProjectPins& pins = {});

// Whether path lies strictly inside a place of the platform's catalogue (rows and claimed
// extras; XDG places resolved from the environment).
bool Claimed(const std::string& home, const std::string& path);
bool claimedBy(const CatalogSet& set, const std::string& home, const XdgDirs& xdg, const std::string& path);

// Whether name matches a never-touch entry (exactly, or by prefix for an entry ending "*").
bool neverTouched(std::span<const char* const> list, std::string_view name);

// The folders matching a place with "*" components (listed without following links),
// sorted; the place itself when it has none and exists. Places resolve as Hunt::abs.
std::vector<std::string> expandPlace(const Hunt& h, std::string_view place);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_CATALOG_H_
