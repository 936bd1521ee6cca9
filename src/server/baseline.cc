/*
 * Keeps up to two scans per root on disk and picks the one a given scan is compared with.
 * storeBaseline moves the latest file to the previous name, writes the new one and then prunes old
 * roots. loadBaselines reads the pair back and baselineBefore selects from it, with encodeBaseline
 * and decodeBaseline as the two ends of the file format. State::restoreBaseline runs the reading
 * half for a restored scan and publishes the result in the state.
 */
#include "server/baseline.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/json.h"
#include "base/mutex.h"
#include "base/small_files.h"
#include "base/time_text.h"
#include "config/config.h"
#include "scan/tree_diff.h"
#include "server/snapshot.h"
#include "server/state.h"

namespace nuvra {

namespace {

using std::chrono::system_clock;

constexpr char kLatest[] = ".json";
constexpr char kPrevious[] = ".prev.json";

// A file name for root: the 64-bit FNV-1a hash of its bytes in hex.
std::string rootKey(const std::string& root) {
  uint64_t h = 14695981039346656037ull;
  // Unsigned, so that a byte above 0x7f isn't sign-extended and flips only the low eight bits of
  // h.
  for (unsigned char c : root) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen hex digits and the terminating NUL.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The whole regular file at path, of at most limit bytes; a symbolic link is not followed.
Result<std::string> readNoFollow(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Status::Error("open " + path);
  struct stat st;
  // Checked on the open descriptor, so type and size belong to the very file that is read, even if
  // the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > limit) {
    close(fd);
    return Status::Error(path + ": not a small regular file");
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The limit is tested again because the file can grow after fstat. Only n == 0, the end of the
    // file, counts as success.
    if (n <= 0 || out.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      if (n == 0) return out;
      return Status::Error("read " + path);
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

void addRows(const std::vector<Item>& rows, std::map<std::string, int64_t>& out) {
  // emplace leaves an existing entry alone, which is what makes the first row of a path count.
  for (const Item& it : rows) out.emplace(it.Path, it.Size);
}

// Drops the pairs of the roots written longest ago, keeping at most kMaxBaselineRoots.
void dropOldest(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<int64_t, std::string>> latest;  // modification time, key
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    // kPrevious ends with kLatest too, so the second test is needed to count each root once.
    if (!name.ends_with(kLatest) || name.ends_with(kPrevious)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Nanoseconds come first in the pair, so sorting goes by age and then by key.
    int64_t t = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // sizeof counts the NUL, hence the + 1: for a name of 21 characters, 21 - 6 + 1 leaves the 16
    // of the key.
    latest.emplace_back(t, std::string(name.substr(0, name.size() - sizeof(kLatest) + 1)));
  }
  if (latest.size() > kMaxBaselineRoots) {
    std::sort(latest.begin(), latest.end());
    // With nine roots and a maximum of 8, only i = 0 passes (0 + 8 < 9), so the single oldest pair
    // goes.
    for (size_t i = 0; i + kMaxBaselineRoots < latest.size(); ++i) {
      (void)unlinkat(dirfd(d), (latest[i].second + kLatest).c_str(), 0);
      (void)unlinkat(dirfd(d), (latest[i].second + kPrevious).c_str(), 0);
    }
  }
  // This also closes the descriptor from dirfd, so it has to follow the unlinkat calls.
  closedir(d);
}

}  // namespace

std::string baselineDir() { return config::StateDir() + "/baselines"; }

std::string baselineFile(const std::string& root) { return baselineDir() + "/" + rootKey(root) + kLatest; }

std::map<std::string, int64_t> findingSizes(const Cleanup& report) {
  std::map<std::string, int64_t> out;
  // Groups are added first: a path listed both there and in a later section keeps its size from
  // the group.
  for (const Group& g : report.Groups) addRows(g.Items, out);
  addRows(report.NodeModules, out);
  addRows(report.Artifacts, out);
  addRows(report.Caches, out);
  addRows(report.NodeVersions, out);
  addRows(report.BigFiles, out);
  addRows(report.Info, out);
  return out;
}

std::string encodeBaseline(const BaselineScan& b) {
  OrderedJson j = OrderedJson::object();
  j["v"] = 1;
  j["root"] = b.root;
  j["finishedAt"] = formatRFC3339(b.finishedAt, true);
  j["scanGen"] = b.scanGen;
  // A null tree is written as JSON null, which decodeBaseline refuses.
  j["tree"] = b.tree ? ToJson(*b.tree) : OrderedJson(nullptr);
  OrderedJson f = OrderedJson::object();
  for (const auto& [path, size] : b.findings) f[path] = size;
  j["findings"] = std::move(f);
  return Encode(j);
}

Result<BaselineScan> decodeBaseline(std::string_view text) {
  Result<OrderedJson> doc = DecodeWhole(text);
  if (!doc) return doc.status();
  const OrderedJson& j = *doc;
  if (!j.is_object()) return Status::Error("baseline is not an object");
  BaselineScan b;
  int64_t v = 0;
  std::string finished;
  // All four fields are read before the loop starts; it then returns the first failure in this
  // order.
  for (Status s : {FieldInt(j, "v", &v), FieldText(j, "root", &b.root), FieldText(j, "finishedAt", &finished),
                   FieldInt(j, "scanGen", &b.scanGen)}) {
    if (!s) return s;
  }
  if (v != 1) return Status::Error("baseline of another version");
  std::optional<system_clock::time_point> t = parseRFC3339(finished);
  if (!t) return Status::Error("finishedAt is not a time");
  b.finishedAt = *t;
  auto tree = j.find("tree");
  auto node = std::make_shared<Node>();
  // The end test must come first, since the later ones dereference tree.
  if (tree == j.end() || !tree->is_object() || !NodeFromJson(*tree, node.get())) {
    return Status::Error("baseline without a tree");
  }
  b.tree = std::move(node);
  auto f = j.find("findings");
  // Missing or null findings are accepted and leave the map empty.
  if (f != j.end() && !f->is_null()) {
    if (!f->is_object()) return Status::Error("findings is not an object");
    for (const auto& [path, size] : f->items()) {
      if (!size.is_number_integer()) return Status::Error("finding size is not an integer");
      b.findings[path] = size.get<int64_t>();
    }
  }
  return b;
}

Status storeBaseline(const BaselineScan& b) {
  const std::string dir = baselineDir();
  if (Status s = makeDirs(dir, AppDirMode()); !s) return s;
  const std::string stem = dir + "/" + rootKey(b.root);
  // The latest becomes the previous; a missing latest (a first scan) leaves the previous.
  if (rename((stem + kLatest).c_str(), (stem + kPrevious).c_str()) != 0 && errno != ENOENT) {
    return Status::Error("rename " + stem + kLatest);
  }
  // Between the rename and this write the root has no latest file. If the write fails, the scan
  // just moved is still there as the previous one.
  if (Status s = replaceFile(stem + kLatest, encodeBaseline(b), 0600); !s) return s;
  // Pruning after the write lets this root count with its new modification time rather than an old
  // one.
  dropOldest(dir);
  return Status();
}

std::vector<BaselineScan> loadBaselines(const std::string& root) {
  std::vector<BaselineScan> out;
  const std::string stem = baselineDir() + "/" + rootKey(root);
  // The suffix order gives the latest-first result. A file that is absent or doesn't decode is
  // passed over, so the previous one can be returned alone.
  for (const char* suffix : {kLatest, kPrevious}) {
    Result<std::string> text = readNoFollow(stem + suffix, kMaxSnapshotFile);
    if (!text) continue;
    Result<BaselineScan> b = decodeBaseline(*text);
    // Another root with the same hash is no baseline of this one.
    if (b && b->root == root) out.push_back(std::move(*b));
  }
  return out;
}

std::shared_ptr<const BaselineScan> baselineBefore(std::vector<BaselineScan> stored, int64_t scanGen,
                                                   system_clock::time_point finishedAt) {
  std::shared_ptr<const BaselineScan> best;
  for (BaselineScan& b : stored) {
    // With generation 30 finished at 300 s and 20 at 200 s stored, a restored scan 30 finds itself
    // on disk, skips it and gets 20.
    bool itself = b.scanGen == scanGen && b.finishedAt == finishedAt;
    if (itself || b.finishedAt > finishedAt) continue;
    if (!best || b.finishedAt > best->finishedAt) {
      // stored was passed by value, so its element can be moved from; b isn't read again after
      // this.
      best = std::make_shared<const BaselineScan>(std::move(b));
    }
  }
  return best;
}

}  // namespace nuvra

namespace nuvra {

void State::restoreBaseline() {
  std::string at;
  int64_t gen = 0;
  TimePoint finished;
  std::shared_ptr<const Node> t;
  {
    MutexLock lock(&mu);
    if (!restored || !tree || !finishedAt) return;
    at = root;
    gen = scanGen;
    finished = *finishedAt;
    // The shared pointer keeps the tree alive once mu is released, so prevSizes can walk it
    // without the lock.
    t = tree;
  }
  std::shared_ptr<const BaselineScan> b;
  {
    // This scope ends before mu is taken again, so the two locks are never held together and file
    // reading doesn't block users of the state.
    MutexLock f(&baselineFiles);
    baselineStoredGen = gen;
    b = baselineBefore(loadBaselines(at), gen, finished);
  }
  // Without a baseline the comparison still runs, against a null tree.
  std::vector<int64_t> prev = prevSizes(*t, b ? b->tree.get() : nullptr);
  // Both fields change under one hold of mu, so a reader holding it can't see a baseline with
  // another one's comparison.
  MutexLock lock(&mu);
  baseline = std::move(b);
  treePrev = std::move(prev);
}

}  // namespace nuvra
