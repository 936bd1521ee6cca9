// The update check: once per start, ask the vendor's version manifest whether a newer
// version exists, and remember it in the state (`latest`, `latestURL`) for the status
// endpoint and POST /api/open-download. Nothing is downloaded or installed.
//
// The manifest is one JSON object with `version` and `url` (other keys ignored). It is
// accepted only when the reply's status is 200, the object ends within the first 64 KiB
// of the body, `version` has the form of versionPattern and is newer than appVersion, and
// `url` starts with the vendor's site prefix. One GET is sent (redirects are not
// followed); the whole exchange must end within the time-out (5 s). HTTPS peers are
// verified against the system's certificate store. Every failure is silent.
//
// Thread-safety: newerVersion and fetchUpdate keep no state and may run on any thread.
// checkUpdate takes the state lock only to store its result.
#ifndef NUVRA_SERVER_UPDATE_CHECK_H_
#define NUVRA_SERVER_UPDATE_CHECK_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra {

struct State;  // server/state.h

// Where and how the manifest is read.
struct UpdateSource {
  std::string manifestURL;                  // "https://host[:port]/path"; http only in tests
  std::string sitePrefix;                   // download pages must start with this ("https://host/")
  std::chrono::milliseconds timeout{5000};  // for the whole exchange
  std::size_t maxBytes = 65536;             // of the body that are decoded
};

// The manifest's fields that matter.
struct UpdateManifest {
  std::string version;
  std::string url;
};

// True when candidate is strictly newer than current. Both must read as a lower-case "v"
// and three dot-separated decimal numbers ("v0.1.10"); otherwise false. Numbers compare
// as integers of any length ("v0.1.10" is newer than "v0.1.9").
bool newerVersion(std::string_view candidate, std::string_view current);

// The vendor's manifest address and site prefix, fixed at build time.
UpdateSource vendorUpdateSource();

// Reads and vets the manifest from src against the current version. nullopt for every
// kind of failure (transport, time-out, status, size, decoding, a version not newer, a
// foreign download page).
std::optional<UpdateManifest> fetchUpdate(const UpdateSource& src, std::string_view current);

// Starts State::checkUpdate(src) on a background task when appVersion has the form of
// versionPattern; a build with another version text never checks. The task shares
// ownership of the state until it ends.
void startUpdateCheck(const std::shared_ptr<State>& s, const UpdateSource& src);

}  // namespace nuvra

#endif  // NUVRA_SERVER_UPDATE_CHECK_H_
