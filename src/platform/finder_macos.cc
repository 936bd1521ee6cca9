// macOS: Finder does both.
#include <chrono>
#include <string>

#include "platform/finder.h"
#include "platform/process.h"

namespace nuvra {

void RevealInFileManager(const std::string& path) { launch("open", {"-R", path}); }

Status EmptyTrash(const std::vector<std::string>& trashDirs) {
  (void)trashDirs;
  // Finder may ask the user before it empties the Trash: wait as long as that takes.
  CommandResult r = RunCommand(Command{
      .program = "osascript",
      .args = {"-e", "tell application \"Finder\" to empty trash"},
      .limit = std::chrono::hours(24 * 365),
      .combined = true,
  });
  if (r.status.ok()) return Status::Ok();
  return Status::Error(r.output);
}

}  // namespace nuvra
