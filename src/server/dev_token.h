// The dev-mode secret: what makes the loopback service answer only the user who started it.
//
// Any local account can connect to 127.0.0.1, so dev mode wants proof that a request comes
// from the browser NUVRA opened (a cookie) or from the user's own scripts (a bearer token).
// Both carry one per-install secret: 32 random bytes, written as 64 lower-case hex digits
// to kDevTokenFile in the settings folder, mode 0600, created when missing.
//
//  - `GET /?token=<secret>` (any path) sets the cookie kDevTokenCookie (HttpOnly,
//    SameSite=Strict, Path=/) and answers 303 to "/", so the secret leaves the address bar.
//  - Every other request must carry that cookie or "Authorization: Bearer <secret>".
//    Without either, a request under /api/ gets 403 {"error": kNoTokenMessage}; any other
//    request gets 403 with a small page that says how to open NUVRA.
//
// Thread-safety: LoadDevToken touches the file system and is called once at start; the
// handler tokenOnly returns may run on many threads.
#ifndef NUVRA_SERVER_DEV_TOKEN_H_
#define NUVRA_SERVER_DEV_TOKEN_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "server/http.h"

namespace nuvra {

inline constexpr char kDevTokenFile[] = "dev-token";
inline constexpr char kDevTokenCookie[] = "nuvra-token";
inline constexpr char kNoTokenMessage[] = "NUVRA answers only the browser she opened — use the address in her banner";

// The secret stored in dir/kDevTokenFile. A missing, malformed or unsafe file (not a
// regular file of this user, or readable by others, or a symbolic link) is replaced by a
// fresh secret; dir is created (0755) when missing. Concurrent first starts agree on one
// secret. Fails only when no secret can be stored.
Result<std::string> LoadDevToken(const std::string& dir);

// The address that opens the UI with the secret: address + "/?token=" + secret.
std::string TokenAddress(const std::string& address, const std::string& secret);

// The guard described above.
Handler tokenOnly(std::string secret, Handler next);

// Whether the request carries the secret, as the cookie or as a bearer token.
bool hasDevToken(const Request& r, std::string_view secret);

}  // namespace nuvra

#endif  // NUVRA_SERVER_DEV_TOKEN_H_
