// The real executable from the outside, for the integration tests: started as a child with a
// temporary home, spoken to over loopback HTTP, killed by its pid at the end.
#ifndef NUVRA_TESTS_TESTING_DEV_SERVICE_H_
#define NUVRA_TESTS_TESTING_DEV_SERVICE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace nuvra::testing {

// The executable under test: $NUVRA_BIN, else build/nuvra.
std::string NuvraBinary();

// The dev-mode secret every executable started by SpawnNuvra uses (written into the
// home's settings folder before the start unless one is there), and the header that
// carries it: what a request needs to pass the dev-mode token check.
inline constexpr char kDevToken[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
httplib::Headers AuthHeaders();
// The state folder (where the dev token lies) of the executable run with HOME=home.
std::string StateDir(const std::string& home);

// A loopback port that is free at the moment of asking.
int FreePort();

// Starts the executable with args and the current environment, HOME replaced by home and,
// when path is not empty, PATH by path. Seeds kDevToken into home first unless seedToken
// is false or a secret is already stored there. Standard output and error go to the files named;
// without a name, output goes to /dev/null and errors to the test's own standard error.
// It runs in a private mount namespace whose mount table is empty (kNoMounts, bound over its
// /proc/<pid>/mountinfo before the exec, which keeps the pid), so that it never counts,
// fills or empties the trash folders of this machine's volumes; the mount is made through
// the system's unshare and mount. Where no such namespace can be made, nothing is started
// and the test fails with the reason.
// The child's pid, or -1 when it could not start.
pid_t SpawnNuvra(const std::vector<std::string>& args, const std::string& home, const std::string& path,
                 const std::string& out = "", const std::string& err = "", bool seedToken = true);

// `nuvra -dev-server -no-open` on a free port with the test's HOME and PATH; killed
// (SIGKILL) when it goes out of scope.
class DevService {
 public:
  DevService(const std::string& home, const std::string& path);
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  void kill9();
  bool alive() const;
  // Waits (up to 10 s) until the service answers its status.
  bool ready();

  // A client for the service that sends kDevToken with every request.
  httplib::Client client() const;
  // The decoded body of a GET; discarded when there was no answer or it was not JSON.
  nlohmann::json get(const std::string& path);
  httplib::Result post(const std::string& path, const std::string& body);

 private:
  int port_;
  pid_t pid_ = -1;
};

}  // namespace nuvra::testing

#endif  // NUVRA_TESTS_TESTING_DEV_SERVICE_H_
