// Running a piece of a test in a private mount namespace, where it may mount (a bind mount,
// a small tmpfs) without touching the machine's own mounts.
#ifndef NUVRA_TESTS_TESTING_MOUNT_NS_H_
#define NUVRA_TESTS_TESTING_MOUNT_NS_H_

#include <functional>
#include <string>

namespace nuvra::testing {

// The outcome of InMountNamespace.
struct NsRun {
  bool started = false;  // false: no private mount namespace can be made here (skip)
  int code = -1;         // the body's return value, or -1 when the child died otherwise
  std::string why;       // why it did not start
};

// Runs body in a forked child inside a new, private mount namespace; its mounts vanish with
// it. body returns 0 for success or a number naming what failed. Waits at most 120 s.
NsRun InMountNamespace(const std::function<int()>& body);

}  // namespace nuvra::testing

#endif  // NUVRA_TESTS_TESTING_MOUNT_NS_H_
