// Deleted files that processes still hold, found through /proc with fixture processes.
#include "platform/open_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/testing/fixtures.h"
#include "tests/testing/holder_process.h"

namespace nuvra {
namespace {

#if defined(__linux__)

using testing::HolderProcess;
using testing::TempDir;

// A file of bytes allocated bytes; its device and allocated size come back.
struct Made {
  uint64_t dev;
  int64_t allocated;
};
Made allocate(const std::string& path, off_t bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(posix_fallocate(fd, 0, bytes), 0);
  struct stat st;
  fstat(fd, &st);
  close(fd);
  return {static_cast<uint64_t>(st.st_dev), static_cast<int64_t>(st.st_blocks) * 512};
}

TEST(OpenFiles, DeletedFileIsCountedOnceAndNamesEveryHolder) {
  TempDir dir;
  Made f = allocate(dir / "log", 8 << 20);
  HolderProcess writer(dir.path(), "log-keeper", dir / "log", true);
  ASSERT_GT(writer.pid(), 0);
  // A second process opens the same deleted file through the first one's descriptor.
  HolderProcess reader(dir.path(), "log-reader", "/proc/" + std::to_string(writer.pid()) + "/fd/3", false);
  ASSERT_GT(reader.pid(), 0);

  auto ours = [&](int64_t pid) { return pid == writer.pid() || pid == reader.pid(); };
  DeletedOpenFiles got = FindDeletedOpenFiles(f.dev, ours);
  EXPECT_TRUE(got.measurable);
  EXPECT_EQ(got.bytes, f.allocated);  // two processes, two descriptors each: one inode
  ASSERT_EQ(got.holders.size(), 2u);
  // Equal bytes: by pid.
  const DeletedFileHolder& first = writer.pid() < reader.pid() ? got.holders[0] : got.holders[1];
  const DeletedFileHolder& second = writer.pid() < reader.pid() ? got.holders[1] : got.holders[0];
  EXPECT_EQ(first.pid, writer.pid());
  EXPECT_EQ(first.name, "log-keeper");
  EXPECT_EQ(first.bytes, f.allocated);
  EXPECT_EQ(second.pid, reader.pid());
  EXPECT_EQ(second.name, "log-reader");
  EXPECT_EQ(second.bytes, f.allocated);

  // Another device holds nothing of it.
  EXPECT_EQ(FindDeletedOpenFiles(f.dev + 1, ours).bytes, 0);
}

TEST(OpenFiles, FilesThatStillHaveANameAreNotDeleted) {
  TempDir dir;
  // Named like the kernel's mark for a deleted file, but alive.
  Made f = allocate(dir / "x (deleted)", 1 << 20);
  HolderProcess holder(dir.path(), "holder", dir / "x (deleted)", false);
  ASSERT_GT(holder.pid(), 0);
  DeletedOpenFiles got = FindDeletedOpenFiles(f.dev, [&](int64_t pid) { return pid == holder.pid(); });
  EXPECT_TRUE(got.measurable);
  EXPECT_EQ(got.bytes, 0);
  EXPECT_TRUE(got.holders.empty());
}

#endif  // __linux__

}  // namespace
}  // namespace nuvra
