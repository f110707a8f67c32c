#include "platform/prefs.h"

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/prefs_salvage.h"
#include "platform/settings.h"

namespace mv {

namespace fs = std::filesystem;

std::unique_ptr<PrefStore> PrefStore::openPrefStore(const fs::path& dataDir) {
  return std::make_unique<SqlitePrefStore>(dataDir / "prefs.sqlite");
}

// ---- MemoryPrefStore -------------------------------------------------------------------------

int32_t MemoryPrefStore::getInt(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v ? *v : 0;
}

void MemoryPrefStore::setInt(const std::string& key, int32_t value) { values_[key] = value; }

std::string MemoryPrefStore::getString(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string{};
}

void MemoryPrefStore::setString(const std::string& key, const std::string& value) {
  values_[key] = value;
}

bool MemoryPrefStore::hasKey(const std::string& key) { return values_.count(key) != 0; }

void MemoryPrefStore::deleteKey(const std::string& key) { values_.erase(key); }

// ---- SqlitePrefStore -------------------------------------------------------------------------

namespace {

// Runs a prepared statement to its end and makes it ready for the next use.
int run(sqlite3_stmt* stmt) {
  int rc;
  do {
    rc = sqlite3_step(stmt);
  } while (rc == SQLITE_ROW);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc;
}

bool bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool damaged(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

SqlitePrefStore::SqlitePrefStore(const fs::path& file) : file_(file) {
  if (open()) return;
  closeDb();
}

SqlitePrefStore::~SqlitePrefStore() {
  if (db_ && !pending_.empty()) writePending();
  save();
  if (db_ && committed_ && !unsynced_) copyLogIntoFile();
  closeDb();
}

// The last close copies the log into the file, syncs the file and removes the log. SQLite would
// sync the log again before the copy, which save() has just done, so the copy is made here
// without SQLite's syncs and the file is synced once after it, before the close removes the
// log. Whatever goes wrong leaves the close to SQLite's own copy, with all its syncs. A store
// that wrote nothing leaves the log to SQLite: it copies only what a killed run left there.
void SqlitePrefStore::copyLogIntoFile() {
  sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  int logFrames = -1, copied = -1;
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
  const bool whole = rc == SQLITE_OK && copied == logFrames;
  if (whole && (copied == 0 || syncHeldFile(SQLITE_FCNTL_FILE_POINTER))) return;
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

// Syncs one of the files SQLite holds open for the store: SQLITE_FCNTL_FILE_POINTER for the
// file itself, SQLITE_FCNTL_JOURNAL_POINTER for its log. It is SQLite's own sync (with the
// folder's, the first time for a new log).
bool SqlitePrefStore::syncHeldFile(int which) {
  sqlite3_file* held = nullptr;
  if (sqlite3_file_control(db_, "main", which, &held) != SQLITE_OK || !held || !held->pMethods) return true;
  const int rc = held->pMethods->xSync(held, SQLITE_SYNC_NORMAL);
  if (rc == SQLITE_OK) return true;
  reportFailure("cannot sync " + file_.string() + ": " + sqlite3_errstr(rc));
  return false;
}

void SqlitePrefStore::save() {
  if (!db_ || !unsynced_) return;
  // A new file's first page (made when the log was set up) is written only once, unsynced:
  // without it the next open would find an empty file and drop the log beside it.
  if (newFile_ && !syncHeldFile(SQLITE_FCNTL_FILE_POINTER)) return;
  newFile_ = false;
  if (syncHeldFile(SQLITE_FCNTL_JOURNAL_POINTER)) unsynced_ = false;
}

void SqlitePrefStore::closeDb() {
  for (sqlite3_stmt** stmt : {&put_, &erase_, &begin_, &commit_, &rollback_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool SqlitePrefStore::open() {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (ec) {
    reportFailure("cannot create the folder " + file_.parent_path().string() + ": " + ec.message());
    return false;
  }

  std::map<std::string, Value> loaded;
  openDamaged_ = false;
  openFailure_.clear();
  bool ok = openFresh() && loadAll(&loaded);
  if (ok) {
    values_ = std::move(loaded);
    return true;
  }
  if (!openDamaged_ && !damaged(openFailureCode_)) {
    // A file that cannot be written is often still readable (a read-only data folder): the
    // game goes on with the values on disk, and what it writes stays in memory.
    closeDb();
    const bool read = loadReadOnly(&values_);
    reportFailure("cannot open " + file_.string() + " for writing (" + openFailure_ + ")" +
                  (read ? "; the values on disk are loaded" : ""));
    return false;
  }

  // A damaged file would fail every later start as well. It is kept beside the new one for
  // whoever wants to look into it, and every row that stands on a readable page is carried
  // over. Only here, with damage shown, are the pages read one by one. The log of a killed run
  // stays as it is, beside its file, rather than being folded into the damaged file on close.
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  closeDb();
  values_ = salvagePrefRows(file_);
  moveDamagedFileAside();
  std::fprintf(stderr, "prefs: %s is damaged (%s); %zu readable values carried over to a new file\n",
               file_.string().c_str(), openDamaged_ ? "integrity check failed" : openFailure_.c_str(),
               values_.size());
  for (const auto& [key, value] : values_) pending_.insert(key);
  std::map<std::string, Value> fresh;
  if (!openFresh() || !loadAll(&fresh)) {
    reportFailure("cannot open " + file_.string() + ": " + openFailure_);
    return false;
  }
  // What came back exists nowhere else in a form SQLite reads: it is made durable at once.
  if (writePending()) {
    pending_.clear();
    save();
  }
  return true;
}

bool SqlitePrefStore::loadReadOnly(std::map<std::string, Value>* out) {
  // A file in write-ahead-log mode needs its shared index, which a read-only folder cannot
  // hold; read as immutable, it needs none and shows what the last clean close left.
  for (const char* mode : {"?mode=ro", "?mode=ro&immutable=1"}) {
    closeDb();
    std::map<std::string, Value> rows;
    const std::string uri = Settings::fileUrl(file_) + mode;
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        loadAll(&rows)) {
      closeDb();
      *out = std::move(rows);
      return true;
    }
  }
  closeDb();
  return false;
}

bool SqlitePrefStore::failOpen(int rc) {
  const int noted = db_ ? sqlite3_extended_errcode(db_) : SQLITE_OK;
  openFailureCode_ = noted != SQLITE_OK ? noted : rc;
  openFailure_ = noted != SQLITE_OK ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  return false;
}

bool SqlitePrefStore::openFresh() {
  closeDb();
  int rc =
      sqlite3_open_v2(file_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return failOpen(rc);
  sqlite3_extended_result_codes(db_, 1);
  // SQLite opens a file it may not write for reading only, and every write would fail later.
  if (sqlite3_db_readonly(db_, "main") == 1) return failOpen(SQLITE_READONLY);
  // A second copy of the app (the reminder command beside the game) may hold the lock briefly.
  sqlite3_busy_timeout(db_, 2000);

  // Write-ahead log with synchronous=NORMAL. A commit is one append to the log: a process
  // killed at any point leaves either the whole transaction in the log or a torn tail that the
  // next open ignores (frames carry checksums), and what the kernel holds survives the process.
  // Against a power loss the log is synced by save(), once for every commit since the last one,
  // rather than once per commit (synchronous=FULL); SQLite itself syncs in the order that keeps
  // the file whole when it copies the log into the file. The rollback journal (DELETE) needs
  // three or four syncs per commit. The file lives in a local data folder, so the shared-memory
  // index the log needs is always available.
  //
  // A new file is made without syncs: until its first save() it holds nothing to keep, and a
  // power loss before that leaves an empty file or an unreadable log, which the next open
  // ignores and makes again.
  std::error_code ec;
  const bool fresh = fs::file_size(file_, ec) == 0 || ec;
  newFile_ = fresh;
  if (fresh && sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failOpen(SQLITE_ERROR);
  char* err = nullptr;
  sqlite3_stmt* mode = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) != SQLITE_OK)
    return failOpen(SQLITE_ERROR);
  rc = sqlite3_step(mode);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    failOpen(rc);
    sqlite3_finalize(mode);
    return false;
  }
  sqlite3_finalize(mode);

  const char* setup =
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
      "WITHOUT ROWID;"
      "PRAGMA synchronous=NORMAL;";
  if (sqlite3_exec(db_, setup, nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    return failOpen(SQLITE_ERROR);
  }

  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
    return failOpen(SQLITE_ERROR);
  rc = sqlite3_step(check);
  bool healthy = rc == SQLITE_ROW &&
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (!healthy) {
    // quick_check reports damage as rows of text, not as an error code.
    if (rc == SQLITE_ROW) openDamaged_ = true;
    return failOpen(rc);
  }

  struct {
    const char* sql;
    sqlite3_stmt** stmt;
  } statements[] = {
      {"INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)", &put_},
      {"DELETE FROM prefs WHERE key = ?1", &erase_},
      {"BEGIN IMMEDIATE", &begin_},
      {"COMMIT", &commit_},
      {"ROLLBACK", &rollback_},
  };
  for (auto& s : statements)
    if (sqlite3_prepare_v2(db_, s.sql, -1, s.stmt, nullptr) != SQLITE_OK) return failOpen(SQLITE_ERROR);
  return true;
}

bool SqlitePrefStore::loadAll(std::map<std::string, Value>* out) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &select, nullptr) != SQLITE_OK)
    return failOpen(SQLITE_ERROR);
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(select, 0)));
    switch (sqlite3_column_type(select, 1)) {
      case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(select, 1);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
          continue;
        (*out)[key] = static_cast<int32_t>(v);
        break;
      }
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        (*out)[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(select, 1)));
        break;
      }
      default:
        break;
    }
  }
  if (rc != SQLITE_DONE) failOpen(rc);
  sqlite3_finalize(select);
  return rc == SQLITE_DONE;
}

void SqlitePrefStore::moveDamagedFileAside() {
  std::error_code ec;
  fs::path aside;
  for (int n = 1;; ++n) {
    aside = file_;
    aside += ".damaged-" + std::to_string(n);
    if (!fs::exists(aside, ec)) break;
  }
  fs::rename(file_, aside, ec);
  // The log belongs to the damaged file; SQLite finds it again under the new name + "-wal".
  fs::path wal = file_, asideWal = aside;
  wal += "-wal";
  asideWal += "-wal";
  if (fs::exists(wal, ec)) fs::rename(wal, asideWal, ec);
  fs::path shm = file_;
  shm += "-shm";
  fs::remove(shm, ec);
}

void SqlitePrefStore::reportFailure(const std::string& what) {
  if (failureReported_) return;
  failureReported_ = true;
  std::fprintf(stderr, "prefs: %s; values are kept in memory\n", what.c_str());
}

bool SqlitePrefStore::writePending() {
  // The reason is taken where the write fails: the rollback after it clears SQLite's message.
  auto failed = [this](int rc) {
    writeFailure_ = sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return false;
  };
  // SQLite syncs a log's header on its own when it starts the log, so that new frames cannot
  // mix with older ones. A log that is still empty (the last close removed it) has no older
  // frames, and the next save() syncs the header with the frames.
  std::error_code ec;
  fs::path log = file_;
  log += "-wal";
  const bool emptyLog = !committed_ && fs::file_size(log, ec) == 0 && !ec;
  if (emptyLog) sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  int rc = run(begin_);
  if (rc != SQLITE_DONE) {
    if (emptyLog) sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return failed(rc);
  }
  bool ok = true;
  for (const std::string& key : pending_) {
    auto it = values_.find(key);
    sqlite3_stmt* stmt = it == values_.end() ? erase_ : put_;
    ok = bindText(stmt, 1, key);
    if (ok && it != values_.end()) {
      if (const int32_t* v = std::get_if<int32_t>(&it->second))
        ok = sqlite3_bind_int64(stmt, 2, *v) == SQLITE_OK;
      else
        ok = bindText(stmt, 2, std::get<std::string>(it->second));
    }
    if (ok) {
      rc = run(stmt);
      ok = rc == SQLITE_DONE || failed(rc);
    } else {
      failed(SQLITE_ERROR);
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
    if (!ok) break;
  }
  if (ok) {
    rc = run(commit_);
    ok = rc == SQLITE_DONE || failed(rc);
    unsynced_ = unsynced_ || ok;
    committed_ = committed_ || ok;
  }
  if (!ok && !sqlite3_get_autocommit(db_)) run(rollback_);
  if (emptyLog) sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return ok;
}

void SqlitePrefStore::persist(const std::string& key) {
  pending_.insert(key);
  if (!db_) return;
  if (writePending()) {
    pending_.clear();
    if (failureReported_) {
      failureReported_ = false;
      std::fprintf(stderr, "prefs: %s is written again\n", file_.string().c_str());
    }
    return;
  }
  reportFailure("cannot write " + file_.string() + ": " + writeFailure_);
}

int32_t SqlitePrefStore::getInt(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v ? *v : 0;
}

void SqlitePrefStore::setInt(const std::string& key, int32_t value) {
  values_[key] = value;
  persist(key);
}

std::string SqlitePrefStore::getString(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string{};
}

void SqlitePrefStore::setString(const std::string& key, const std::string& value) {
  values_[key] = value;
  persist(key);
}

bool SqlitePrefStore::hasKey(const std::string& key) { return values_.count(key) != 0; }

void SqlitePrefStore::deleteKey(const std::string& key) {
  if (values_.erase(key) == 0 && pending_.count(key) == 0) return;
  persist(key);
}

}  // namespace mv
