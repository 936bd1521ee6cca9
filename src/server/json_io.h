// JSON replies and request bodies, shared by every handler.
//
//  - writeJSON: Content-Type "application/json", Cache-Control "no-store", the status code,
//    then the value encoded by base/json.h (sorted keys for Json maps, field order for
//    OrderedJson records, <>& escaped, invalid UTF-8 as U+FFFD) and one line break.
//  - writeErr: writeJSON of {"error": message}.
//  - readBody: decodes the first JSON value of at most kMaxBody bytes of the body. Errors:
//    an empty body, malformed JSON, a value of the wrong type, a body over the limit whose
//    first value does not end within it. It never writes a reply: each caller decides.
//
// One rule for text in request bodies: JSON is UTF-8, so a body holding bytes that are not
// valid UTF-8 is malformed, never repaired. Every endpoint answers it as it answers any
// malformed body (PUT /api/config "bad body", POST /api/mark "path required", POST
// /api/clean "ids required", POST /api/reveal: the empty id is not found), except POST
// /api/scan, whose malformed body means "the default root": there it is 400 "bad body",
// so a typed root is never exchanged for the default one. Replacing such bytes with U+FFFD
// would name another path than the one sent, and file names here are acted upon.
//
// Thread-safety: free functions; safe from any thread.
#ifndef NUVRA_SERVER_JSON_IO_H_
#define NUVRA_SERVER_JSON_IO_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/status.h"
#include "server/http.h"

namespace nuvra {

void writeJSON(Reply& w, int code, const Json& v);
void writeJSON(Reply& w, int code, const OrderedJson& v);
void writeErr(Reply& w, int code, const std::string& message);
// {"ok": true}
void writeOK(Reply& w);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isUTF8(std::string_view text);

// The body's first JSON value. Fails as described above.
Result<OrderedJson> readBodyValue(const Request& r);

// Decodes the body onto a record: a JSON null leaves the record empty; an object is handed
// to apply (which reads its keys with the Field* helpers of base/json.h); anything else is
// an error of type.
Status readBody(const Request& r, const std::function<Status(const OrderedJson& obj)>& apply);

// The request records of the API. Keys match without regard to case; unknown keys are
// ignored; a missing key leaves its field empty.
struct RootReq {  // POST /api/scan
  std::string root;
};
struct RootsReq {  // PUT /api/config
  std::vector<std::string> scanRoots;
  std::vector<std::string> devRoots;
  std::vector<std::string> exclude;
  bool hasExclude = false;  // "exclude" was sent (null empties the list)
};
struct IdReq {  // POST /api/reveal
  std::string id;
};
struct PathReq {  // POST /api/mark
  std::string path;
  std::string rawPath;  // the exact bytes (RawText, scan/node.h) of a path not valid UTF-8
};
struct CleanReq {  // POST /api/clean
  std::vector<std::string> ids;
  std::string mode;
};

Status readBody(const Request& r, RootReq* out);
Status readBody(const Request& r, RootsReq* out);
Status readBody(const Request& r, IdReq* out);
Status readBody(const Request& r, PathReq* out);
Status readBody(const Request& r, CleanReq* out);

}  // namespace nuvra

#endif  // NUVRA_SERVER_JSON_IO_H_
