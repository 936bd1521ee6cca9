/*
 * Turns the result of a finished scan into JSON text and back, and moves it between State and the
 * last-scan file. Saving copies the State into a SavedScan, encodes it and replaces the file.
 * Restoring runs in three steps: decodeSnapshot() checks types, acceptSnapshot() checks version,
 * age and each candidate, and the State is filled after both have passed. A file that fails on the
 * way therefore leaves the State as it was.
 */
#include "server/snapshot.h"

#include "base/json.h"
#include "base/small_files.h"
#include "base/time_text.h"
#include "clean/safety.h"
#include "clean/valid_tool.h"
#include "config/config.h"
#include "server/state.h"

namespace nuvra {

namespace {

using std::chrono::system_clock;

// Evaluates expr once and returns its failure from the enclosing function, which must return
// Status or a Result. The do/while makes it a single statement.
#define NUVRA_TRY(expr)                   \
  do {                                    \
    Status nuvra_try_s = (expr);          \
    if (!nuvra_try_s) return nuvra_try_s; \
  } while (0)

OrderedJson savedCandJSON(const Candidate& c) {
  OrderedJson j = OrderedJson::object();
  j["path"] = c.path;
  // Empty or zero fields are left out; the decoder starts from a default Candidate, so they come
  // back as the same values.
  if (!c.paths.empty()) j["paths"] = c.paths;
  j["kind"] = CandidateKindText(c.kind);
  if (c.scannedSize != 0) j["size"] = c.scannedSize;
  if (!c.tool.empty()) j["tool"] = c.tool;
  if (!c.guard.empty()) j["guard"] = c.guard;
  return j;
}

// A stored candidate; nullopt when its kind is not one this program knows, so that it is
// dropped rather than cleaned in some other way.
Result<std::optional<Candidate>> decodeSavedCand(const OrderedJson& j) {
  if (!j.is_object()) return Status::Error("candidate is not an object");
  Candidate c;
  std::string kind;
  NUVRA_TRY(FieldText(j, "path", &c.path));
  NUVRA_TRY(FieldTexts(j, "paths", &c.paths));
  NUVRA_TRY(FieldText(j, "kind", &kind));
  NUVRA_TRY(FieldInt(j, "size", &c.scannedSize));
  NUVRA_TRY(FieldTexts(j, "tool", &c.tool));
  NUVRA_TRY(FieldText(j, "guard", &c.guard));
  std::optional<CandidateKind> parsed = ParseCandidateKind(kind);
  // An empty optional is a success, unlike the errors above: the caller skips this one candidate
  // and keeps the rest of the snapshot.
  if (!parsed) return std::optional<Candidate>();
  c.kind = *parsed;
  return std::optional<Candidate>(std::move(c));
}

// The member of obj named key exactly, or null when missing or null.
const OrderedJson* member(const OrderedJson& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Whether id is exactly formatID(gen, n) for some n in [1, seq].
bool canonicalID(const std::string& id, int64_t gen, int64_t seq) {
  const std::string prefix = "s" + std::to_string(gen) + "-c";
  if (id.compare(0, prefix.size(), prefix) != 0) return false;
  std::string_view n = std::string_view(id).substr(prefix.size());
  // At most 18 digits fit in int64_t, so the loop below cannot overflow. Refusing a leading zero
  // leaves one spelling per number: with gen 4, "s4-c7" can pass and "s4-c07" cannot.
  if (n.empty() || n.size() > 18 || n[0] == '0') return false;
  int64_t v = 0;
  for (char ch : n) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  return v >= 1 && v <= seq;
}

}  // namespace

std::string lastScanFile() { return config::StateDir() + "/last-scan.json"; }

std::string encodeSnapshot(const SavedScan& rec) {
  OrderedJson j = OrderedJson::object();
  j["v"] = rec.v;
  j["root"] = rec.root;
  j["finishedAt"] = formatRFC3339(rec.finishedAt, true);
  j["elapsedMs"] = rec.elapsedMs;
  j["dirs"] = rec.dirs;
  j["files"] = rec.files;
  j["bytes"] = rec.bytes;
  j["scanGen"] = rec.scanGen;
  j["candSeq"] = rec.candSeq;
  j["tree"] = rec.tree ? ToJson(*rec.tree) : OrderedJson(nullptr);
  if (rec.cleanup) {
    j["cleanup"] = *rec.cleanup;
  } else {
    j["cleanup"] = nullptr;
  }
  OrderedJson cands = OrderedJson::object();
  for (const auto& [id, c] : rec.candidates) {
    // Because of this, candSeq may be higher than the number of stored candidates, and ids may
    // have gaps.
    if (c.kind == CandidateKind::kExplore) continue;
    cands[id] = savedCandJSON(c);
  }
  j["candidates"] = std::move(cands);
  return Encode(j);
}

Result<SavedScan> decodeSnapshot(std::string_view text) {
  Result<OrderedJson> doc = DecodeWhole(text);
  if (!doc) return doc.status();
  const OrderedJson& j = *doc;
  if (!j.is_object()) return Status::Error("snapshot is not an object");
  SavedScan rec;
  NUVRA_TRY(FieldInt(j, "v", &rec.v));
  NUVRA_TRY(FieldText(j, "root", &rec.root));
  std::string finished;
  NUVRA_TRY(FieldText(j, "finishedAt", &finished));
  if (std::optional<system_clock::time_point> t = parseRFC3339(finished)) {
    rec.finishedAt = *t;
  } else {
    // The time is required: a missing one leaves the text empty, which does not parse either.
    return Status::Error("finishedAt is not a time");
  }
  NUVRA_TRY(FieldInt(j, "elapsedMs", &rec.elapsedMs));
  NUVRA_TRY(FieldInt(j, "dirs", &rec.dirs));
  NUVRA_TRY(FieldInt(j, "files", &rec.files));
  NUVRA_TRY(FieldInt(j, "bytes", &rec.bytes));
  NUVRA_TRY(FieldInt(j, "scanGen", &rec.scanGen));
  NUVRA_TRY(FieldInt(j, "candSeq", &rec.candSeq));
  if (const OrderedJson* t = member(j, "tree")) {
    // The node is filled while still mutable and then handed over as a pointer to const, the form
    // SavedScan shares with the State.
    auto n = std::make_shared<Node>();
    if (!t->is_object() || !NodeFromJson(*t, n.get())) return Status::Error("tree is not a tree");
    rec.tree = std::move(n);
  }
  if (const OrderedJson* c = member(j, "cleanup")) {
    Result<Cleanup> report = DecodeCleanup(*c);
    if (!report) return report.status();
    rec.cleanup = std::make_shared<Cleanup>(std::move(*report));
  }
  if (const OrderedJson* cs = member(j, "candidates")) {
    if (!cs->is_object()) return Status::Error("candidates is not an object");
    for (const auto& [id, v] : cs->items()) {
      Result<std::optional<Candidate>> c = decodeSavedCand(v);
      if (!c) return c.status();
      // The outer Result says whether the entry was readable, the inner optional whether its kind
      // is known.
      if (*c) rec.candidates[id] = std::move(**c);
    }
  }
  return rec;
}

namespace {

// Whether every path of c passes the rule a clean would apply to it.
bool safePaths(const Candidate& c, const std::string& home) {
  for (const std::string& p : c.all()) {
    // Just the main path of an app gets the app rule; its other paths go through the general one.
    Status s = (c.kind == CandidateKind::kApp && p == c.path) ? appSafe(p, home) : assertSafe(p, home).status();
    if (!s.ok()) return false;
  }
  return true;
}

}  // namespace

bool acceptSnapshot(SavedScan& rec, system_clock::time_point now, const std::string& home) {
  if (rec.v != 1 || !rec.tree || !rec.cleanup) return false;
  // A finish time in the future gives a negative age and so passes.
  if (now - rec.finishedAt > kSnapshotMaxAge) return false;
  if (rec.scanGen < 0 || rec.candSeq < 0 || rec.elapsedMs < 0) return false;
  for (auto it = rec.candidates.begin(); it != rec.candidates.end();) {
    const Candidate& c = it->second;
    // A foreign id could collide with one minted later in this generation; a tool command
    // is run only when the allow-list knows it.
    bool drop = !canonicalID(it->first, rec.scanGen, rec.candSeq) ||
                (c.kind == CandidateKind::kTool && !ValidTool(c.tool)) ||
                (c.kind != CandidateKind::kTool && !safePaths(c, home));
    // erase() returns the next element, so the loop must not advance again after a drop. c refers
    // into the erased entry and is not used past this line.
    it = drop ? rec.candidates.erase(it) : std::next(it);
  }
  return true;
}

void State::saveScan() {
  // The progress counters, ids and candidates belong to a complete scan only in this state;
  // anything else would overwrite a good snapshot with a partial one.
  if (status != ScanStatus::kDone || !tree || !cleanup) return;
  SavedScan rec;
  rec.v = 1;
  rec.root = root;
  rec.finishedAt = finishedAt.value_or(system_clock::now());
  // Without both times elapsedMs stays 0.
  if (startedAt && finishedAt) {
    rec.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(*finishedAt - *startedAt).count();
  }
  rec.dirs = prog->Dirs.load();
  rec.files = prog->Files.load();
  rec.bytes = prog->Bytes.load();
  rec.scanGen = scanGen;
  rec.candSeq = candSeq;
  // Tree and report are shared by pointer, while the candidates are copied.
  rec.tree = tree;
  rec.cleanup = cleanup;
  rec.candidates = candidates;
  const std::string text = encodeSnapshot(rec);
  const std::string path = lastScanFile();
  (void)makeDirs(config::StateDir(), AppDirMode());
  // A failed write leaves the previous snapshot as it was.
  (void)replaceFile(path, text, 0600);
}

void State::restoreScan() {
  Result<std::string> text = readSmallFile(lastScanFile(), kMaxSnapshotFile);
  if (!text) return;
  Result<SavedScan> rec = decodeSnapshot(*text);
  // Reading and checking use local values and finish before the lock is taken, so a refusal here
  // has changed nothing.
  if (!rec || !acceptSnapshot(*rec, system_clock::now())) return;
  MutexLock lock(&mu);
  status = ScanStatus::kDone;
  root = rec->root;
  finishedAt = rec->finishedAt;
  // The start time is not stored; it is worked back from the finish time, to the millisecond.
  startedAt = rec->finishedAt - std::chrono::milliseconds(rec->elapsedMs);
  phases = {{"tree", PhaseState::kDone}, {"cleanup", PhaseState::kDone}};
  tree = std::move(rec->tree);
  cleanup = std::move(rec->cleanup);
  candidates = std::move(rec->candidates);
  // Both counters must come back with the candidates: ids carry the generation and a number up to
  // candSeq, so a lower candSeq could hand out an id already in use.
  scanGen = rec->scanGen;
  candSeq = rec->candSeq;
  prog->Dirs.store(rec->dirs);
  prog->Files.store(rec->files);
  prog->Bytes.store(rec->bytes);
  restored = true;
  excludeHits.reset();  // the snapshot does not keep what the patterns kept out
}

#undef NUVRA_TRY

}  // namespace nuvra
