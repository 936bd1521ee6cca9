#include "discover/hunt.h"

#include <dirent.h>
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

Hunt::Hunt(std::string home_, Register reg_, Progress& prog_, ProjectPins pins_)
    : home(std::move(home_)), reg(std::move(reg_)), prog(prog_), xdg(XdgFromEnv(home)), pins(std::move(pins_)) {}

Hunt::~Hunt() {
  {
    std::unique_lock<std::mutex> lock(qmu);
    idle.wait(lock, [this] { return pending == 0; });
    stop = true;
  }
  qcv.notify_all();
  for (std::thread& t : workers) t.join();
}

std::string Hunt::abs(std::string_view rel) const { return resolvePlace(home, xdg, rel); }

std::string resolvePlace(const std::string& home, const XdgDirs& xdg, std::string_view rel) {
  if (!rel.empty() && rel.front() == '/') return ActiveToolPaths().systemRoot + std::string(rel);
  if (rel.size() >= 2 && rel[0] == '$' && (rel.size() == 2 || rel[2] == '/')) {
    const std::string* base = rel[1] == 'C'   ? &xdg.cache
                              : rel[1] == 'D' ? &xdg.data
                              : rel[1] == 'G' ? &xdg.config
                                              : nullptr;
    if (!base || base->empty()) return "";
    rel.remove_prefix(rel.size() == 2 ? 2 : 3);
    return rel.empty() ? *base : joinPath(*base, rel);
  }
  if (home.empty()) return "";
  return joinPath(home, rel);
}

void Hunt::add(const std::string& group, Item item) {
  std::lock_guard<std::mutex> lock(mu);
  rows[group].push_back(std::move(item));
}

void Hunt::job(std::string label, std::function<void()> work) {
  prog.CleanTotal.fetch_add(1);
  std::unique_lock<std::mutex> lock(qmu);
  ++pending;
  queue.emplace_back(std::move(label), std::move(work));
  // A new thread only when every running one is busy, up to the six slots.
  if (static_cast<int>(workers.size()) < kSlots &&
      busyWorkers + static_cast<int>(queue.size()) > static_cast<int>(workers.size())) {
    try {
      workers.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      // No thread to spare: the queued job waits for a running thread, or, with none at
      // all, runs right here.
      if (workers.empty()) {
        auto [lbl, fn] = std::move(queue.back());
        queue.pop_back();
        lock.unlock();
        prog.SetCleanCurrent("weighing " + lbl);
        std::exception_ptr err;
        try {
          fn();
        } catch (...) {
          err = std::current_exception();
        }
        prog.CleanDone.fetch_add(1);
        lock.lock();
        if (err && !fault) fault = err;
        if (--pending == 0) idle.notify_all();
        return;
      }
    }
  }
  lock.unlock();
  qcv.notify_one();
}

void Hunt::workerLoop() {
  std::unique_lock<std::mutex> lock(qmu);
  for (;;) {
    qcv.wait(lock, [this] { return stop || !queue.empty(); });
    if (queue.empty()) return;  // stop
    auto [label, work] = std::move(queue.front());
    queue.pop_front();
    ++busyWorkers;
    lock.unlock();

    std::exception_ptr err;
    try {
      prog.SetCleanCurrent("weighing " + label);
      work();
    } catch (...) {
      err = std::current_exception();
    }
    work = nullptr;  // release what the job captured before it counts as ended
    prog.CleanDone.fetch_add(1);

    lock.lock();
    --busyWorkers;
    if (err && !fault) fault = err;
    if (--pending == 0) idle.notify_all();
  }
}

void Hunt::row(const std::string& group, CandidateKind kind, std::vector<std::string> tool, Item item, bool locked) {
  if (item.Risk == kRiskReview) {
    item.Action = kActionReview;
    kind = CandidateKind::kReview;
  }
  if (!item.Guard.empty()) item.Busy = locked || ProcessRunning(item.Guard);
  Candidate c;
  c.path = item.Path;
  c.kind = kind;
  c.paths = item.Paths;
  c.scannedSize = item.Size;
  c.tool = std::move(tool);
  c.guard = item.Guard;
  item.ID = reg ? reg(c) : std::string();
  add(group, std::move(item));
}

void Hunt::wait() {
  std::unique_lock<std::mutex> lock(qmu);
  idle.wait(lock, [this] { return pending == 0; });
  if (fault) {
    std::exception_ptr err = std::exchange(fault, nullptr);
    std::rethrow_exception(err);
  }
}

std::map<std::string, std::vector<Item>> Hunt::takeRows() {
  std::lock_guard<std::mutex> lock(mu);
  return std::exchange(rows, {});
}

bool lexists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

std::optional<std::vector<Listed>> listFolder(const std::string& path) {
  if (path.empty()) return std::nullopt;
  DIR* d = opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<Listed> out;
  while (struct dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Listed l;
    l.name = std::string(name);
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      l.dir = lstat(joinPath(path, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      l.dir = e->d_type == DT_DIR;
    }
    out.push_back(std::move(l));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return out;
}

bool cacheDirTagAt(int dirfd) {
  static constexpr std::string_view kSignature = "Signature: 8a477f597d28d172789f06886806bc55";
  int fd = openat(dirfd, "CACHEDIR.TAG", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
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

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return "";
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string dirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return config::CleanPath(path.substr(0, slash + 1));
}

int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

}  // namespace nuvra
