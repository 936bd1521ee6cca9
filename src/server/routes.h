// The route table of the service and the request handler built on it.
//
// Thread-safety: `routes` runs once, before serving; the handler `API` returns may be
// called from many threads at once (it is the state's own concurrency that applies).
#ifndef NUVRA_SERVER_ROUTES_H_
#define NUVRA_SERVER_ROUTES_H_

#include <memory>

#include "config/config.h"
#include "server/http.h"
#include "server/mux.h"
#include "server/state.h"

namespace nuvra {

// Registers every endpoint of s on mux.
void routes(const std::shared_ptr<State>& s, Mux& mux);

// A handler for window mode: a new multiplexer with the routes of a state made by newState
// from cfg. The state lives as long as the handler (or a copy of it).
Handler API(const Config& cfg);

}  // namespace nuvra

#endif  // NUVRA_SERVER_ROUTES_H_
