// The cleanup report: the rows that discovery finds, the groups they are filed under, and
// the callback that registers the candidate (discover/candidate.h) of every cleanable row.
//
// Every size is allocated bytes on disk. In the JSON of a report, a list without elements
// is written as null (readers treat a missing or null list as empty); records keep their
// field order.
//
// Thread-safety: plain values. `Register` callbacks must be safe to call from many
// threads at once; everything else is used by one thread at a time.
#ifndef NUVRA_DISCOVER_REPORT_H_
#define NUVRA_DISCOVER_REPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/status.h"
#include "discover/candidate.h"
#include "scan/exclusion_hits.h"

namespace nuvra {

// Risk vocabulary of an `Item`.
inline constexpr char kRiskSafe[] = "safe";      // rebuilt or fetched again without loss
inline constexpr char kRiskMind[] = "mind";      // removable; the user should look first
inline constexpr char kRiskReview[] = "review";  // measured and explained only, never cleaned

// `Action` values of an `Item`.
inline constexpr char kActionTool[] = "tool";
inline constexpr char kActionReview[] = "review";

// One row shown to the user. All fields but Path and Size are left out of the JSON when
// empty, zero or false. Times are Unix seconds.
struct Item {
  std::string ID;       // candidate id; empty for a row that cannot be cleaned
  std::string Path;     // the folder or file the row is about
  std::string Project;  // project folders: the project's label
  std::string Label;    // the row's title
  std::string Kind;     // project folders: the folder's own name; apps: the bundle id
  std::string Note;     // one sentence explaining the row
  std::string Risk;     // kRiskSafe, kRiskMind or kRiskReview
  std::string Version;
  int64_t Size = 0;
  int64_t LastActive = 0;
  std::string ActivitySource;  // "git", "mtime" or "none"
  int64_t Mtime = 0;
  bool Current = false;            // Node versions: the version in use
  std::vector<std::string> Paths;  // when present, exactly what cleaning removes
  std::string Action;              // kActionTool, kActionReview or empty
  std::string Tool;                // the tool command as shown to the user
  std::string Guard;               // process that must not run while cleaning
  bool Busy = false;               // the guard ran when the row was found
  int64_t Extra = 0;               // applications: leftovers outside the bundle
  bool TrashOnly = false;

  bool operator==(const Item&) const = default;
};

// A titled group of rows, largest first.
struct Group {
  std::string Key;
  std::string Title;
  std::string Sub;
  std::vector<Item> Items;

  bool operator==(const Group&) const = default;
};

// The fixed groups, in report order.
struct GroupInfo {
  const char* Key;
  const char* Title;
  const char* Sub;
};
extern const GroupInfo kGroupTable[8];

// The report of one cleanup discovery.
struct Cleanup {
  std::vector<Item> NodeModules;   // node_modules under the developer roots
  std::vector<Item> Artifacts;     // build-output folders under the developer roots
  std::vector<Item> Caches;        // loose caches, at most 30
  std::vector<Item> NodeVersions;  // installed Node versions
  std::vector<Item> BigFiles;      // filled by the scan service, never by discovery
  std::vector<Item> Info;          // informational rows
  std::vector<Group> Groups;       // catalogue and hunt results, in kGroupTable order
  int64_t TrashSize = 0;
  std::vector<std::string> TrashUnreadable;  // trash folders not counted: they may not be read
                                             // (left out of the JSON when empty)
  std::vector<std::string> DevRoots;         // the roots searched, in the order passed in
  int64_t DiskTotal = 0;                     // left out of the JSON when 0
  int64_t DiskFree = 0;                      // left out of the JSON when 0
  ExclusionHits ExcludeHits;                 // what the patterns kept out of the search; never in the JSON

  bool operator==(const Cleanup&) const = default;
};

// Registers one cleanable row and returns its id. Must be safe for concurrent use.
using Register = std::function<std::string(const Candidate&)>;

// Sorts rows by Size, largest first. The order of rows of equal size is not defined.
void sortBySize(std::vector<Item>& items);

// JSON encoding in field order (nlohmann's ordered_json, found by argument lookup).
void to_json(nlohmann::ordered_json& j, const Item& item);
void to_json(nlohmann::ordered_json& j, const Group& group);
void to_json(nlohmann::ordered_json& j, const Cleanup& report);

// Decoding of a stored report (base/json.h field rules: unknown keys are ignored, a
// missing or null key leaves the field empty, a value of the wrong type anywhere fails the
// whole decoding).
Result<Cleanup> DecodeCleanup(const nlohmann::ordered_json& j);
Result<Item> DecodeItem(const nlohmann::ordered_json& j);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_REPORT_H_
