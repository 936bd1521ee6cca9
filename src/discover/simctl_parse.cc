/*
 * Turns the simulator tool's JSON listings into records, and holds the small text rules for
 * runtime names, platforms, paths and identifiers. Both parsers decode the text with
 * decodeToolJson and walk the object, handing each record to a reader built on the member
 * functions of tool_parse. One bad record makes the whole result nullopt, while JSON null is a
 * valid empty listing, so callers can tell a failure from nothing installed.
 */
#include "discover/simctl_parse.h"

#include <algorithm>

#include <re2/re2.h>

#include "discover/tool_parse.h"

namespace nuvra {
namespace {

// A null record counts as valid and leaves the defaults. The && chain stops at the first wrongly
// typed member, which may leave r half filled; the caller then drops it.
bool readRuntime(const nlohmann::json& v, SimRuntime* r) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return memberText(v, "Identifier", &r->identifier) && memberText(v, "Version", &r->version) &&
         memberText(v, "Build", &r->build) && memberText(v, "PlatformIdentifier", &r->platformIdentifier) &&
         memberInt(v, "SizeBytes", &r->sizeBytes) && memberBool(v, "Deletable", &r->deletable) &&
         memberText(v, "LastUsedAt", &r->lastUsedAt);
}

bool readDevice(const nlohmann::json& v, SimDevice* d) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  return memberText(v, "udid", &d->udid) && memberText(v, "Name", &d->name) && memberText(v, "State", &d->state) &&
         memberText(v, "lastBootedAt", &d->lastBootedAt) && memberText(v, "lastUsedAt", &d->lastUsedAt) &&
         memberBool(v, "IsAvailable", &d->isAvailable) && memberText(v, "DataPath", &d->dataPath) &&
         memberInt(v, "DataPathSize", &d->dataPathSize);
}

}  // namespace

std::optional<std::vector<SimRuntime>> parseRuntimes(std::string_view text) {
  std::optional<nlohmann::json> doc = decodeToolJson(text);
  if (!doc) return std::nullopt;
  std::vector<SimRuntime> out;
  if (doc->is_null()) return out;
  if (!doc->is_object()) return std::nullopt;
  // The object's keys are not kept, and the records come out in sorted key order because
  // nlohmann::json stores objects sorted.
  for (const auto& [key, value] : doc->items()) {
    SimRuntime r;
    if (!readRuntime(value, &r)) return std::nullopt;
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<std::vector<SimRuntimeDevices>> parseDevices(std::string_view text) {
  std::optional<nlohmann::json> doc = decodeToolJson(text);
  if (!doc) return std::nullopt;
  std::vector<SimRuntimeDevices> out;
  if (doc->is_null()) return out;
  if (!doc->is_object()) return std::nullopt;
  // The lookup ignores case, so this also finds "devices". A missing or null member means no
  // devices, not a bad listing.
  const nlohmann::json* devices = member(*doc, "Devices");
  if (!devices || devices->is_null()) return out;
  if (!devices->is_object()) return std::nullopt;
  for (const auto& [key, list] : devices->items()) {
    SimRuntimeDevices rt;
    rt.runtime = key;
    // A runtime with a null list still gets an entry, with no devices in it.
    if (!list.is_null()) {
      if (!list.is_array()) return std::nullopt;
      for (const nlohmann::json& v : list) {
        SimDevice d;
        if (!readDevice(v, &d)) return std::nullopt;
        rt.devices.push_back(std::move(d));
      }
    }
    out.push_back(std::move(rt));
  }
  return out;
}

std::string runtimeDisplayName(std::string_view key) {
  size_t dot = key.rfind('.');
  std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
  size_t dash = last.find('-');
  // Without a dash, or with one in front, there is no name to split from a version: "iOS" and
  // "-17" come back unchanged.
  if (dash == std::string_view::npos || dash == 0) return std::string(last);
  std::string rest(last.substr(dash + 1));
  std::replace(rest.begin(), rest.end(), '-', '.');
  return std::string(last.substr(0, dash)) + " " + rest;
}

std::string runtimePlatform(std::string_view id) {
  std::string name = "iOS";
  // The search is case-sensitive, and an identifier with none of the three marks, even an empty
  // one, stays "iOS".
  if (id.find("watch") != std::string_view::npos) name = "watchOS";
  if (id.find("appletv") != std::string_view::npos) name = "tvOS";
  if (id.find("xr") != std::string_view::npos) name = "visionOS";
  return name;
}

bool simctlLocation(std::string_view path) {
  // Each [^/]+ stands for exactly one path component, so a bundle in a subfolder of Applications
  // does not match.
  static const RE2 re(R"(^/(Applications|Users/[^/]+/Applications)/[^/]+\.app/Contents/Developer/usr/bin/simctl$)");
  return RE2::FullMatch(re2::StringPiece(path.data(), path.size()), re);
}

bool simulatorID(std::string_view text) {
  static const RE2 re(R"(^[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}$)");
  return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), re);
}

}  // namespace nuvra
