// The move of the program's files from an earlier layout (platform/places.h, LegacyFolders)
// to the current one, run at start before anything reads them.
//
// Each entry moves by rename; across file systems a regular file is copied (to a temporary
// name, synced, then renamed into place) and only then removed from the old folder. An
// entry whose new place is taken, or that cannot be moved, stays where it was, and the
// reason is returned. Emptied old folders are removed; folders still holding something stay.
// Nothing is followed through a link: old folders are opened without following a final
// link, and entries are moved as they are.
//
// Thread-safety: touches only the folders it is given; run it once, before other threads.
#ifndef NUVRA_CONFIG_MIGRATE_H_
#define NUVRA_CONFIG_MIGRATE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/places.h"

namespace nuvra::config {

// Moves what the folders hold, creating missing target folders with mode. Returns one
// text per entry or folder that stayed behind, "" entries never; empty when all went well
// or there was nothing to move.
std::vector<std::string> MigrateLegacy(const std::vector<LegacyFolder>& folders, mode_t mode);

}  // namespace nuvra::config

#endif  // NUVRA_CONFIG_MIGRATE_H_
