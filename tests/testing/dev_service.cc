#include "tests/testing/dev_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/places.h"
#include "tests/testing/fixtures.h"

extern char** environ;

namespace nuvra::testing {

std::string NuvraBinary() {
  const char* bin = std::getenv("NUVRA_BIN");
  return bin && *bin ? bin : "build/nuvra";
}

httplib::Headers AuthHeaders() { return {{"Authorization", std::string("Bearer ") + kDevToken}}; }

std::string StateDir(const std::string& home) { return AppDirsFromEnv(home).state; }

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

pid_t SpawnNuvra(const std::vector<std::string>& args, const std::string& home, const std::string& path,
                 const std::string& out, const std::string& err, bool seedToken) {
  if (seedToken) {
    std::string dir = StateDir(home);
    std::string file = dir + "/dev-token";
    if (access(file.c_str(), F_OK) != 0) {
      MakeDirs(dir);
      WriteFile(file, std::string(kDevToken) + "\n");
      chmod(file.c_str(), 0600);
    }
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("HOME=", 0) == 0 || (!path.empty() && kv.rfind("PATH=", 0) == 0)) continue;
    // The desktop trash follows $XDG_DATA_HOME: the test's home holds it instead.
    if (kv.rfind("XDG_DATA_HOME=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.push_back("HOME=" + home);
  // No trash folder of the machine's volumes is ever counted or emptied by a test.
  if (!std::getenv("NUVRA_TEST_MOUNT_TABLE")) env.push_back("NUVRA_TEST_MOUNT_TABLE=/dev/null");
  if (!path.empty()) env.push_back("PATH=" + path);
  std::vector<std::string> words = args;
  words.insert(words.begin(), NuvraBinary());
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty()) posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

DevService::DevService(const std::string& home, const std::string& path) : port_(FreePort()) {
  pid_ = SpawnNuvra({"-dev-server", "-no-open", "-port", std::to_string(port_)}, home, path);
}

DevService::~DevService() { kill9(); }

void DevService::kill9() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

bool DevService::alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

bool DevService::ready() {
  for (int i = 0; i < 500 && pid_ > 0; ++i) {
    if (auto r = client().Get("/api/status"); r && r->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

httplib::Client DevService::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_default_headers(AuthHeaders());
  // Generous: a sanitizer build on a loaded machine needs seconds for a 1 MiB body.
  c.set_read_timeout(30, 0);
  return c;
}

nlohmann::json DevService::get(const std::string& path) {
  auto r = client().Get(path.c_str());
  if (!r) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(r->body, nullptr, /*allow_exceptions=*/false);
}

httplib::Result DevService::post(const std::string& path, const std::string& body) {
  return client().Post(path.c_str(), body, "application/json");
}

}  // namespace nuvra::testing
