// The catalogue of known cache and data places, and runCatalog, which measures them, runs
// every hunt, sweeps the two general cache folders for loose caches and builds the groups.
//
// runCatalog runs on the discovery driver's thread and returns when every job it started
// has ended (see scan/hunt.h for the frame, its six slots and its progress accounting).
// Missing places start no job and count nowhere. Nothing is ever deleted here.
//
// Thread-safety: runCatalog may run beside another runCatalog; it keeps no state between
// calls. Claimed and the table are read-only and safe from any thread.
#ifndef NUVRA_SCAN_CATALOG_H_
#define NUVRA_SCAN_CATALOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "scan/progress.h"
#include "scan/report.h"

namespace nuvra {

// One catalogue row.
struct catalogRow {
  const char* group;  // key of the group the row is filed under
  const char* rel;    // relative to the home folder, or absolute when it begins with "/"
  const char* label;
  const char* note;
  const char* risk;
  const char* guard;  // "" when none
};

inline constexpr int kCatalogSize = 54;
extern const catalogRow kCatalog[kCatalogSize];

// At most this many loose caches are reported (the largest).
inline constexpr size_t kMaxLooseCaches = 30;

struct catalogFindings {
  std::vector<Item> caches;   // loose caches, largest first, registered as `caches`
  std::vector<Group> groups;  // non-empty groups in table order, rows largest first
};

// Measures the catalogue, runs the hunts in their fixed order and sweeps the loose caches.
// Throws only what a job's work threw (after every job has ended).
catalogFindings runCatalog(const std::string& home, const Register& reg, Progress& prog);

// Whether path lies strictly inside a catalogue place (relative places joined to home) or
// inside home's Library/Containers/com.docker.docker, Library/Developer or Applications.
bool Claimed(const std::string& home, const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_SCAN_CATALOG_H_
