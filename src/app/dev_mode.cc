/*
 * Serves the UI and the service to a browser over loopback HTTP. Run obtains the secret first,
 * because the handler, the probe for a running instance and the printed address need the same
 * value. It then tries ports in order, prints the banner for the one it got and blocks in Serve.
 */
#include "app/dev_mode.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "app/assets.h"
#include "base/small_files.h"
#include "platform/opener.h"
#include "server/dev_token.h"
#include "server/guards.h"
#include "server/http_server.h"
#include "server/mux.h"
#include "server/routes.h"

namespace nuvra {

namespace {

std::string joinComma(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

std::string address(int64_t port) { return "http://localhost:" + std::to_string(port); }

}  // namespace

// The State line appears only when the state folder differs from the config folder.
std::string banner(const std::string& addr, const Config& cfg) {
  return "\n  🧹  NUVRA — she is not pleased with your disk\n\n"
         "  UI:         " +
         addr +
         "\n"
         "  Scan roots: " +
         joinComma(cfg.ScanRoots) +
         "\n"
         "  Dev roots:  " +
         joinComma(cfg.DevRoots) + "\n" +
         (config::StateDir() == config::Dir() ? std::string() : "  State:      " + config::StateDir() + "\n") +
         "  Config:     " + config::Dir() + "\n\n";
}

Handler devHandler(const Config& cfg, const std::string& secret) {
  auto mux = std::make_shared<Mux>();
  mux->Fallback(FileServer(Assets()));
  routes(newState(cfg), *mux);
  // The lambda holds its own reference to the Mux, which therefore lives as long as the handler
  // does.
  return localHostOnly(sameOriginOnly(tokenOnly(secret, [mux](const Request& r, Reply& w) { mux->Serve(r, w); })));
}

Status Run(const Config& cfg, int64_t firstPort, bool openBrowser) {
  (void)makeDirs(config::StateDir(), AppDirMode());
  Result<std::string> secret = LoadDevToken(config::StateDir());
  if (!secret) return secret.status();
  HttpServer server(devHandler(cfg, *secret));
  Status last;
  bool listening = false;
  for (int64_t i = 0; i < 10; ++i) {
    // Stops before firstPort + i could overflow. This cannot trip at i = 0, so Listen runs at
    // least once and last holds its result.
    if (firstPort > std::numeric_limits<int64_t>::max() - i) break;
    int64_t p = firstPort + i;
    last = server.Listen(p);
    if (last.ok()) {
      listening = true;
      break;
    }
    // Only the port asked for is probed, and only after Listen failed on it; later busy ports are
    // passed over.
    if (i == 0 && nuvraAt(p, *secret)) {
      std::string running = TokenAddress(address(p), *secret);
      std::printf("\n  🧹  NUVRA is already running — %s\n\n", running.c_str());
      std::fflush(stdout);
      if (openBrowser) OpenURL(running);
      return Status::Ok();
    }
  }
  if (!listening) return last;

  // The port actually bound: the same as asked, except for port 0, where the system chose.
  std::string addr = TokenAddress(address(server.port()), *secret);
  std::fputs(banner(addr, cfg).c_str(), stdout);
  // Serve blocks and a redirected stdout is buffered, so without the flush the address could stay
  // unseen.
  std::fflush(stdout);
  if (openBrowser) OpenURL(addr);
  return server.Serve();
}

}  // namespace nuvra
