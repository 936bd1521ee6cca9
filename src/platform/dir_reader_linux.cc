// Linux listing: getdents64 straight into one buffer, no DIR stream in between.
#include <dirent.h>
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "platform/dir_reader.h"

namespace nuvra {

namespace {

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr size_t kBufSize = 32 * 1024;

}  // namespace

struct DirReader::Impl {
  // Records are read in place as structs with 64-bit fields, so the buffer must be aligned for
  // them.
  alignas(8) char buf[kBufSize];
  long len = 0;  // bytes in buf
  long off = 0;  // next record
  int fd = -1;
  // Starts out true, so Next() before any Start() returns false without a system call.
  bool done = true;
};

DirReader::DirReader() : impl_(new Impl) {}
DirReader::~DirReader() = default;

void DirReader::Start(int fd) {
  impl_->fd = fd;
  impl_->len = impl_->off = 0;
  impl_->done = false;
  err_ = 0;
}

bool DirReader::Next(DirEntry* e) {
  Impl& s = *impl_;
  for (;;) {
    while (s.off < s.len) {
      auto* d = reinterpret_cast<LinuxDirent64*>(s.buf + s.off);
      // Records vary in length, so d_reclen leads to the next one. The step comes before the dot
      // entries are skipped; otherwise the continue below would meet the same record forever.
      s.off += d->d_reclen;
      const char* n = d->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      e->name = n;
      e->len = std::strlen(n);
      e->type = d->d_type;
      return true;
    }
    if (s.done) return false;
    long n = syscall(SYS_getdents64, s.fd, s.buf, kBufSize);
    if (n <= 0) {
      if (n < 0) err_ = errno;
      s.done = true;
      s.len = s.off = 0;
      return false;
    }
    s.len = n;
    s.off = 0;
  }
}

}  // namespace nuvra
