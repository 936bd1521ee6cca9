/*
 * Turns the cleanup report into JSON and back. Writing goes through the to_json overloads, which
 * nlohmann finds by argument type, so a Cleanup pulls in its groups and they pull in their items.
 * Reading mirrors this from DecodeCleanup down to DecodeItem and stops at the first error. Both
 * directions spell the keys out separately, so a renamed or added field has to be changed in both.
 */
#include "discover/report.h"

#include <algorithm>

#include "platform/places.h"

namespace nuvra {

// The key is what the first column of a catalogue row refers to; a misspelt key compiles but
// matches no group. Texts() is read once, when the table is initialised, so static initialisers in
// other files must not count on the table being filled.
const GroupInfo kGroupTable[8] = {
    {"xcode", "Xcode & simulators", "runtimes, devices, device support and build leftovers"},
    {"ai", "AI tools", "what assistants, agents and their browsers leave behind"},
    {"containers", "Containers & virtual machines", "Docker and friends \u2014 removed with their own tools"},
    {"packages", "Package managers & toolchains", "download caches \u2014 everything here is fetched again on demand"},
    {"browsers", "Browsers", "web caches only \u2014 never logins, history or bookmarks"},
    {"apps", "App caches & leftovers", "caches apps keep outside the usual place, installers, old logs"},
    {"system", "System", Texts().systemGroupNote},
    {"applications", "Applications", "uninstall an app together with what it left in your Library"},
};

// Largest first. Items of equal size keep their order, so the same input gives the same list. The
// comparison must stay a strict >, since >= would break the ordering that the sort requires.
void sortBySize(std::vector<Item>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Size > b.Size; });
}

namespace {

using Ojson = nlohmann::ordered_json;

// An empty list becomes null, not [], so readers have to accept null; items() below does.
template <typename T>
Ojson listOrNull(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  Ojson a = Ojson::array();
  for (const auto& e : v) a.push_back(e);
  return a;
}

void putText(Ojson& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}
// Only zero is left out; a negative number is still written.
void putInt(Ojson& j, const char* key, int64_t v) {
  if (v != 0) j[key] = v;
}
void putBool(Ojson& j, const char* key, bool v) {
  if (v) j[key] = true;
}

}  // namespace

// The ordered JSON type keeps insertion order, so the order of these statements is the order in
// the output. Empty texts, zeros and false flags are left out to keep items short, but path and
// size are always present, even when empty or zero.
void to_json(Ojson& j, const Item& it) {
  // Starting from a fresh object drops whatever j held before, which the skipped fields would
  // otherwise leave in place.
  j = Ojson::object();
  putText(j, "id", it.ID);
  j["path"] = it.Path;
  putText(j, "project", it.Project);
  putText(j, "label", it.Label);
  putText(j, "kind", it.Kind);
  putText(j, "note", it.Note);
  putText(j, "risk", it.Risk);
  putText(j, "version", it.Version);
  j["size"] = it.Size;
  putInt(j, "lastActive", it.LastActive);
  putText(j, "activitySource", it.ActivitySource);
  putInt(j, "mtime", it.Mtime);
  putBool(j, "current", it.Current);
  if (!it.Paths.empty()) j["paths"] = it.Paths;
  putText(j, "action", it.Action);
  putText(j, "tool", it.Tool);
  putText(j, "guard", it.Guard);
  putBool(j, "busy", it.Busy);
  putInt(j, "extra", it.Extra);
  putBool(j, "trashOnly", it.TrashOnly);
}

void to_json(Ojson& j, const Group& g) {
  j = Ojson::object();
  j["key"] = g.Key;
  j["title"] = g.Title;
  j["sub"] = g.Sub;
  j["items"] = listOrNull(g.Items);
}

void to_json(Ojson& j, const Cleanup& c) {
  j = Ojson::object();
  j["nodeModules"] = listOrNull(c.NodeModules);
  j["artifacts"] = listOrNull(c.Artifacts);
  j["caches"] = listOrNull(c.Caches);
  j["nodeVersions"] = listOrNull(c.NodeVersions);
  j["bigFiles"] = listOrNull(c.BigFiles);
  j["info"] = listOrNull(c.Info);
  j["groups"] = listOrNull(c.Groups);
  j["trashSize"] = c.TrashSize;
  // Left out when empty, unlike the lists around it, which are written as null.
  if (!c.TrashUnreadable.empty()) j["trashUnreadable"] = c.TrashUnreadable;
  j["devRoots"] = listOrNull(c.DevRoots);
  putInt(j, "diskTotal", c.DiskTotal);
  putInt(j, "diskFree", c.DiskFree);
}

// ---- decoding ----

#define NUVRA_TRY(expr)                   \
  do {                                    \
    Status nuvra_try_s = (expr);          \
    if (!nuvra_try_s) return nuvra_try_s; \
  } while (0)

// NUVRA_TRY returns the first failing field's status, so the caller gets either a whole item or an
// error, never a half-filled one.
Result<Item> DecodeItem(const OrderedJson& j) {
  if (!j.is_object()) return Status::Error("item is not an object");
  Item it;
  NUVRA_TRY(FieldText(j, "id", &it.ID));
  NUVRA_TRY(FieldText(j, "path", &it.Path));
  NUVRA_TRY(FieldText(j, "project", &it.Project));
  NUVRA_TRY(FieldText(j, "label", &it.Label));
  NUVRA_TRY(FieldText(j, "kind", &it.Kind));
  NUVRA_TRY(FieldText(j, "note", &it.Note));
  NUVRA_TRY(FieldText(j, "risk", &it.Risk));
  NUVRA_TRY(FieldText(j, "version", &it.Version));
  NUVRA_TRY(FieldInt(j, "size", &it.Size));
  NUVRA_TRY(FieldInt(j, "lastActive", &it.LastActive));
  NUVRA_TRY(FieldText(j, "activitySource", &it.ActivitySource));
  NUVRA_TRY(FieldInt(j, "mtime", &it.Mtime));
  NUVRA_TRY(FieldBool(j, "current", &it.Current));
  NUVRA_TRY(FieldTexts(j, "paths", &it.Paths));
  NUVRA_TRY(FieldText(j, "action", &it.Action));
  NUVRA_TRY(FieldText(j, "tool", &it.Tool));
  NUVRA_TRY(FieldText(j, "guard", &it.Guard));
  NUVRA_TRY(FieldBool(j, "busy", &it.Busy));
  NUVRA_TRY(FieldInt(j, "extra", &it.Extra));
  NUVRA_TRY(FieldBool(j, "trashOnly", &it.TrashOnly));
  return it;
}

namespace {

// A missing key and null both mean an empty list, which matches what listOrNull writes. On a bad
// element, out keeps the items decoded before it; the callers then return the error and drop their
// object.
Status items(const OrderedJson& obj, const char* key, std::vector<Item>* out) {
  auto f = obj.find(key);
  if (f == obj.end() || f->is_null()) return Status();
  if (!f->is_array()) return Status::Error(std::string("wrong type for ") + key);
  out->reserve(f->size());
  for (const auto& e : *f) {
    Result<Item> it = DecodeItem(e);
    if (!it) return it.status();
    out->push_back(std::move(*it));
  }
  return Status();
}

Result<Group> decodeGroup(const OrderedJson& j) {
  if (!j.is_object()) return Status::Error("group is not an object");
  Group g;
  NUVRA_TRY(FieldText(j, "key", &g.Key));
  NUVRA_TRY(FieldText(j, "title", &g.Title));
  NUVRA_TRY(FieldText(j, "sub", &g.Sub));
  NUVRA_TRY(items(j, "items", &g.Items));
  return g;
}

}  // namespace

Result<Cleanup> DecodeCleanup(const OrderedJson& j) {
  if (!j.is_object()) return Status::Error("report is not an object");
  Cleanup c;
  NUVRA_TRY(items(j, "nodeModules", &c.NodeModules));
  NUVRA_TRY(items(j, "artifacts", &c.Artifacts));
  NUVRA_TRY(items(j, "caches", &c.Caches));
  NUVRA_TRY(items(j, "nodeVersions", &c.NodeVersions));
  NUVRA_TRY(items(j, "bigFiles", &c.BigFiles));
  NUVRA_TRY(items(j, "info", &c.Info));
  // items() decodes only Item elements, so the groups repeat its checks here: absent or null is
  // fine, any other non-array is an error.
  auto g = j.find("groups");
  if (g != j.end() && !g->is_null()) {
    if (!g->is_array()) return Status::Error("wrong type for groups");
    for (const auto& e : *g) {
      Result<Group> grp = decodeGroup(e);
      if (!grp) return grp.status();
      c.Groups.push_back(std::move(*grp));
    }
  }
  NUVRA_TRY(FieldInt(j, "trashSize", &c.TrashSize));
  NUVRA_TRY(FieldTexts(j, "trashUnreadable", &c.TrashUnreadable));
  NUVRA_TRY(FieldTexts(j, "devRoots", &c.DevRoots));
  NUVRA_TRY(FieldInt(j, "diskTotal", &c.DiskTotal));
  NUVRA_TRY(FieldInt(j, "diskFree", &c.DiskFree));
  return c;
}

#undef NUVRA_TRY

}  // namespace nuvra
