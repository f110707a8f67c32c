#include "platform/package_cache.h"

#include <system_error>

#include "platform/files.h"
#include "platform/package.h"

namespace mv {

namespace fs = std::filesystem;

PackageCache& PackageCache::global() {
  static PackageCache cache;
  return cache;
}

std::shared_ptr<Package> PackageCache::open(const fs::path& file, std::string* error) {
  std::error_code ec;
  const fs::path key = fs::absolute(file, ec).lexically_normal();
  const auto size = fs::file_size(file, ec);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (!ec && size <= PackageLimits{}.maxTotalBytes) bytes = readFile(file);
  // Whatever cannot be read here is left to the opener, which says why.
  if (!bytes) return std::shared_ptr<Package>(Package::openFile(file, error).release());
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->file != key) continue;
      if (it->bytes == *bytes) {
        entries_.splice(entries_.begin(), entries_, it);
        ++reuses_;
        return it->package;
      }
      held_ -= it->cost;
      entries_.erase(it);
      break;
    }
  }
  std::string why;
  std::shared_ptr<Package> package(Package::openBytes(*bytes, &why).release());
  if (!package) {
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  }
  package->name = file.filename().string();
  const std::uint64_t cost = bytes->size() + package->unpackedBytes();
  keep({key, std::move(*bytes), package, cost});
  return package;
}

void PackageCache::keep(Entry entry) {
  std::lock_guard lock(mutex_);
  if (entry.cost > maxBytes_) return;
  // Another thread may have opened the same file meanwhile; the newer opening wins.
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
