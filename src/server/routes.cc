#include "server/routes.h"

namespace nuvra {

namespace {

// A handler that calls method m of s.
Handler bind(const std::shared_ptr<state>& s, void (state::*m)(const Request&, Reply&)) {
  return [s, m](const Request& r, Reply& w) { ((*s).*m)(r, w); };
}

}  // namespace

void routes(const std::shared_ptr<state>& s, Mux& mux) {
  mux.Handle("GET", "/api/status", bind(s, &state::handleStatus));
  mux.Handle("POST", "/api/scan", bind(s, &state::handleScan));
  mux.Handle("GET", "/api/tree", bind(s, &state::handleTree));
  mux.Handle("GET", "/api/cleanup", bind(s, &state::handleCleanup));
  mux.Handle("GET", "/api/space", bind(s, &state::handleSpace));
  mux.Handle("GET", "/api/history", bind(s, &state::handleHistory));
  mux.Handle("POST", "/api/clean", bind(s, &state::handleClean));
  mux.Handle("GET", "/api/clean-result", bind(s, &state::handleCleanResult));
  mux.Handle("POST", "/api/mark", bind(s, &state::handleMark));
  mux.Handle("POST", "/api/reveal", bind(s, &state::handleReveal));
  mux.Handle("POST", "/api/empty-trash", bind(s, &state::handleEmptyTrash));
  mux.Handle("GET", "/api/trash-size", bind(s, &state::handleTrashSize));
  mux.Handle("GET", "/api/config", bind(s, &state::handleGetConfig));
  mux.Handle("PUT", "/api/config", bind(s, &state::handlePutConfig));
  mux.Handle("POST", "/api/welcome", bind(s, &state::handleWelcome));
  mux.Handle("POST", "/api/open-privacy", bind(s, &state::handleOpenPrivacy));
  mux.Handle("POST", "/api/open-download", bind(s, &state::handleOpenDownload));
  mux.Handle("GET", "/api/panic-report", bind(s, &state::handlePanicReport));
  mux.Handle("POST", "/api/quit", bind(s, &state::handleQuit));
}

Handler API(const Config& cfg) {
  auto mux = std::make_shared<Mux>();
  routes(newState(cfg), *mux);
  return [mux](const Request& r, Reply& w) { mux->Serve(r, w); };
}

}  // namespace nuvra
