// The preference store: a persistent flat map from text keys to 32-bit integers or texts.
//
// Keys are compared as exact bytes (UTF-8 as given, case-sensitive, no normalisation). A key
// holds one value of one type; writing the other type replaces it, and reading the type a key
// does not hold gives 0 or the empty text, as for an absent key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace mv {

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual int32_t getInt(const std::string& key) = 0;
  virtual void setInt(const std::string& key, int32_t value) = 0;
  virtual std::string getString(const std::string& key) = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual bool hasKey(const std::string& key) = 0;
  virtual void deleteKey(const std::string& key) = 0;
  // Makes every write so far survive a power loss; the app calls it at the end of each frame.
  // A write is seen at once and survives a killed process as soon as it returns, without it.
  virtual void save() {}

  // The app's store: dataDir/"prefs.sqlite" (folder and file are created when missing).
  static std::unique_ptr<PrefStore> openPrefStore(const std::filesystem::path& dataDir);
};

// Holds everything in memory only; for tests of code that uses a store.
class MemoryPrefStore : public PrefStore {
 public:
  int32_t getInt(const std::string& key) override;
  void setInt(const std::string& key, int32_t value) override;
  std::string getString(const std::string& key) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override;
  void deleteKey(const std::string& key) override;

 private:
  std::map<std::string, std::variant<int32_t, std::string>> values_;
};

// The persistent store on one SQLite file. Every write is committed before it returns, so a
// killed process loses none; the commits reach the disk itself (one sync for all of them) at
// the next save() and when the store is closed, so a power loss takes at most the writes since
// the last save(), and never damages the file. Reads are served from a copy in memory that
// mirrors the file, so when the file cannot be written (disk full, unreadable or damaged file,
// folder not writable) the app goes on with its values in memory: the trouble is logged once to
// stderr, with SQLite's reason, and the writes that did not reach the file are tried again with
// the next write. A file that can
// be read but not written (a read-only data folder) still gives its values. A damaged file is
// set aside (with its log) and every row standing on a readable page moves to a new file.
//
// One process owns the file at a time: the copy in memory is read when the store is opened, so
// writes by another process after that are not seen.
class SqlitePrefStore : public PrefStore {
 public:
  explicit SqlitePrefStore(const std::filesystem::path& file);
  ~SqlitePrefStore() override;
  SqlitePrefStore(const SqlitePrefStore&) = delete;
  SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

  int32_t getInt(const std::string& key) override;
  void setInt(const std::string& key, int32_t value) override;
  std::string getString(const std::string& key) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override;
  void deleteKey(const std::string& key) override;
  void save() override;

  // False while the file is out of reach and values live in memory only.
  bool persistent() const { return db_ != nullptr && pending_.empty(); }

 private:
  using Value = std::variant<int32_t, std::string>;

  bool open();
  bool openFresh();
  bool loadAll(std::map<std::string, Value>* out);
  bool loadReadOnly(std::map<std::string, Value>* out);
  // Notes why opening failed (SQLite's message, else the text of `rc`); always false.
  bool failOpen(int rc);
  void moveDamagedFileAside();
  void closeDb();
  void persist(const std::string& key);
  bool writePending();
  void reportFailure(const std::string& what);
  bool syncHeldFile(int which);
  void copyLogIntoFile();

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  std::map<std::string, Value> values_;
  // Keys whose state in memory has not reached the file yet.
  std::set<std::string> pending_;
  // Commits since the last sync of the log.
  bool unsynced_ = false;
  // This store has committed a write since it was opened.
  bool committed_ = false;
  // The file was made by this store and has not been synced yet.
  bool newFile_ = false;
  bool failureReported_ = false;
  bool openDamaged_ = false;
  int openFailureCode_ = 0;
  std::string openFailure_, writeFailure_;
};

}  // namespace mv
