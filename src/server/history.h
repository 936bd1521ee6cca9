// The scan history: per scan root, the size and folder count of its last completed walk,
// reported by the status endpoint as the expected totals of a running walk. Kept in the
// settings folder as "state.json": one object {"bytes": {root: n}, "dirs": {root: n}},
// two-space indentation, no trailing line break.
//
// Thread-safety: a scanHist lives in the service state and is guarded by the state lock;
// `save` runs while the caller holds it. loadHist runs once, before requests are served.
#ifndef NUVRA_SERVER_HISTORY_H_
#define NUVRA_SERVER_HISTORY_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace nuvra {

struct scanHist {
  std::map<std::string, int64_t> bytes;  // root -> size of the root node of its last walk
  std::map<std::string, int64_t> dirs;   // root -> folder count of that walk

  // Writes the history file (creating the settings folder, mode 0755; the file 0644,
  // content replaced). Every failure is ignored. REQUIRES: the state lock is held.
  void save() const;
};

// The settings folder joined with "state.json".
std::string histFile();

// Reads the history file. Never fails: an unreadable file gives empty maps, a decoding
// error keeps what was read before it, and a missing or null map is empty.
scanHist loadHist();

// The file's text, and its reading (the same rules as loadHist), apart from the disk.
std::string encodeHist(const scanHist& h);
scanHist decodeHist(std::string_view text);

}  // namespace nuvra

#endif  // NUVRA_SERVER_HISTORY_H_
