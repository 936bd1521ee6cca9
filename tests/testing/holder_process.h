// A process that holds files open: a small shell script, named as the test likes (its
// name is what /proc/PID/comm shows), that opens a file on descriptors 3 and 4, optionally
// unlinks it, says "ready" and waits for a line on its standard input. Ended by its pid
// (SIGKILL) when the object goes.
#ifndef NUVRA_TESTS_TESTING_HOLDER_PROCESS_H_
#define NUVRA_TESTS_TESTING_HOLDER_PROCESS_H_

#include <sys/types.h>

#include <string>

namespace nuvra::testing {

class HolderProcess {
 public:
  // Writes the script dir/name and starts it on file; with unlink the script removes the
  // file once it holds it. Waits (up to 30 s) for it to be ready; pid() is -1 when it never
  // got there.
  HolderProcess(const std::string& dir, const std::string& name, const std::string& file, bool unlink);
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  pid_t pid() const { return ready_ ? pid_ : -1; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;  // the script's standard input, write end
  bool ready_ = false;
};

}  // namespace nuvra::testing

#endif  // NUVRA_TESTS_TESTING_HOLDER_PROCESS_H_
