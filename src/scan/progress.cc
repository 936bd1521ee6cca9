/*
 * Keeps the live state of a scan readable while other threads change it. Writers prepare new texts
 * and row tables before taking a lock and swap them in, so readers see either the old or the new
 * one and locks are held briefly.
 */
#include "scan/progress.h"

#include "base/path.h"

namespace nuvra {

nlohmann::ordered_json ToJson(const TopStatus& top) {
  nlohmann::ordered_json j;
  j["name"] = top.Name;
  j["path"] = top.Path;
  j["size"] = top.Size;
  j["state"] = top.State;
  return j;
}

void AtomicText::store(std::string text) {
  auto next = std::make_shared<const std::string>(std::move(text));
  MutexLock lock(&mu_);
  text_.swap(next);
  // The old text is released after the lock, by `next` going out of scope.
}

std::string AtomicText::load() const {
  std::shared_ptr<const std::string> cur;
  {
    MutexLock lock(&mu_);
    // Only the pointer is copied under the lock. A later store swaps in another string and never
    // edits this one, so it can be copied unlocked.
    cur = text_;
  }
  return cur ? *cur : std::string();
}

void Progress::InitTops(const std::vector<std::string>& paths) {
  std::vector<TopStatus> rows;
  std::unordered_map<std::string, size_t> ix;
  rows.reserve(paths.size());
  for (const std::string& p : paths) {
    // For a path given twice, the later row wins the index and the earlier one stays "pending".
    ix[p] = rows.size();
    rows.push_back(TopStatus{std::string(BaseName(p)), p, 0, "pending"});
  }
  MutexLock lock(&topMu_);
  // Rows and index change under one lock, since an index from one table must not be used on the
  // other.
  tops_.swap(rows);
  topIx_.swap(ix);
}

void Progress::setTop(const std::string& path, std::string_view state, int64_t size) {
  MutexLock lock(&topMu_);
  auto it = topIx_.find(path);
  if (it == topIx_.end()) return;
  TopStatus& row = tops_[it->second];
  row.State.assign(state.data(), state.size());
  if (size >= 0) row.Size = size;
}

std::vector<TopStatus> Progress::Tops() const {
  MutexLock lock(&topMu_);
  return tops_;
}

}  // namespace nuvra
