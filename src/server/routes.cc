/*
 * Ties each endpoint's method and path to a State member function and wraps the result as a single
 * Handler. bind turns a member function into a Handler, routes fills the Mux with them, and API
 * builds state and multiplexer together. Ownership runs from the returned handler to the Mux, and
 * from its routes to the State.
 */
#include "server/routes.h"

namespace nuvra {

namespace {

// A handler that calls method m of s.
Handler bind(const std::shared_ptr<State>& s, void (State::*m)(const Request&, Reply&)) {
  // Captures the shared pointer by value, so each route keeps the state alive.
  return [s, m](const Request& r, Reply& w) { ((*s).*m)(r, w); };
}

}  // namespace

void routes(const std::shared_ptr<State>& s, Mux& mux) {
  mux.Handle("GET", "/api/status", bind(s, &State::handleStatus));
  mux.Handle("POST", "/api/scan", bind(s, &State::handleScan));
  mux.Handle("GET", "/api/tree", bind(s, &State::handleTree));
  mux.Handle("GET", "/api/cleanup", bind(s, &State::handleCleanup));
  mux.Handle("GET", "/api/space", bind(s, &State::handleSpace));
  mux.Handle("GET", "/api/history", bind(s, &State::handleHistory));
  mux.Handle("POST", "/api/clean", bind(s, &State::handleClean));
  mux.Handle("GET", "/api/clean-result", bind(s, &State::handleCleanResult));
  mux.Handle("POST", "/api/mark", bind(s, &State::handleMark));
  mux.Handle("POST", "/api/keep", bind(s, &State::handleKeep));
  mux.Handle("POST", "/api/unkeep", bind(s, &State::handleUnkeep));
  mux.Handle("GET", "/api/kept", bind(s, &State::handleKept));
  mux.Handle("POST", "/api/reveal", bind(s, &State::handleReveal));
  mux.Handle("POST", "/api/empty-trash", bind(s, &State::handleEmptyTrash));
  mux.Handle("GET", "/api/trash-size", bind(s, &State::handleTrashSize));
  // The two config routes share a path and differ by method; other methods except HEAD get 405.
  mux.Handle("GET", "/api/config", bind(s, &State::handleGetConfig));
  mux.Handle("PUT", "/api/config", bind(s, &State::handlePutConfig));
  mux.Handle("POST", "/api/welcome", bind(s, &State::handleWelcome));
  mux.Handle("POST", "/api/open-privacy", bind(s, &State::handleOpenPrivacy));
  mux.Handle("POST", "/api/open-download", bind(s, &State::handleOpenDownload));
  mux.Handle("GET", "/api/panic-report", bind(s, &State::handlePanicReport));
  mux.Handle("POST", "/api/quit", bind(s, &State::handleQuit));
}

Handler API(const Config& cfg) {
  auto mux = std::make_shared<Mux>();
  // The pointer from newState is a temporary; the copies held by the bound routes keep the state
  // alive after this line.
  routes(newState(cfg), *mux);
  return [mux](const Request& r, Reply& w) { mux->Serve(r, w); };
}

}  // namespace nuvra
