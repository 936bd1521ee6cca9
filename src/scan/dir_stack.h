// DirStack: the explicit depth-first stack behind the tree walk and DirSize.
//
// Each frame is one directory whose entries have been listed, with its descriptor and the
// names of the subdirectories still to enter. Descending pushes a frame opened relative to
// the parent's descriptor; finishing pops it. The stack lives on the heap, so any depth the
// disk holds is fine on a small thread stack.
//
// At most kMaxOpenDirs descriptors are held open per stack: beyond that the lowest open frame
// gives its descriptor up. When the walk comes back to such a frame it is reopened through
// ".." of the child just finished and must still be the same directory (device and inode);
// if it is not (it was moved meanwhile) the frame is marked broken and the subdirectories it
// had still to enter are dropped, and so on upwards for closed ancestors.
//
// Thread-safety: one stack per thread.
#ifndef NUVRA_SCAN_DIR_STACK_H_
#define NUVRA_SCAN_DIR_STACK_H_

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dir_reader.h"

namespace nuvra {

inline constexpr size_t kMaxOpenDirs = 32;

struct DirFrame {
  int fd = -1;          // -1 while closed to save descriptors, or when broken
  uint64_t ino = 0;     // identity of this directory on the walk's device
  bool broken = false;  // descriptor lost for good; nothing more is entered below
  std::string pending;  // subdirectories to enter: 8-byte inode, name, NUL; in listing order
  size_t next = 0;      // offset of the next one in pending

  void addSubdir(uint64_t childIno, const char* name, size_t len) {
    char raw[sizeof childIno];
    std::memcpy(raw, &childIno, sizeof raw);
    pending.append(raw, sizeof raw);
    pending.append(name, len);
    pending.push_back('\0');
  }
  // The next subdirectory to enter; name stays valid until the frame is changed or moved.
  bool nextSubdir(uint64_t* childIno, const char** name, size_t* len) {
    if (next >= pending.size()) return false;
    std::memcpy(childIno, pending.data() + next, sizeof *childIno);
    *name = pending.data() + next + sizeof *childIno;
    *len = std::strlen(*name);
    next += sizeof *childIno + *len + 1;
    return true;
  }
  // Drops the subdirectories not yet entered and says how many there were.
  int64_t dropPending() {
    int64_t n = 0;
    for (size_t i = next; i < pending.size();) {
      i += sizeof(uint64_t);
      i += std::strlen(pending.data() + i) + 1;
      ++n;
    }
    std::string().swap(pending);
    next = 0;
    return n;
  }
};

// Frame: a DirFrame with whatever the walk keeps per directory.
template <class Frame>
class DirStack {
 public:
  explicit DirStack(uint64_t dev) : dev_(dev) {}
  ~DirStack() {
    for (Frame& f : frames_) {
      if (f.fd >= 0) ::close(f.fd);
    }
  }
  DirStack(const DirStack&) = delete;
  DirStack& operator=(const DirStack&) = delete;

  bool empty() const { return frames_.empty(); }
  size_t size() const { return frames_.size(); }
  Frame& top() { return frames_.back(); }
  Frame& at(size_t i) { return frames_[i]; }

  // The shallowest frame below the top that holds its descriptor, still has subdirectories
  // to enter and satisfies ok; null if there is none. Its next subdirectory is the root of
  // the largest piece of work left on this stack, the one worth handing to another thread.
  template <class Pred>
  Frame* shallowestPending(Pred ok) {
    for (size_t i = lowestOpen_; i + 1 < frames_.size(); ++i) {
      Frame& f = frames_[i];
      if (f.fd >= 0 && !f.broken && f.next < f.pending.size() && ok(f)) return &f;
    }
    return nullptr;
  }

  // Pushes a frame whose descriptor is open; the stack owns the descriptor from now on.
  // References to frames are invalidated.
  Frame& push(Frame&& f) {
    frames_.push_back(std::move(f));
    if (++open_ > kMaxOpenDirs) {
      Frame& low = frames_[lowestOpen_++];
      ::close(low.fd);
      low.fd = -1;
      --open_;
    }
    return frames_.back();
  }

  // Removes the top frame and returns it with its descriptor closed. The frame below is
  // reopened first when it had given its descriptor up; *dropped grows by the number of
  // subdirectories dropped because that failed.
  Frame pop(int64_t* dropped) {
    Frame done = std::move(frames_.back());
    frames_.pop_back();
    size_t k = frames_.size();  // index of the new top, if any
    if (k > 0 && k - 1 < lowestOpen_) {
      Frame& parent = frames_[k - 1];
      int fd = done.fd >= 0 ? ReopenParent(done.fd, dev_, parent.ino) : -1;
      if (fd >= 0) {
        parent.fd = fd;
        ++open_;
      } else {
        parent.broken = true;
        *dropped += parent.dropPending();
      }
      lowestOpen_ = k - 1;
    }
    if (done.fd >= 0) {
      ::close(done.fd);
      done.fd = -1;
      --open_;
    }
    if (lowestOpen_ > frames_.size()) lowestOpen_ = frames_.size();
    return done;
  }

 private:
  const uint64_t dev_;
  std::vector<Frame> frames_;
  size_t lowestOpen_ = 0;  // frames below this index gave their descriptors up
  size_t open_ = 0;        // descriptors held
};

}  // namespace nuvra

#endif  // NUVRA_SCAN_DIR_STACK_H_
