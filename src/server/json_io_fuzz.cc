// Request bodies from anywhere: decoding never crashes, and whatever decodes encodes to text
// that decodes again. Raw bytes as a text must always encode to valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvra;
  Request r;
  r.method = "POST";
  r.path = "/api/x";
  r.body.assign(reinterpret_cast<const char*>(data), size);

  RootReq root;
  RootsReq roots;
  IdReq id;
  PathReq path;
  CleanReq clean;
  (void)readBody(r, &root);
  (void)readBody(r, &roots);
  (void)readBody(r, &id);
  (void)readBody(r, &path);
  (void)readBody(r, &clean);

  if (auto v = readBodyValue(r); v.ok()) {
    std::string text = Encode(*v);
    if (!DecodeWhole(text).ok()) std::abort();
  }
  Json raw = r.body;
  Reply w;
  writeJSON(w, 200, raw);
  if (!DecodeWhole(w.body).ok()) std::abort();
  return 0;
}
