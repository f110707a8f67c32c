// A SQLite file system over the default one that counts the syncs of the files SQLite opens and
// keeps, for each of them, a copy of what its last sync made durable. A test can then put the
// files back to what a power loss at that moment would leave: every write since a file's last
// sync lost, every write before it kept.
#pragma once

#include <filesystem>

namespace mv {

class SyncRecorder {
 public:
  // Becomes SQLite's default file system until destroyed; copies go to `imageDir`. A file's
  // copy is first taken when SQLite opens it (what was on the disk before), then at each sync.
  explicit SyncRecorder(const std::filesystem::path& imageDir);
  ~SyncRecorder();
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  // Syncs of files asked of the file system since it was installed.
  int syncs() const;
};

// Puts every file that a SyncRecorder on `imageDir` saw back to its last copy (a file that was
// absent then is removed), and removes SQLite's shared-memory index, which a power loss ends.
void cutPower(const std::filesystem::path& imageDir);

}  // namespace mv
