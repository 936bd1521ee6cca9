// Dev mode: the service and the embedded UI over HTTP on a loopback port, for a browser.
//
// Thread-safety: Run is called once, from main.
#ifndef NUVRA_APP_DEV_MODE_H_
#define NUVRA_APP_DEV_MODE_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "config/config.h"
#include "server/http.h"

namespace nuvra {

// Reads (or creates) the install's dev-mode secret, builds the service, listens on the first free port of
// firstPort..firstPort+9 on 127.0.0.1, prints the banner, opens the browser (unless !openBrowser) and serves for the
// rest of the process's life. When firstPort is taken by a running NUVRA service it prints
// the "already running" note, points the browser there and returns ok. Returns the last
// listen error when no port could be opened, or the error that ended serving.
Status Run(const Config& cfg, int64_t firstPort, bool openBrowser);

// The handler dev mode serves: localHostOnly, then sameOriginOnly, then tokenOnly with the
// install's secret, then a multiplexer with the file server for unmatched GETs and the
// service's routes for cfg.
Handler devHandler(const Config& cfg, const std::string& secret);

// The banner printed once the port is chosen; address carries the secret.
std::string banner(const std::string& address, const Config& cfg);

}  // namespace nuvra

#endif  // NUVRA_APP_DEV_MODE_H_
