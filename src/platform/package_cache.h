// Packages opened from files, kept for the life of the process. Opening a package unpacks and
// checks every entry; a lesson loads the same built or stored package again and again (the
// lesson, its replays, the next run in the same process), so an opened package is kept with the
// exact bytes of the file it came from and handed out again while the file still holds those
// bytes. Reading and comparing the file costs a small part of unpacking it, and a file that was
// changed or replaced in any way (a new download, a rebuilt package) is opened anew.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mv {

class Package;

class PackageCache {
 public:
  // `maxBytes` bounds what is kept (each file's bytes and its unpacked entries); the packages
  // used least recently go first.
  explicit PackageCache(std::uint64_t maxBytes = 256ull << 20) : maxBytes_(maxBytes) {}

  // The process's own cache, which the scene sources share.
  static PackageCache& global();

  // As Package::openFile: null with the reason in *error for a file that is no sound package.
  std::shared_ptr<Package> open(const std::filesystem::path& file, std::string* error);

  // How many times a package was handed out again rather than opened (for tests and figures).
  std::uint64_t reuses() const;
  void clear();

 private:
  struct Entry {
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;  // the file as it was when the package was opened
    std::shared_ptr<Package> package;
    std::uint64_t cost = 0;
  };
  void keep(Entry entry);

  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::uint64_t maxBytes_;
  std::uint64_t held_ = 0;
  std::uint64_t reuses_ = 0;
};

}  // namespace mv
