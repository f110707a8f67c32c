/*
 * Wraps SQLite's default file system: vfsOpen puts a RecordingFile around the real file, the file
 * methods forward to the real ones, and fileSync also counts the call and copies the file into the
 * image folder. cutPower later works from that folder alone and writes the copies back over the
 * files. The state is global and set by the constructor, so a database must be opened after that
 * for its files to be recorded.
 */
#include "support/sync_recorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

namespace mv {

namespace fs = std::filesystem;

namespace {

// One recorder at a time: SQLite's file system has no room for the recorder's own state.
std::atomic<int> gSyncs{0};
fs::path gImageDir;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// A copy's name is the file's whole path with its separators replaced, so that cutPower finds
// the file again from the copy alone.
std::string imageName(const fs::path& file) {
  // Made absolute and normalised, so that two spellings of a path share one copy: /tmp/a/../b.db
  // becomes #tmp#b.db.
  std::string name = fs::absolute(file).lexically_normal().string();
  std::replace(name.begin(), name.end(), '/', '#');
  return name;
}

// Undoes imageName for paths that hold no '#' of their own.
fs::path fileOf(const std::string& imageName) {
  std::string path = imageName;
  std::replace(path.begin(), path.end(), '#', '/');
  return path;
}

// Copies the file as it stands, or notes that it is absent.
void takeImage(const std::string& path) {
  std::error_code ec;
  const fs::path image = gImageDir / imageName(path), absent = gImageDir / (imageName(path) + ".absent");
  // Both forms are removed first: copy_file without options does not replace an existing copy, and
  // a leftover mark would make cutPower delete a file that exists now.
  fs::remove(image, ec);
  fs::remove(absent, ec);
  if (fs::exists(path, ec))
    fs::copy_file(path, image, ec);
  else
    std::ofstream(absent).put('\n');
}

// SQLite allocates szOsFile raw bytes and treats them as a sqlite3_file, so base must stay the
// first member. The real file system's own file object lies directly behind this struct, where
// real points.
struct RecordingFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string* path;  // empty for SQLite's nameless temporary files
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<RecordingFile*>(f)->real; }

// SQLite owns the memory of the file object, so only the path string is freed here. It is held by
// pointer because no constructor runs on that raw memory.
int fileClose(sqlite3_file* f) {
  auto* r = reinterpret_cast<RecordingFile*>(f);
  int rc = r->real->pMethods ? r->real->pMethods->xClose(r->real) : SQLITE_OK;
  delete r->path;
  r->path = nullptr;
  return rc;
}
int fileRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return realOf(f)->pMethods->xRead(realOf(f), p, n, at); }
int fileWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  return realOf(f)->pMethods->xWrite(realOf(f), p, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
// The real sync runs first, so that the copy is taken after the data is durable. Failed syncs and
// those of nameless files are counted too, but they leave no copy.
int fileSync(sqlite3_file* f, int flags) {
  int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
  ++gSyncs;
  auto* r = reinterpret_cast<RecordingFile*>(f);
  if (rc == SQLITE_OK && !r->path->empty()) takeImage(*r->path);
  return rc;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int fileLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int fileReserved(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int remove) { return realOf(f)->pMethods->xShmUnmap(realOf(f), remove); }
int fileFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), at, p); }

// Version 3 tells SQLite that the shared-memory methods and xFetch/xUnfetch are present. The
// entries are positional and must keep the order of sqlite3_io_methods.
const sqlite3_io_methods kMethods = {
    3,           fileClose,     fileRead,       fileWrite,   fileTruncate, fileSync,
    fileSize,    fileLock,      fileUnlock,     fileReserved, fileControl, fileSectorSize,
    fileDevice,  fileShmMap,    fileShmLock,    fileShmBarrier, fileShmUnmap, fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* r = reinterpret_cast<RecordingFile*>(f);
  // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
  // real file is open; the failure path below frees the path itself.
  r->base.pMethods = nullptr;
  r->real = reinterpret_cast<sqlite3_file*>(r + 1);
  r->path = new std::string(name ? name : "");
  if (!r->path->empty()) {
    std::error_code ec;
    // A reopened file keeps the copy of its last sync, since later writes are not yet durable. The
    // check comes before the real open, which may create the file and so hide that it was absent.
    if (!fs::exists(gImageDir / imageName(*r->path), ec) &&
        !fs::exists(gImageDir / (imageName(*r->path) + ".absent"), ec))
      takeImage(*r->path);
  }
  int rc = gReal->xOpen(gReal, name, r->real, flags, outFlags);
  if (rc != SQLITE_OK || !r->real->pMethods) {
    delete r->path;
    r->path = nullptr;
    return rc;
  }
  r->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

SyncRecorder::SyncRecorder(const fs::path& imageDir) {
  gImageDir = imageDir;
  fs::create_directories(imageDir);
  gSyncs = 0;
  gReal = sqlite3_vfs_find(nullptr);
  // The copy takes over the real file system's other callbacks and its pAppData, so that only
  // xOpen differs.
  gVfs = *gReal;
  gVfs.zName = "molvaren-sync-recorder";
  gVfs.pNext = nullptr;
  // Room for both objects in one allocation: the wrapper, then the real file that vfsOpen places
  // at r + 1.
  gVfs.szOsFile = static_cast<int>(sizeof(RecordingFile)) + gReal->szOsFile;
  gVfs.xOpen = vfsOpen;
  sqlite3_vfs_register(&gVfs, 1);
}

SyncRecorder::~SyncRecorder() {
  sqlite3_vfs_unregister(&gVfs);
  // Registering a file system that is already registered is allowed and makes it the default
  // again.
  sqlite3_vfs_register(gReal, 1);
}

int SyncRecorder::syncs() const { return gSyncs; }

void cutPower(const fs::path& imageDir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(imageDir, ec)) {
    std::string name = entry.path().filename().string();
    // A mark named #tmp#a.db.absent loses its last seven characters and so stands for /tmp/a.db.
    const bool absent = name.size() > 7 && name.compare(name.size() - 7, 7, ".absent") == 0;
    if (absent) name.resize(name.size() - 7);
    const fs::path file = fileOf(name);
    if (absent)
      fs::remove(file, ec);
    else
      fs::copy_file(entry.path(), file, fs::copy_options::overwrite_existing, ec);
    // The index of a.db is a.db-shm. SQLite reaches it through xShmMap and not through xOpen, so
    // it has no copy to restore.
    fs::path shm = file;
    shm += "-shm";
    fs::remove(shm, ec);
  }
}

}  // namespace mv
