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

#include <gtest/gtest.h>

#include "platform/places.h"
#include "tests/testing/fixtures.h"

extern char** environ;

namespace nuvra::testing {

namespace {

// A program of the system, looked for in its own folders only (never on a test's fake
// search path); "" when absent.
std::string SystemProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Binds the table ($2) over the mount table of this shell ($$), which exec then hands on to
// the program ("$@"), keeping the pid. A failed bind ends the start with the reason.
constexpr char kBindTable[] =
    "mount=$1 table=$2; shift 2\n"
    "\"$mount\" --bind \"$table\" /proc/$$/mountinfo || {\n"
    "  echo \"nuvra tests: could not give the service a mount table of its own\" >&2; exit 125; }\n"
    "exec \"$@\"\n";

// The words that start program (and its arguments, which follow) in a private mount
// namespace whose mount table is kNoMounts. Root makes the namespace itself; another user
// first becomes root of a user namespace for the bind, then maps itself back to its own ids
// in a nested one, so that the program holds only the user's rights.
std::vector<std::string> PrivateMountsPrefix() {
  const std::string unshare = SystemProgram("unshare");
  std::vector<std::string> words = {unshare};
  if (geteuid() != 0) words.push_back("--map-root-user");
  for (const char* w : {"--mount", "--propagation", "private"}) words.push_back(w);
  words.insert(words.end(), {SystemProgram("sh"), "-c", kBindTable, "sh", SystemProgram("mount"), kNoMounts});
  if (geteuid() != 0) {
    words.insert(words.end(),
                 {unshare, "--map-user=" + std::to_string(geteuid()), "--map-group=" + std::to_string(getegid())});
  }
  return words;
}

// Spawns words with the environment env and the given output files; the pid or -1.
pid_t Spawn(std::vector<std::string> words, std::vector<std::string> env, const std::string& out,
            const std::string& err) {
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

// "" when a program started through PrivateMountsPrefix sees an empty mount table; else
// what went wrong. Asked once per test process.
std::string PrivateMountsProblem() {
  static const std::string problem = [] {
    for (const char* name : {"unshare", "sh", "mount", "wc"}) {
      if (SystemProgram(name).empty()) return std::string("no ") + name + " program in the system's folders";
    }
    TempDir dir;
    std::vector<std::string> words = PrivateMountsPrefix();
    words.insert(words.end(), {SystemProgram("wc"), "-c", "/proc/self/mountinfo"});
    pid_t pid = Spawn(words, {"PATH=/usr/bin:/bin"}, dir / "out", dir / "err");
    if (pid < 0) return std::string("the probe could not be started");
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30))) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return std::string("the probe did not end");
    }
    std::string out = ReadFile(dir / "out");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.rfind("0 ", 0) != 0) {
      std::string why = ReadFile(dir / "err");
      while (!why.empty() && why.back() == '\n') why.pop_back();
      return "the probe ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
             " and saw \"" + out + "\": " + why;
    }
    return std::string();
  }();
  return problem;
}

}  // namespace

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
  if (!path.empty()) env.push_back("PATH=" + path);
  // No trash folder of the machine's volumes is ever counted, filled or emptied by a test:
  // the service runs where the mount table lists none, or not at all.
  if (std::string problem = PrivateMountsProblem(); !problem.empty()) {
    ADD_FAILURE() << "cannot start NUVRA in a private mount namespace, and it is not run against this machine's "
                     "volumes instead: "
                  << problem;
    return -1;
  }
  std::vector<std::string> words = PrivateMountsPrefix();
  words.push_back(NuvraBinary());
  words.insert(words.end(), args.begin(), args.end());
  return Spawn(std::move(words), std::move(env), out, err);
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
