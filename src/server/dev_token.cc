#include "server/dev_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/json.h"
#include "server/json_io.h"

namespace nuvra {

namespace {

constexpr size_t kSecretBytes = 32;

bool isHex(std::string_view s) {
  if (s.size() != 2 * kSecretBytes) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Compares without stopping at the first difference, so timing tells nothing of the secret.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The stored secret when the file is a regular file of this user that nobody else can
// read, holding 64 hex digits (and an optional line break); else "".
std::string readSecret(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size <= 128) {
    char buf[129];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return isHex(text) ? text : "";
}

Result<std::string> newSecret() {
  unsigned char raw[kSecretBytes];
  if (getentropy(raw, sizeof raw) != 0) return PosixError("getentropy", errno);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : raw) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

Status makeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return PosixError("mkdir " + part, errno);
  }
  return Status::Ok();
}

// Writes secret to a fresh temporary file beside file (0600). Its path, or the failure.
Result<std::string> writeTemp(const std::string& file, const std::string& secret) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    Result<std::string> suffix = newSecret();
    if (!suffix) return suffix.status();
    std::string tmp = file + ".tmp-" + suffix->substr(0, 12);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return PosixError("create " + tmp, errno);
    }
    std::string text = secret + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int err = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
      unlink(tmp.c_str());
      return PosixError("write " + tmp, err);
    }
    return tmp;
  }
  return Status::Error("create " + file + ": no free temporary name");
}

bool hasCookie(const Request& r, std::string_view secret) {
  for (const auto& h : r.headers) {
    if (!EqualFoldASCII(h.name, "Cookie")) continue;
    std::string_view rest = h.value;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      size_t eq = pair.find('=');
      if (eq == std::string_view::npos || pair.substr(0, eq) != kDevTokenCookie) continue;
      if (sameSecret(pair.substr(eq + 1), secret)) return true;
    }
  }
  return false;
}

constexpr char kHowToOpen[] = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="color-scheme" content="dark">
<title>NUVRA</title>
<style>body{font:16px/1.5 system-ui,sans-serif;background:#1a1a19;color:#e8e6e1;max-width:34em;margin:18vh auto;padding:0 1.5em}code{color:#f2c46d}</style>
</head><body>
<h1>NUVRA only opens for the one who started her</h1>
<p>This page was opened without NUVRA's key. Run <code>nuvra -dev-server</code> again and it
will open the right address for you, or copy the address from the <code>UI:</code> line of
its banner in the terminal.</p>
</body></html>
)";

void writeHowToOpen(Reply& w) {
  w.status = 403;
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.body = kHowToOpen;
}

}  // namespace

Result<std::string> LoadDevToken(const std::string& dir) {
  const std::string file = dir + "/" + kDevTokenFile;
  if (std::string s = readSecret(file); !s.empty()) return s;
  if (Status st = makeDirs(dir); !st.ok()) return st;
  Result<std::string> secret = newSecret();
  if (!secret) return secret;
  Result<std::string> tmp = writeTemp(file, *secret);
  if (!tmp) return tmp.status();
  // link() never replaces: when another start created the file meanwhile, its secret wins.
  if (link(tmp->c_str(), file.c_str()) == 0) {
    unlink(tmp->c_str());
    return secret;
  }
  if (errno == EEXIST) {
    if (std::string s = readSecret(file); !s.empty()) {
      unlink(tmp->c_str());
      return s;
    }
  }
  // The file is there but unusable (or links are not supported): replace it.
  if (rename(tmp->c_str(), file.c_str()) != 0) {
    Status st = PosixError("rename " + *tmp, errno);
    unlink(tmp->c_str());
    return st;
  }
  return secret;
}

std::string TokenAddress(const std::string& address, const std::string& secret) {
  return address + "/?token=" + secret;
}

bool hasDevToken(const Request& r, std::string_view secret) {
  std::string auth = r.header("Authorization");
  if (auth.size() > 7 && EqualFoldASCII(std::string_view(auth).substr(0, 7), "Bearer ") &&
      sameSecret(std::string_view(auth).substr(7), secret)) {
    return true;
  }
  return hasCookie(r, secret);
}

Handler tokenOnly(std::string secret, Handler next) {
  return [secret = std::move(secret), next = std::move(next)](const Request& r, Reply& w) {
    bool api = r.path.rfind("/api/", 0) == 0;
    if (!api && (r.method == "GET" || r.method == "HEAD")) {
      if (auto t = r.param("token")) {
        if (!sameSecret(*t, secret)) {
          writeHowToOpen(w);
          return;
        }
        w.status = 303;
        w.setHeader("Location", "/");
        w.setHeader("Cache-Control", "no-store");
        w.setHeader("Set-Cookie", std::string(kDevTokenCookie) + "=" + secret + "; Path=/; HttpOnly; SameSite=Strict");
        return;
      }
    }
    if (hasDevToken(r, secret)) {
      next(r, w);
      return;
    }
    if (api) {
      writeErr(w, 403, kNoTokenMessage);
    } else {
      writeHowToOpen(w);
    }
  };
}

}  // namespace nuvra
