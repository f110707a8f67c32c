#include "platform/package_cache.h"

#include <system_error>

#include "platform/package.h"

namespace mv {

namespace fs = std::filesystem;

namespace {
fs::path keyOf(const fs::path& file) {
  std::error_code ec;
  return fs::absolute(file, ec).lexically_normal();
}
}  // namespace

PackageCache& PackageCache::global() {
  static PackageCache cache;
  return cache;
}

PackageCache::Entry* PackageCache::current(const fs::path& key, const fs::path& file) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->file != key) continue;
    if (it->snapshot.stillHolds(file)) {
      entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front();
    }
    held_ -= it->cost;
    entries_.erase(it);
    return nullptr;
  }
  return nullptr;
}

std::shared_ptr<Package> PackageCache::open(const fs::path& file, std::string* error) {
  const fs::path key = keyOf(file);
  {
    std::lock_guard lock(mutex_);
    if (Entry* e = current(key, file); e && e->package) {
      ++reuses_;
      return e->package;
    }
  }
  // Taken before the package opens: a change made meanwhile shows at the next look, so the
  // worst it does is open the file once more.
  auto snapshot = FileSnapshot::take(file);
  std::shared_ptr<Package> package(Package::openFile(file, error).release());
  if (!package || !snapshot) return package;
  package->keepReadEntries();
  keep({key, *snapshot, {}, package, package->unpackedBytes()});
  return package;
}

bool PackageCache::mayHoldScene(const fs::path& file, const std::string& sceneName) {
  const fs::path key = keyOf(file);
  {
    std::lock_guard lock(mutex_);
    if (Entry* e = current(key, file))
      return Package::entriesMayHoldScene(e->package ? e->package->scenePaths() : e->sceneEntries, sceneName);
  }
  auto snapshot = FileSnapshot::take(file);
  auto scenes = Package::sceneEntriesOfFile(file);
  // A file that is no zip is left to the opener, which says why.
  if (!scenes) return true;
  if (snapshot) {
    std::uint64_t cost = 0;
    for (const auto& s : *scenes) cost += s.size();
    keep({key, *snapshot, *scenes, nullptr, cost});
  }
  return Package::entriesMayHoldScene(*scenes, sceneName);
}

void PackageCache::keep(Entry entry) {
  std::lock_guard lock(mutex_);
  if (entry.cost > maxBytes_) return;
  // Another thread may have opened the same file meanwhile; the newer look wins.
  std::erase_if(entries_, [&](const Entry& e) {
    if (e.file != entry.file) return false;
    held_ -= e.cost;
    return true;
  });
  held_ += entry.cost;
  entries_.push_front(std::move(entry));
  while (held_ > maxBytes_) {
    held_ -= entries_.back().cost;
    entries_.pop_back();
  }
}

std::uint64_t PackageCache::reuses() const {
  std::lock_guard lock(mutex_);
  return reuses_;
}

void PackageCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  held_ = 0;
}

}  // namespace mv
