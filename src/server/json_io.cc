/*
 * Writes JSON replies and reads JSON request bodies into typed requests. Both writeErr and writeOK
 * go through writeJSON to writeAny, which sets the headers, status and body. Each typed readBody
 * passes a lambda to the general one, which takes the decoded value from readBodyValue and runs
 * the lambda only on an object. isUTF8 stands apart as a strict check of raw text.
 */
#include "server/json_io.h"

namespace nuvra {

namespace {

template <typename J>
void writeAny(Reply& w, int code, const J& v) {
  w.setHeader("Content-Type", "application/json");
  w.setHeader("Cache-Control", "no-store");
  w.status = code;
  w.body = Encode(v);
  w.body += '\n';
}

}  // namespace

void writeJSON(Reply& w, int code, const Json& v) { writeAny(w, code, v); }
void writeJSON(Reply& w, int code, const OrderedJson& v) { writeAny(w, code, v); }

void writeErr(Reply& w, int code, const std::string& message) {
  Json j;
  j["error"] = message;
  writeJSON(w, code, j);
}

void writeOK(Reply& w) {
  Json j;
  j["ok"] = true;
  writeJSON(w, 200, j);
}

bool isUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, so two-byte
    // sequences need no range check below.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the last continuation byte, so a sequence cut off by the end of the
    // text is refused before it is read.
    if (i + n >= text.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0), surrogates, and values past the Unicode range (F4
    // 90 80 80 gives 0x110000).
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

Result<OrderedJson> readBodyValue(const Request& r) {
  std::string_view body = r.body;
  bool over = body.size() > kMaxBody;
  if (over) body = body.substr(0, kMaxBody);
  auto v = DecodeFirst(body);
  // Size alone is no error: a value that decodes from the first kMaxBody bytes is accepted. Only
  // when decoding fails is the cut reported as the cause.
  if (!v.ok() && over) return Status::Error("request body too large");
  if (!v.ok() && body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Status::Error("empty body");
  return v;
}

Status readBody(const Request& r, const std::function<Status(const OrderedJson& obj)>& apply) {
  auto v = readBodyValue(r);
  if (!v.ok()) return v.status();
  // A JSON null succeeds without calling apply, so the caller's struct keeps the values it had.
  if (v->is_null()) return Status::Ok();
  if (!v->is_object()) return Status::Error("json: body must be an object");
  return apply(*v);
}

Status readBody(const Request& r, RootReq* out) {
  return readBody(r, [&](const OrderedJson& o) { return FieldText(o, "root", &out->root); });
}

Status readBody(const Request& r, RootsReq* out) {
  return readBody(r, [&](const OrderedJson& o) {
    Status s = FieldTexts(o, "scanRoots", &out->scanRoots);
    if (!s.ok()) return s;
    s = FieldTexts(o, "devRoots", &out->devRoots);
    if (!s.ok()) return s;
    // Only fills the argument before hasExclude; its value is not used here.
    bool isNull = false;
    return FieldTexts(o, "exclude", &out->exclude, &isNull, &out->hasExclude);
  });
}

Status readBody(const Request& r, IdReq* out) {
  return readBody(r, [&](const OrderedJson& o) { return FieldText(o, "id", &out->id); });
}

Status readBody(const Request& r, PathReq* out) {
  return readBody(r, [&](const OrderedJson& o) {
    Status s = FieldText(o, "path", &out->path);
    if (!s.ok()) return s;
    return FieldText(o, "rawPath", &out->rawPath);
  });
}

Status readBody(const Request& r, CleanReq* out) {
  return readBody(r, [&](const OrderedJson& o) {
    Status s = FieldTexts(o, "ids", &out->ids);
    if (!s.ok()) return s;
    return FieldText(o, "mode", &out->mode);
  });
}

}  // namespace nuvra
