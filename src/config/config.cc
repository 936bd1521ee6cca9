#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/home.h"
#include "platform/support_file.h"

namespace nuvra::config {

namespace {

constexpr int64_t kDefaultPort = 1313;
// Largest settings file read; a real one is a few hundred bytes.
constexpr size_t kMaxConfigFile = 1 << 20;
const char* const kDevNames[] = {"dev",  "Developer", "Projects", "projects", "Code",
                                 "code", "src",       "repos",    "workspace"};

// "context: reason", with the system's reason in lower case as messages are written here
// ("open /x: permission denied").
Status osError(const std::string& context, int err) {
  std::string why = ErrnoText(err);
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return Status::Error(context + ": " + why, err);
}

bool isDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The white space of Unicode that trimming removes: ASCII blanks plus the multi-byte
// spaces (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
size_t spaceAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  if (c == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;
  if (c == 0xE2 && byte(i + 1) == 0x80) {
    unsigned char d = byte(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3;
  if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;
  return 0;
}

// Length of the white space that ends at end (exclusive), or 0.
size_t spaceBefore(std::string_view s, size_t end) {
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    if (spaceAt(s, end - len) == len) return len;
  }
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t n = spaceAt(s, b);
    if (n == 0) break;
    b += n;
  }
  while (e > b) {
    size_t n = spaceBefore(s, e);
    if (n == 0 || e - n < b) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

// Applies the keys of a decoded settings object. Each key is applied by itself: one of the
// wrong type keeps its earlier value and does not stop the others.
void applyKeys(const OrderedJson& obj, Config& c) {
  int64_t port = c.Port;
  if (FieldInt(obj, "port", &port).ok()) c.Port = port;

  std::vector<std::string> list = c.ScanRoots;
  bool isNull = false, present = false;
  if (FieldTexts(obj, "scanRoots", &list, &isNull, &present).ok() && present) {
    c.ScanRoots = std::move(list);
    c.scanRootsEmptyList = !isNull && c.ScanRoots.empty();
  }
  list = c.DevRoots;
  isNull = present = false;
  if (FieldTexts(obj, "devRoots", &list, &isNull, &present).ok() && present) {
    c.DevRoots = std::move(list);
    c.devRootsEmptyList = !isNull && c.DevRoots.empty();
  }
  bool welcomed = c.Welcomed;
  if (FieldBool(obj, "welcomed", &welcomed).ok()) c.Welcomed = welcomed;
  for (auto [key, field] : {std::pair{"exclude", &c.Exclude}, std::pair{"kept", &c.Kept}}) {
    list = *field;
    isNull = present = false;
    if (FieldTexts(obj, key, &list, &isNull, &present).ok() && present) *field = std::move(list);
  }
}

}  // namespace

std::string CleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t dotdots = 0;  // leading ".." kept in a relative path
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view elem = p.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  return CleanPath(a + "/" + b);
}

std::string Home() {
  // Resolved once per value of the environment: roots, the home rule, big files and marks
  // then all compare with the same text, also when the home folder is reached through a
  // link. A home that cannot be resolved (yet) is used as given.
  static std::mutex mu;
  static std::string raw, resolved;
  std::string now = HomeDir();
  if (now.empty()) return now;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (now == raw) return resolved;
  }
  char* r = realpath(now.c_str(), nullptr);
  if (!r) return now;
  std::string real = r;
  free(r);
  std::lock_guard<std::mutex> lock(mu);
  raw = now;
  resolved = real;
  return real;
}

AppDirs Dirs() { return AppDirsFromEnv(Home()); }

// Without any home folder the files go to the working directory, never to "/".
std::string Dir() {
  std::string dir = Dirs().config;
  return dir.empty() ? "." : dir;
}

std::string StateDir() {
  std::string dir = Dirs().state;
  return dir.empty() ? "." : dir;
}

std::string file() { return Join(Dir(), "config.json"); }

std::vector<std::string> DevDirs() {
  std::string home = Home();
  std::vector<std::string> out;
  for (const char* name : kDevNames) {
    std::string p = Join(home, name);
    if (isDir(p)) out.push_back(p);
  }
  return out;
}

Config Default() {
  std::string home = Home();
  Config c;
  c.Port = kDefaultPort;
  c.DevRoots = DevDirs();
  c.ScanRoots.push_back(home);
  c.ScanRoots.insert(c.ScanRoots.end(), c.DevRoots.begin(), c.DevRoots.end());
  for (std::string& extra : DefaultExtraRoots(home)) c.ScanRoots.push_back(std::move(extra));
  return c;
}

void migrateAuthorDefaults(Config& c) {
  std::string home = Home();
  std::string devPath = Join(home, "dev");
  std::string libPath = Join(home, "Library");
  if (c.ScanRoots != std::vector<std::string>{home, devPath, libPath}) return;
  if (c.DevRoots != std::vector<std::string>{devPath}) return;
  if (isDir(devPath)) return;
  Config d = Default();
  c.ScanRoots = std::move(d.ScanRoots);
  c.DevRoots = std::move(d.DevRoots);
  c.scanRootsEmptyList = c.devRootsEmptyList = false;
}

Config Decode(std::string_view text) {
  Config c = Default();
  if (auto v = DecodeWhole(text); v.ok() && v->is_object()) applyKeys(*v, c);
  if (c.Port == 0) c.Port = kDefaultPort;
  if (c.ScanRoots.empty()) {
    c.ScanRoots = Default().ScanRoots;
    c.scanRootsEmptyList = false;
  }
  migrateAuthorDefaults(c);
  return c;
}

Config Load() {
  // A missing, unreadable, oversized or irregular file (a link, a FIFO) decodes like an
  // invalid one: nothing applies.
  Result<std::string> text = ReadSupportFile(file(), kMaxConfigFile);
  return Decode(text.ok() ? *text : std::string());
}

std::string Encode(const Config& c) {
  OrderedJson j;
  j["port"] = c.Port;
  j["scanRoots"] = TextsOrNull(c.ScanRoots, !c.scanRootsEmptyList);
  j["devRoots"] = TextsOrNull(c.DevRoots, !c.devRootsEmptyList);
  j["welcomed"] = c.Welcomed;
  j["exclude"] = c.Exclude;
  j["kept"] = c.Kept;
  return EncodeIndented(j, 2);
}

Status Save(const Config& c) {
  std::string dir = Dir();
  // Create every missing folder of dir, parents first.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), AppDirMode()) != 0 && errno != EEXIST) return osError("mkdir " + part, errno);
    if (!isDir(part)) return osError("mkdir " + part, ENOTDIR);
  }
  // Written aside and renamed over the old file: a full disk or a killed process leaves
  // the previous settings whole.
  Status s = ReplaceFile(file(), Encode(c), 0644);
  if (s.ok()) return s;
  return s.err() != 0 ? osError(s.message().substr(0, s.message().rfind(": ")), s.err()) : s;
}

std::string Expand(std::string_view typed) {
  std::string t(trimSpace(typed));
  if (t == "~") return Home();
  if (t.rfind("~/", 0) == 0) return Join(Home(), t.substr(2));
  if (!t.empty() && t[0] == '/') return CleanPath(t);
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return t;
  return Join(buf, t);
}

}  // namespace nuvra::config
