/*
 * Checks the URI encoding and, on Linux, revealing and emptying with real processes and folders.
 * The reveal test fills a temporary PATH folder with fake programs that record their arguments,
 * then compares the record of the one expected to run last. The trash test builds trash folders in
 * a temporary home and checks what is left and which failure is reported.
 */
#include "platform/finder.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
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
  // dbus-send is tried only when gdbus is missing. A gdbus that runs and fails leads straight to
  // xdg-open, so the second row expects xdg-open although dbus-send would succeed.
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
      // The record is written under a temporary name and then moved, so the waiting test cannot
      // read half of it. mv has an absolute path because PATH holds just the fake programs.
      WriteProgram(bin.path(), name,
                   std::string("echo \"$*\" > \"") + bin.path() + "/" + name + ".args.tmp\"\n/bin/mv \"" + bin.path() +
                       "/" + name + ".args.tmp\" \"" + bin.path() + "/" + name + ".args\"\nexit " + exit_code + "\n");
    };
    if (*c.gdbus_exit) fake("gdbus", c.gdbus_exit);
    fake("dbus-send", c.dbus_send_exit);
    fake("xdg-open", "0");
    ScopedEnv path("PATH", bin.path());
    RevealInFileManager("/h/My Stuff/x");
    // The recording program is the last one the reveal runs: nothing is left to start once
    // its record is there.
    EXPECT_EQ(WaitForFile(bin / c.want_file), c.want_args);
  }
}

TEST(EmptyTrash, EmptiesEveryTrashFolderAndReportsTheFirstFailure) {
  TempDir home;
  const std::string homeTrash = home / ".local/share/Trash";
  // The folders are used as given, so 1000 need not be the id of the user running the test.
  const std::string volumeTrash = home / "vol/.Trash-1000";
  for (const std::string& t : {homeTrash, volumeTrash}) {
    WriteFile(t + "/files/dir/deep/f", "x");
    WriteFile(t + "/info/dir.trashinfo", "[Trash Info]\n");
  }
  WriteFile(home / "elsewhere/files/keep", "x");
  // The link leads to a folder with a files/ of its own: following it would delete keep.
  ASSERT_EQ(symlink((home / "elsewhere").c_str(), (home / "linked").c_str()), 0);
  // The refused link stands before volumeTrash, which shows that a failure does not stop the later
  // folders.
  Status s = EmptyTrash({homeTrash, home / "linked", home / "missing/Trash", volumeTrash});
  EXPECT_EQ(s.message(), home / "linked is not a folder (a link or a file)");
  for (const std::string& t : {homeTrash, volumeTrash}) {
    EXPECT_TRUE(std::filesystem::is_empty(t + "/files")) << t;
    EXPECT_TRUE(std::filesystem::is_empty(t + "/info")) << t;
  }
  EXPECT_TRUE(Exists(home / "elsewhere/files/keep"));
  EXPECT_TRUE(EmptyTrash({}).ok());
}

#endif  // __linux__

}  // namespace
}  // namespace nuvra
