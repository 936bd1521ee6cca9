// Linux: the freedesktop file-manager interface for revealing, the freedesktop trash folders
// emptied by our own removal.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/path.h"
#include "platform/fda.h"
#include "platform/finder.h"
#include "platform/freedesktop_trash.h"
#include "platform/process.h"

namespace nuvra {

namespace {

constexpr std::chrono::milliseconds kBusLimit{10000};

// Asks the session's file manager to show uri, through gdbus or, when that program is
// missing, dbus-send. True when the file manager said yes.
bool ShowOverBus(const std::string& uri) {
  CommandResult gdbus = RunCommand(Command{
      .program = "gdbus",
      .args = {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
               "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
               // A GVariant text; the URI holds no quote or backslash (percent-encoded).
               "['" + uri + "']", "''"},
      .limit = kBusLimit,
  });
  if (gdbus.started) return gdbus.status.ok();
  CommandResult send = RunCommand(Command{
      .program = "dbus-send",
      .args = {"--session", "--print-reply", "--reply-timeout=5000", "--type=method_call",
               "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
               // array:string: splits at commas; the URI holds none (percent-encoded).
               "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"},
      .limit = kBusLimit,
  });
  return send.status.ok();
}

}  // namespace

void RevealInFileManager(const std::string& path) {
  // The bus call is waited for (to know whether to fall back), so it runs on its own short
  // thread and the caller returns at once.
  std::thread([path] {
    if (!ShowOverBus(FileURI(path))) launch("xdg-open", {std::string(Parent(path))});
  }).detach();
}

Status EmptyTrash(const std::vector<std::string>& trashDirs) {
  Status first;
  for (const std::string& dir : trashDirs) {
    // An unreadable trash folder was not counted either; it is left to its owner.
    if (!listableProbe(dir)) continue;
    Status s = EmptyTrashFolder(dir);
    if (!s.ok() && first.ok()) first = s;
  }
  return first;
}

}  // namespace nuvra
