// Packages opened from files, kept for the life of the process. Opening a package unpacks and
// checks every entry; a lesson loads the same built or stored package again and again (the
// lesson, its replays, the next run in the same process), so an opened package is kept and
// handed out again while its file is unchanged. What is kept is the zip's directory and the
// entries read so far, never the file itself: the package reads from its file, and an entry read
// once is not unpacked again. Whether the file is unchanged is told by its identity (device,
// inode, size, times), and for a file written moments ago by the hash of its content as well
// (platform/file_identity.h); a file changed or replaced in any way (a new download, a rebuilt
// package) is opened anew.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace mv {

class Package;

class PackageCache {
 public:
  // `maxBytes` bounds what is kept (each package's entries, as much as they unpack to, and the
  // directories listed); the packages used least recently go first.
  explicit PackageCache(std::uint64_t maxBytes = 256ull << 20) : maxBytes_(maxBytes) {}

  // The process's own cache, which the scene sources share.
  static PackageCache& global();

  // As Package::openFile: null with the reason in *error for a file that is no sound package.
  std::shared_ptr<Package> open(const std::filesystem::path& file, std::string* error);
  // As Package::fileMayHoldScene, from the directory seen before while the file is unchanged.
  bool mayHoldScene(const std::filesystem::path& file, const std::string& sceneName);

  // How many times a package was handed out again rather than opened (for tests and figures).
  std::uint64_t reuses() const;
  void clear();

 private:
  struct Entry {
    std::filesystem::path file;
    FileSnapshot snapshot;                // the file as it was when it was looked at
    std::vector<std::string> sceneEntries;  // the directory's scenes, while nothing is opened
    std::shared_ptr<Package> package;
    std::uint64_t cost = 0;
  };
  // The entry of `key` while its file still holds what it held, moved to the front; stale ones
  // go. Called with the mutex held.
  Entry* current(const std::filesystem::path& key, const std::filesystem::path& file);
  void keep(Entry entry);

  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::uint64_t maxBytes_;
  std::uint64_t held_ = 0;
  std::uint64_t reuses_ = 0;
};

}  // namespace mv
