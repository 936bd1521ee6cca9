#include "server/update_check.h"

#include <httplib.h>
#include <re2/re2.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "base/mutex.h"
#include "base/run_task.h"
#include "server/state.h"

namespace nuvra {
namespace {

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// The digits of a decimal number without leading zeros ("" for zero).
std::string_view significant(std::string_view digits) {
  size_t i = digits.find_first_not_of('0');
  return i == std::string_view::npos ? std::string_view() : digits.substr(i);
}

// Compares two runs of decimal digits as integers: <0, 0 or >0.
int compareDecimal(std::string_view a, std::string_view b) {
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Splits "scheme://host[:port]/path?query" into the client's base and the request target.
bool splitURL(const std::string& url, std::string* base, std::string* target) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  size_t slash = url.find('/', scheme + 3);
  *base = url.substr(0, slash);
  *target = slash == std::string::npos ? "/" : url.substr(slash);
  return true;
}

std::optional<UpdateManifest> decodeManifest(std::string_view body) {
  auto v = DecodeFirst(body);
  if (!v.ok() || !(v->is_object() || v->is_null())) return std::nullopt;
  UpdateManifest m;
  if (v->is_object() && (!FieldText(*v, "version", &m.version).ok() || !FieldText(*v, "url", &m.url).ok())) {
    return std::nullopt;
  }
  return m;
}

}  // namespace

bool newerVersion(std::string_view candidate, std::string_view current) {
  static const RE2 form(R"(v(\d+)\.(\d+)\.(\d+))");
  std::string a[3], b[3];
  if (!RE2::FullMatch(piece(candidate), form, &a[0], &a[1], &a[2]) ||
      !RE2::FullMatch(piece(current), form, &b[0], &b[1], &b[2])) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (int c = compareDecimal(a[i], b[i]); c != 0) return c > 0;
  }
  return false;
}

UpdateSource vendorUpdateSource() { return {NUVRA_UPDATE_MANIFEST_URL, NUVRA_UPDATE_SITE_PREFIX}; }

std::optional<UpdateManifest> fetchUpdate(const UpdateSource& src, std::string_view current) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + src.timeout;
  std::string base, target;
  if (!splitURL(src.manifestURL, &base, &target)) return std::nullopt;

  httplib::Client cli(base);
  if (!cli.is_valid()) return std::nullopt;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(src.timeout);
  auto usecs = std::chrono::duration_cast<std::chrono::microseconds>(src.timeout - secs);
  cli.set_connection_timeout(secs.count(), usecs.count());
  cli.set_read_timeout(secs.count(), usecs.count());
  cli.set_write_timeout(secs.count(), usecs.count());
  cli.set_follow_location(false);
  cli.enable_server_certificate_verification(true);

  // The socket time-outs bound each wait, not the exchange: a server that trickles its
  // reply would hold the check for ever. At the deadline the watchdog shuts the
  // connection down (again and again, until the request gives up).
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mu);
    if (cv.wait_until(lock, deadline, [&] { return done; })) return;
    while (!done) {
      lock.unlock();
      cli.stop();
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
    }
  });

  int status = 0;
  bool full = false;  // stopped reading at the size cap
  std::string body;
  httplib::Result res = cli.Get(
      target, httplib::Headers{{"Accept", "application/json"}},
      [&](const httplib::Response& r) {
        status = r.status;
        return r.status == 200;
      },
      [&](const char* data, size_t len) {
        size_t take = std::min(len, src.maxBytes - body.size());
        body.append(data, take);
        if (body.size() >= src.maxBytes) {
          full = true;
          return false;
        }
        return Clock::now() < deadline;
      });
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  watchdog.join();

  // A name lookup is not covered by the socket time-outs; a late answer does not count.
  if (Clock::now() >= deadline || status != 200 || (!res && !full)) return std::nullopt;
  std::optional<UpdateManifest> m = decodeManifest(body);
  if (!m || !RE2::FullMatch(m->version, versionPattern) || !newerVersion(m->version, current) ||
      src.sitePrefix.empty() || m->url.compare(0, src.sitePrefix.size(), src.sitePrefix) != 0) {
    return std::nullopt;
  }
  return m;
}

void State::checkUpdate(const UpdateSource& src) {
  std::optional<UpdateManifest> m = fetchUpdate(src, appVersion);
  if (!m) return;
  MutexLock lock(&mu);
  latest = m->version;
  latestURL = m->url;
}

void startUpdateCheck(const std::shared_ptr<State>& s, const UpdateSource& src) {
  if (!RE2::FullMatch(appVersion, versionPattern)) return;
  // Without a thread to spare the check is skipped; it is only a hint.
  (void)RunTask("update check", [s, src] { s->checkUpdate(src); });
}

}  // namespace nuvra
