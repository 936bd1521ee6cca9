#include "platform/finder.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WaitForFile;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;

TEST(FileURI, EncodesEverythingButPlainPathBytes) {
  EXPECT_EQ(FileURI("/home/ada/My Files/a,b'c\"d\\e%f.txt"), "file:///home/ada/My%20Files/a%2Cb%27c%22d%5Ce%25f.txt");
  EXPECT_EQ(FileURI("/x/caf\xc3\xa9~_-.y"), "file:///x/caf%C3%A9~_-.y");
}

#if defined(__linux__)

TEST(RevealInFileManager, AsksFileManagerOverBusElseOpensFolder) {
  struct Case {
    const char* gdbus_exit;  // "" = no gdbus program at all
    const char* dbus_send_exit;
    const char* want_file;  // which fake program records the call
    const char* want_args;
  };
  const Case cases[] = {
      {"0", "0", "gdbus.args",
       "call --session --dest org.freedesktop.FileManager1 --object-path /org/freedesktop/FileManager1 "
       "--method org.freedesktop.FileManager1.ShowItems ['file:///h/My%20Stuff/x'] ''\n"},
      {"1", "0", "xdg-open.args", "/h/My Stuff\n"},
      {"", "0", "dbus-send.args",
       "--session --print-reply --reply-timeout=5000 --type=method_call --dest=org.freedesktop.FileManager1 "
       "/org/freedesktop/FileManager1 org.freedesktop.FileManager1.ShowItems "
       "array:string:file:///h/My%20Stuff/x string:\n"},
      {"", "1", "xdg-open.args", "/h/My Stuff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_file);
    TempDir bin;
    auto fake = [&](const char* name, const char* exit_code) {
      WriteProgram(bin.path(), name,
                   std::string("echo \"$*\" > \"") + bin.path() + "/" + name + ".args.tmp\"\n/bin/mv \"" + bin.path() +
                       "/" + name + ".args.tmp\" \"" + bin.path() + "/" + name + ".args\"\nexit " + exit_code + "\n");
    };
    if (*c.gdbus_exit) fake("gdbus", c.gdbus_exit);
    fake("dbus-send", c.dbus_send_exit);
    fake("xdg-open", "0");
    ScopedEnv path("PATH", bin.path());
    RevealInFileManager("/h/My Stuff/x");
    EXPECT_EQ(WaitForFile(bin / c.want_file), c.want_args);
    // Let the fallback (if any) finish before the fake programs go away.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

TEST(EmptyTrash, RemovesEveryEntryAndReportsTheFirstFailure) {
  TempDir home;
  WriteFile(home / ".Trash/a.nuvra-1", "x");
  WriteFile(home / ".Trash/dir.nuvra-2/deep/f", "x");
  WriteFile(home / ".Trash/.hidden", "x");
  std::vector<std::string> seen;
  Status s = EmptyTrash(home / ".Trash", [&](const std::string& entry) {
    seen.push_back(entry);
    if (entry == home / ".Trash/.hidden") return Status::Error("remove " + entry + ": permission denied", 13);
    return Status::Ok();
  });
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(s.message(), "remove " + (home / ".Trash/.hidden") + ": permission denied");

  EXPECT_TRUE(EmptyTrash(home / "missing", [](const std::string&) { return Status::Error("never"); }).ok());
  MakeDirs(home / "empty");
  EXPECT_TRUE(EmptyTrash(home / "empty", [](const std::string&) { return Status::Error("never"); }).ok());
}

#endif  // __linux__

}  // namespace
}  // namespace nuvra
