/*
 * Carries a finding from a queued closure to the collected rows: job() posts the work, row()
 * completes and registers an item, add() files it, and takeRows() moves the map out. That map is
 * shared between jobs, so it is touched only under mu. The free functions resolve place strings
 * and inspect the file system without needing a Hunt.
 */
#include "discover/hunt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "config/config.h"
#include "discover/process_running.h"
#include "platform/tool_paths.h"

namespace nuvra {

// xdg is built from the member home, which is declared earlier and already set; home_ has been
// moved from by then.
Hunt::Hunt(std::string home_, Register reg_, Progress& prog_, ProjectPins pins_)
    : home(std::move(home_)), reg(std::move(reg_)), prog(prog_), xdg(XdgFromEnv(home)), pins(std::move(pins_)) {}

Hunt::~Hunt() = default;

std::string Hunt::abs(std::string_view rel) const { return resolvePlace(home, xdg, rel); }

std::string resolvePlace(const std::string& home, const XdgDirs& xdg, std::string_view rel) {
  if (!rel.empty() && rel.front() == '/') return ActiveToolPaths().systemRoot + std::string(rel);
  // Only "$C" alone or followed by a slash counts as a prefix; "$Cx/a" is an ordinary name under
  // home, while an unknown letter, as in "$X/a", yields empty.
  if (rel.size() >= 2 && rel[0] == '$' && (rel.size() == 2 || rel[2] == '/')) {
    const std::string* base = rel[1] == 'C'   ? &xdg.cache
                              : rel[1] == 'D' ? &xdg.data
                              : rel[1] == 'G' ? &xdg.config
                                              : nullptr;
    if (!base || base->empty()) return "";
    // "$C/pip" loses three characters and leaves "pip"; "$C" and "$C/" leave nothing and give the
    // base itself.
    rel.remove_prefix(rel.size() == 2 ? 2 : 3);
    return rel.empty() ? *base : JoinPath(*base, rel);
  }
  if (home.empty()) return "";
  return JoinPath(home, rel);
}

void Hunt::add(const std::string& group, Item item) {
  MutexLock lock(&mu);
  rows[group].push_back(std::move(item));
}

void Hunt::job(std::string label, std::function<void()> work) {
  // Counted before posting, so a fast job cannot push CleanDone past CleanTotal.
  prog.CleanTotal.fetch_add(1);
  jobs.Post([this, label = std::move(label), work = std::move(work)]() mutable {
    // CleanDone counts the job on every way out, after what it captured is released.
    struct Done {
      Progress& prog;
      std::function<void()>& work;
      ~Done() {
        work = nullptr;
        prog.CleanDone.fetch_add(1);
      }
    } done{prog, work};
    prog.SetCleanCurrent("weighing " + label);
    work();
  });
}

void Hunt::row(const std::string& group, CandidateKind kind, std::vector<std::string> tool, Item item, bool locked) {
  if (item.Risk == kRiskReview) {
    item.Action = kActionReview;
    kind = CandidateKind::kReview;
  }
  // When locked is set the process lookup is skipped; without a guard, Busy keeps the caller's
  // value.
  if (!item.Guard.empty()) item.Busy = locked || ProcessRunning(item.Guard);
  Candidate c;
  c.path = item.Path;
  c.kind = kind;
  c.paths = item.Paths;
  c.scannedSize = item.Size;
  c.tool = std::move(tool);
  c.guard = item.Guard;
  // Registered before filing, so a row never appears in the map without its id.
  item.ID = reg ? reg(c) : std::string();
  add(group, std::move(item));
}

void Hunt::wait() { jobs.Wait(); }

std::map<std::string, std::vector<Item>> Hunt::takeRows() {
  MutexLock lock(&mu);
  return std::exchange(rows, {});
}

bool lexists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool cacheDirTagAt(int dirfd) {
  static constexpr std::string_view kSignature = "Signature: 8a477f597d28d172789f06886806bc55";
  // O_NONBLOCK keeps a FIFO of this name from hanging the open; the fstat check then rejects it.
  int fd = openat(dirfd, "CACHEDIR.TAG", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The signature takes 43 bytes, so 64 leave room for the line ending, and a longer first line
  // still fails to match.
  char buf[64];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read(fd, buf, sizeof buf);
  close(fd);
  if (n < 0) return false;
  std::string_view text(buf, static_cast<size_t>(n));
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == kSignature;
}

bool cacheDirTagged(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool tagged = cacheDirTagAt(fd);
  close(fd);
  return tagged;
}

std::string dirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return config::CleanPath(path.substr(0, slash + 1));
}

int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    // Addition overflows only when both operands share a sign, so b alone tells which limit was
    // crossed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

}  // namespace nuvra
