// Telling whether a file still holds what it held when it was last looked at, without reading it
// when that can be known. The file's device, inode, size, modification and change times say it
// for a file that has been left alone for a while: any later write, truncation or rename over it
// changes one of them. Right after a write they do not: the kernel stamps times from a clock
// that moves in steps of milliseconds, so a second write of the same length in the same step
// (and a modification time set back) keeps every field. While a file is that young its content
// is hashed as well, and the hash decides.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace mv {

struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Null for a path that is no regular file (after links) or cannot be looked at.
std::optional<FileIdentity> identifyFile(const std::filesystem::path& file);

// Whether a change made from now on would show in the identity: the file's last change lies
// further back than the steps of the clock that stamps it.
bool identitySettled(const FileIdentity& identity);

using FileDigest = std::array<std::uint8_t, 32>;
// The BLAKE2b hash of the file's content; null when it cannot be read.
std::optional<FileDigest> hashFile(const std::filesystem::path& file);

// A file's state as seen once, to be compared with the file as it is later.
class FileSnapshot {
 public:
  // Null for a file that cannot be looked at (or, while it is young, read).
  static std::optional<FileSnapshot> take(const std::filesystem::path& file);
  // Whether the file still holds what it held when this was taken. Reads the file only while its
  // identity alone cannot tell; once it can, the hash is dropped and later checks only stat.
  bool stillHolds(const std::filesystem::path& file);
  const FileIdentity& identity() const { return identity_; }
  bool hashed() const { return digest_.has_value(); }

 private:
  FileIdentity identity_;
  std::optional<FileDigest> digest_;
};

}  // namespace mv
