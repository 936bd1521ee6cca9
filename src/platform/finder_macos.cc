// macOS: Finder does both.
#include <chrono>
#include <string>

#include "platform/finder.h"
#include "platform/process.h"

namespace nuvra {

namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

void RevealInFileManager(const std::string& path) { launch("open", {"-R", path}); }

Status EmptyTrash(const std::string& trashDir, const TrashEntryRemover& remove) {
  (void)trashDir;
  (void)remove;
  // Finder may ask the user before it empties the Trash: wait as long as that takes.
  CommandResult r = RunCommand(Command{
      .program = "osascript",
      .args = {"-e", "tell application \"Finder\" to empty trash"},
      .limit = std::chrono::hours(24 * 365),
      .combined = true,
  });
  if (r.status.ok()) return Status::Ok();
  return Status::Error(Trim(r.output));
}

}  // namespace nuvra
