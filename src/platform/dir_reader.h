// DirReader: lists the entries of an open directory descriptor, fast and without re-resolving
// any path. Plus the two descriptor-relative opens that a depth-first walk needs.
//
// On Linux the listing uses getdents64 into one reusable 32 KiB buffer (one or two system
// calls for a typical folder); elsewhere it uses fdopendir/readdir on a duplicate of the
// descriptor. Names are bytes, handed out NUL-terminated and valid until the next call.
// "." and ".." are never returned.
//
// Thread-safety: a DirReader is used by one thread at a time; keep one per thread and reuse it.
// The free functions are safe from any thread.
#ifndef NUVRA_PLATFORM_DIR_READER_H_
#define NUVRA_PLATFORM_DIR_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nuvra {

struct DirEntry {
  const char* name;    // NUL-terminated; valid until the next Next() or Start()
  size_t len;          // strlen(name)
  unsigned char type;  // DT_DIR, DT_REG, ... or DT_UNKNOWN when the file system does not say
};

class DirReader {
 public:
  DirReader();
  ~DirReader();
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Starts listing fd from its beginning. The descriptor stays the caller's; it must stay
  // open until Next() returned false. Ends any listing still under way.
  void Start(int fd);
  // The next entry. False at the end, or on a read error (then error() is the errno).
  bool Next(DirEntry* e);
  int error() const { return err_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int err_ = 0;
};

// openat(dirfd, name) as a directory, never following a final symbolic link, close-on-exec.
// -1 with errno on failure (ENOTDIR, ELOOP for a link, EACCES, ...).
int OpenDirAt(int dirfd, const char* name);

// Opens ".." of the open directory childfd and checks that it is still the directory with
// the given device and inode (it may have been moved meanwhile). -1 with errno on failure;
// errno ESTALE when it is another directory now.
int ReopenParent(int childfd, uint64_t dev, uint64_t ino);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_DIR_READER_H_
