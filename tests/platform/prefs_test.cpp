/*
 * Checks that preferences written through a store read back unchanged, first on an in-memory and a
 * SQLite store alike, then on the SQLite store after kills, full disks, damaged files, power cuts
 * and locked folders. A typical test fills a file in a temporary folder, closes the store, harms
 * the file or its surroundings, opens a new store and compares it with the values it wrote. Work
 * that changes process limits or rights, must end abruptly or needs its error output read runs in
 * a forked child, which answers with an exit code. Raw bytes are compared only after the last
 * connection has closed, because until then commits may sit in SQLite's log beside the main file.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <variant>

#include "support/sync_recorder.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Appending instead of "literal" + text keeps GCC 12's -Wrestrict false alarm quiet.
std::string join(std::string a, const std::string& b) {
  a += b;
  return a;
}

// Binary mode keeps every byte, so two results can be compared as whole files. A file that cannot
// be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Counts lines, not matches: a line holding the needle twice adds one. With the needle "a", the
// text "a a\nb\na" gives 2. The tests use it to show that a long failure was reported just once.
int countLines(const std::string& text, const std::string& needle) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text. start then becomes size + 1,
    // which stops the loop.
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(needle) != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

// ---- The six operations, on both stores ------------------------------------------------------

struct StoreKind {
  // Serves as the suffix of the test name, so it must keep to letters, digits and underscores.
  // reopened() also compares it with "memory" to decide whether a second open makes sense.
  const char* name;
  // Called again with the same folder by reopened(), so for a store on disk it has to lead to the
  // same file each time.
  std::function<std::unique_ptr<PrefStore>(const fs::path& dir)> open;
};
// GoogleTest finds this by argument lookup when it describes a parameter. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }

// Every check reads through a store object opened after the writes, so that for the SQLite
// store the values have made the round trip through the file.
class PrefStoreOperations : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { store_ = GetParam().open(dir_.path()); }
  // Closes the old store before opening the next, so the two never overlap. The memory store is
  // left alone, since its values live in the object and would go with it. A reference taken from
  // store() before this call dangles afterwards on the SQLite run.
  PrefStore& reopened() {
    if (std::string(GetParam().name) != "memory") {
      store_.reset();
      store_ = GetParam().open(dir_.path());
    }
    return *store_;
  }
  PrefStore& store() { return *store_; }

  // Declared before store_ so that it is destroyed after it: the store closes while its folder
  // object is still alive.
  TempDir dir_;
  std::unique_ptr<PrefStore> store_;
};

TEST_P(PrefStoreOperations, AbsentKeysReadAsZeroAndEmpty) {
  EXPECT_EQ(store().getInt("coins"), 0);
  EXPECT_EQ(store().getString("username"), "");
  EXPECT_FALSE(store().hasKey("coins"));
  store().deleteKey("coins");  // deleting what is not there is harmless
  // Writing a different key gives the reopened store a row of its own. The check that follows then
  // shows that neither the reads nor the delete above left a "coins" row behind.
  store().setInt("levels", 4);
  EXPECT_FALSE(reopened().hasKey("coins"));
  EXPECT_EQ(store().getInt("coins"), 0);
  EXPECT_EQ(store().getString("coins"), "");
}

// One key goes from int to text to int and is then deleted. After each write the first read goes
// through reopened(), and the store() calls that follow use that same fresh object.
TEST_P(PrefStoreOperations, WritingTheOtherTypeReplacesTheValue) {
  store().setInt("avat", 3);
  EXPECT_EQ(reopened().getInt("avat"), 3);
  EXPECT_EQ(store().getString("avat"), "") << "an int key reads as empty text";

  store().setString("avat", "3");
  EXPECT_EQ(reopened().getString("avat"), "3");
  EXPECT_EQ(store().getInt("avat"), 0) << "a text key reads as 0, even when the text is a number";

  store().setInt("avat", -7);
  EXPECT_EQ(reopened().getInt("avat"), -7);
  EXPECT_EQ(store().getString("avat"), "");
  EXPECT_TRUE(store().hasKey("avat"));

  store().deleteKey("avat");
  EXPECT_FALSE(reopened().hasKey("avat"));
  EXPECT_EQ(store().getInt("avat"), 0);
  EXPECT_EQ(store().getString("avat"), "");
}

TEST_P(PrefStoreOperations, KeysAreExactBytes) {
  // The explicit length 3 keeps the bytes after the NUL. Built from the bare literal, the string
  // would stop at "a" and be the same key as the fifth entry.
  const std::string nul("a\0b", 3);
  // Each key comes close to another under some careless treatment: case folding, trimming, cutting
  // at a NUL, or pasting into SQL text. The values differ, so a clash shows up as a wrong number;
  // if the NUL were cut off, "a" would read 6 instead of 5.
  const std::vector<std::pair<std::string, int32_t>> keys = {
      {"firtUse", 1}, {"FirtUse", 2}, {"firtuse", 3}, {"firtUse ", 4},
      {"a", 5},       {nul, 6},       {"", 7},        {"'; DROP TABLE prefs; --", 8},
      {"k?1", 9},     {"سکه", 10},    {"سكه", 11},  // Persian and Arabic kaf differ
  };
  // All keys are written before the first one is read, so a later key that clashes with an earlier
  // one has already overwritten it by then.
  for (const auto& [key, value] : keys) store().setInt(key, value);
  for (const auto& [key, value] : keys) EXPECT_EQ(reopened().getInt(key), value) << key;
  EXPECT_FALSE(store().hasKey("FIRTUSE"));
  store().deleteKey(nul);
  EXPECT_FALSE(reopened().hasKey(nul));
  EXPECT_EQ(store().getInt("a"), 5);
  EXPECT_EQ(store().getInt("firtUse"), 1);
}

TEST_P(PrefStoreOperations, TextsKeepEveryByte) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"username", "آرمان"},
      {"نام کودک", "سلام بیا بازی مولوارن رو باهم بازی کنیم 😍"},
      {"password", std::string("x\0y\n\"'", 6)},
      {"blank", "  padded  "},
      {"empty", ""},
      {"long", std::string(100000, 'z')},
  };
  for (const auto& [key, value] : texts) store().setString(key, value);
  // One reopening is enough here, as all the texts are written by now. The loop below reads every
  // one of them from the new object.
  reopened();
  for (const auto& [key, value] : texts) EXPECT_EQ(store().getString(key), value) << key;
  EXPECT_TRUE(store().hasKey("empty")) << "an empty text is still a present key";
}

// The same key takes each value in turn. 0 is also what an absent key reads as, but since it comes
// after -1, reading 0 at least shows that the old value is gone.
TEST_P(PrefStoreOperations, IntegersKeepTheirFullRange) {
  for (int32_t v : {INT32_MIN, -1, 0, 1, 1000, INT32_MAX}) {
    store().setInt("rating", v);
    EXPECT_EQ(reopened().getInt("rating"), v);
  }
}

// Runs each test of the fixture once per store, under names such as
// Stores/PrefStoreOperations.KeysAreExactBytes/sqlite. The memory entry ignores the folder.
INSTANTIATE_TEST_SUITE_P(
    Stores, PrefStoreOperations,
    ::testing::Values(
        StoreKind{"memory", [](const fs::path&) { return std::make_unique<MemoryPrefStore>(); }},
        StoreKind{"sqlite",
                  [](const fs::path& dir) { return PrefStore::openPrefStore(dir / "data"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Persistence -----------------------------------------------------------------------------

TEST(SqlitePrefStore, ANewStoreOnTheSameFolderSeesEveryWrite) {
  TempDir dir;
  // Neither "nested" nor "data" exists yet, so opening has to create both levels.
  fs::path data = dir.path() / "nested" / "data";
  {
    auto store = PrefStore::openPrefStore(data);
    store->setInt("coins", 40);
    store->setInt("coins", 55);
    store->setString("username", "نیلوفر");
    store->setInt("avat", 2);
    store->setString("avat", "2");
    store->setString("password", "old");
    store->deleteKey("password");
    // A stored 0 and an absent key both read as 0. Only hasKey tells them apart, which is why it
    // is asked for this key further down.
    store->setInt("Issayhello", 0);
    store->setInt("min", INT32_MIN);
  }
  EXPECT_TRUE(fs::is_regular_file(data / "prefs.sqlite"));

  auto store = PrefStore::openPrefStore(data);
  EXPECT_EQ(store->getInt("coins"), 55);
  EXPECT_EQ(store->getString("username"), "نیلوفر");
  EXPECT_EQ(store->getString("avat"), "2");
  EXPECT_EQ(store->getInt("avat"), 0);
  EXPECT_FALSE(store->hasKey("password"));
  EXPECT_TRUE(store->hasKey("Issayhello"));
  EXPECT_EQ(store->getInt("Issayhello"), 0);
  EXPECT_EQ(store->getInt("min"), INT32_MIN);
  EXPECT_FALSE(store->hasKey("levels"));
}

TEST(SqlitePrefStore, WritesReachTheFileWhileTheFirstStoreIsStillOpen) {
  // The app may be killed at any moment, so nothing may wait for a close.
  TempDir dir;
  auto first = PrefStore::openPrefStore(dir.path());
  first->setInt("coins", 12);
  first->setString("username", "سارا");
  auto second = PrefStore::openPrefStore(dir.path());
  EXPECT_EQ(second->getInt("coins"), 12);
  EXPECT_EQ(second->getString("username"), "سارا");
}

// ---- Crash safety ----------------------------------------------------------------------------

TEST(SqlitePrefStore, EveryReturnedWriteSurvivesSigkill) {
  // The child writes in a burst and reports each index through a pipe once the store call has
  // returned; the parent kills it partway. Every reported write must then be in the file. The
  // writes follow a formula, so the parent can work out the expected content from the number of
  // reports alone.
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  constexpr int32_t kWrites = 3000;
  constexpr size_t kKillAfter = 800;
  constexpr int32_t kKeys = 97;  // keys are overwritten many times, switching type each round

  auto keyOf = [](int32_t i) { return join("k", std::to_string(i % kKeys)); };
  // The type flips each time the keys come round: write 0 puts an int in k0, write 97 a text in
  // the same key, write 194 an int again. A leftover from an earlier round therefore often has the
  // wrong type as well as the wrong value.
  auto isText = [](int32_t i) { return (i / kKeys) % 2 == 1; };
  auto textOf = [](int32_t i) { return join("مقدار ", std::to_string(i)); };

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The child can run at most one pipe buffer ahead of what the parent has read. One page
  // holds 1024 reports, so the kill lands inside the burst whatever the speed of the disk.
  ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // Opened after the fork, because a SQLite connection must not be carried across one. The
    // parent opens its own store only when the child is gone.
    SqlitePrefStore store(file);
    for (int32_t i = 0; i < kWrites; ++i) {
      if (isText(i))
        store.setString(keyOf(i), textOf(i));
      else
        store.setInt(keyOf(i), i);
      // Sent after the store call has returned, so an index in the pipe stands for a finished
      // write. Any failure to report ends the child with 3, which the SIGKILL check in the parent
      // then rejects.
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(fds[1]);

  std::vector<int32_t> reported;
  int32_t index;
  // Ends at end of file, which comes only when no process holds the write end any more. That is
  // why the parent has closed its own copy; otherwise this read would wait forever.
  while (::read(fds[0], &index, sizeof index) == sizeof index) {
    reported.push_back(index);
    // The equality sends the signal once, while the loop goes on draining. Reports already in the
    // pipe when the child dies belong to writes that had returned, so they must be counted too.
    if (reported.size() == kKillAfter) ::kill(pid, SIGKILL);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  const int32_t returned = static_cast<int32_t>(reported.size());
  // 800 reports read plus at most 1024 left in the pipe make about 1824, well below 3000, so
  // reaching kWrites would mean that the child was not stopped midway.
  ASSERT_LT(returned, kWrites) << "the kill came after the burst";
  // The indexes must run 0, 1, 2 and so on without a gap, because everything below uses only their
  // number.
  for (int32_t i = 0; i < returned; ++i) ASSERT_EQ(reported[i], i);

  SqlitePrefStore store(file);
  ASSERT_TRUE(store.persistent());
  // Checks the type as well as the value: a text must read as 0 through getInt, and an int as
  // empty through getString. hasKey is needed for ints because write 0 stores a 0, which an absent
  // key would give too.
  auto holds = [&](const std::string& key, int32_t i) {
    return isText(i) ? store.getString(key) == textOf(i) && store.getInt(key) == 0
                     : store.getInt(key) == i && store.getString(key).empty() && store.hasKey(key);
  };
  // Write number `returned` may or may not have committed before the kill; none after it ran.
  for (int32_t k = 0; k < kKeys; ++k) {
    const std::string key = join("k", std::to_string(k));
    int32_t last = -1;
    // Finds the last returned write to this key. With 1000 returned writes and k = 30 it steps 30,
    // 127 and so on up to 903. Write 1000 also goes to k30, since 1000 % 97 is 30, so that key may
    // hold either the text of 903 or the int 1000.
    for (int32_t i = k; i < returned; i += kKeys) last = i;
    const bool inFlight = returned % kKeys == k;
    // last stays -1 for a key that no returned write reached, and such a key must then be absent.
    const bool confirmed = last >= 0 ? holds(key, last) : !store.hasKey(key);
    EXPECT_TRUE(confirmed || (inFlight && holds(key, returned)))
        << key << " holds int " << store.getInt(key) << " / text \"" << store.getString(key)
        << "\" after " << returned << " returned writes";
  }

  store.setInt("after crash", 1);
  SqlitePrefStore again(file);
  EXPECT_EQ(again.getInt("after crash"), 1);
}

// ---- Failures --------------------------------------------------------------------------------

// Runs `body` in a child process with its stderr collected; returns the exit code and the text.
std::pair<int, std::string> inChild(const std::function<int()>& body) {
  int err[2];
  if (::pipe(err) != 0) return {-1, ""};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err[0]);
    ::dup2(err[1], 2);
    ::_exit(body());
  }
  ::close(err[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus its number, for example 137 for SIGKILL, so a crash
  // cannot pass for the 0 of success.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

TEST(SqlitePrefStoreFailures, AFullDiskKeepsValuesInMemoryAndWritesThemOnceThereIsRoom) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  // 40 texts of 16 KiB come to 640 KiB, five times the 128 KiB file limit set below, so writing
  // starts to fail well before the loop is over.
  const std::string big(16 * 1024, 'x');
  constexpr int kBig = 40;

  auto [code, log] = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    SqlitePrefStore store(file);
    store.setInt("before", 1);
    if (!store.persistent()) return 10;
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    rlimit small = original;
    // Lowers only the soft limit. The hard one stays as it was, so the process can raise the soft
    // limit again later without special rights.
    small.rlim_cur = 128 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < kBig; ++i)
      store.setString(join("big", std::to_string(i)), big + std::to_string(i));
    // A delete and a new write to the same key while the disk refuses both. The 3 must win over
    // the 1 already in the file, first in memory and later on disk.
    store.deleteKey("before");
    store.setInt("before", 3);
    if (store.persistent()) return 11;  // the limit was never reached: the test proves nothing
    for (int i = 0; i < kBig; ++i)
      if (store.getString(join("big", std::to_string(i))) != big + std::to_string(i)) return 12;
    if (store.getInt("before") != 3) return 13;
    ::setrlimit(RLIMIT_FSIZE, &original);
    // One ordinary write after the limit is lifted. persistent() turning true again here means
    // that the backlog went out with it, which the store opened by the parent confirms from the
    // file.
    store.setInt("after", 2);
    if (!store.persistent()) return 14;
    return 0;
  });
  ASSERT_EQ(code, 0) << log;
  EXPECT_EQ(countLines(log, "cannot write"), 1) << "one report for the whole episode:\n" << log;
  EXPECT_EQ(countLines(log, "cannot write " + file.string() + ": disk I/O error; "), 1) << log;
  // "not an error" is SQLite's text for its success code. Seeing it in a report would mean that
  // the real error had been replaced before the message was built.
  EXPECT_EQ(countLines(log, "not an error"), 0) << log;

  SqlitePrefStore store(file);
  EXPECT_EQ(store.getInt("before"), 3);
  EXPECT_EQ(store.getInt("after"), 2);
  for (int i = 0; i < kBig; ++i)
    EXPECT_EQ(store.getString(join("big", std::to_string(i))), big + std::to_string(i)) << i;
}

TEST(SqlitePrefStoreFailures, AFolderThatCannotBeMadeLeavesAWorkingStoreInMemory) {
  TempDir dir;
  const fs::path blocker = dir.path() / "data";
  // A regular file now has the name of the folder, so no folder can be created there and no
  // database can be opened beneath it.
  std::ofstream(blocker) << "a file where the data folder should be";

  auto [code, log] = inChild([&] {
    SqlitePrefStore store(blocker / "prefs.sqlite");
    for (int i = 0; i < 50; ++i) store.setInt("coins", i);
    store.setString("username", "رضا");
    if (store.persistent()) return 10;
    if (store.getInt("coins") != 49 || store.getString("username") != "رضا") return 11;
    store.deleteKey("coins");
    if (store.hasKey("coins")) return 12;
    return 0;
  });
  ASSERT_EQ(code, 0) << log;
  // Fifty int writes, a text and a delete all went to a store without a file, yet the log must
  // hold a single line about it.
  EXPECT_EQ(countLines(log, "prefs:"), 1) << log;
  EXPECT_EQ(slurp(blocker), "a file where the data folder should be");
}

struct Damage {
  const char* name;
  // Applied only after the store that filled the file has closed, so it works on a complete
  // database.
  std::function<void(const fs::path& file)> apply;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsSetAsideAndANewFileTakesTheWrites) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  {
    SqlitePrefStore store(file);
    // 400 texts of 300 bytes make at least 120000 bytes. That is enough for both the cut to a
    // third and the scribbled stretch to hit stored rows.
    for (int i = 0; i < 400; ++i)
      store.setString(join("key", std::to_string(i)), std::string(300, 'v'));
  }
  GetParam().apply(file);
  // Taken after the damage and before any store opens the file, so that the copy set aside can be
  // compared byte for byte.
  const std::string damagedBytes = slurp(file);

  auto [code, log] = inChild([&] {
    SqlitePrefStore store(file);
    store.setInt("coins", 5);
    store.setString("username", "مینا");
    if (!store.persistent()) return 10;
    return store.getInt("coins") == 5 ? 0 : 11;
  });
  ASSERT_EQ(code, 0) << log;
  EXPECT_NE(log.find("damaged"), std::string::npos) << log;

  SqlitePrefStore store(file);
  EXPECT_TRUE(store.persistent());
  EXPECT_EQ(store.getInt("coins"), 5);
  EXPECT_EQ(store.getString("username"), "مینا");
  const fs::path aside = dir.path() / "prefs.sqlite.damaged-1";
  ASSERT_TRUE(fs::exists(aside));
  EXPECT_EQ(slurp(aside), damagedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, DamagedFile,
    ::testing::Values(Damage{"garbage",
                             [](const fs::path& f) {
                               std::ofstream out(f, std::ios::binary | std::ios::trunc);
                               for (int i = 0; i < 1000; ++i) out << "this is not a database ";
                             }},
                      Damage{"truncated",
                             [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }},
                      Damage{"scribbled_pages",
                             [](const fs::path& f) {
                               // Opening for both reading and writing keeps the existing content;
                               // an output stream alone would empty the file first.
                               std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
                               // Starts past the first 4096 bytes, so the database header stays
                               // readable. The 12288 bytes written from offset 4196 end at 16484,
                               // inside the file, and its length does not change.
                               io.seekp(4096 + 100);
                               for (int i = 0; i < 3 * 4096; ++i)
                                 io.put(static_cast<char>(i * 131));
                             }}),
    [](const auto& info) { return std::string(info.param.name); });


// ---- One damaged page ------------------------------------------------------------------------

// A store of a few hundred rows over some twenty pages, as a child's store grows: numbers,
// texts, and "coins". Rows written from the last key down spread over pages out of key order.
std::map<std::string, std::variant<int32_t, std::string>> fillStore(const fs::path& file, bool downwards = false) {
  std::map<std::string, std::variant<int32_t, std::string>> rows;
  SqlitePrefStore store(file);
  store.setInt("coins", 1234);
  rows["coins"] = 1234;
  store.setString("username", "مینا");
  rows["username"] = std::string("مینا");
  for (int n = 0; n < 401; ++n) {
    const int i = downwards ? 400 - n : n;
    char key[16];
    std::snprintf(key, sizeof key, "row-%04d", i);
    if (i % 3 == 0) {
      // Gives small positive and large negative numbers: row 6 holds 42 and row 3 holds -210000.
      // The largest size, 70000 * 399, is 27930000 and fits in 32 bits.
      const int32_t v = i % 2 ? -70000 * i : 7 * i;
      store.setInt(key, v);
      rows[key] = v;
    } else {
      // Lengths vary and each text ends with its own key: row 1 is 141 times 'b' followed by
      // "row-0001". That makes every text unique, so a search of the raw file for it finds copies
      // of that row alone.
      const std::string v = join(std::string(140 + i % 60, static_cast<char>('a' + i % 26)), key);
      store.setString(key, v);
      rows[key] = v;
    }
  }
  return rows;
}

// The pages of `bytes` on which `needle` starts, numbered from 1.
std::set<size_t> pagesHolding(const std::string& bytes, const std::string& needle, size_t pageSize) {
  std::set<size_t> pages;
  for (size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
    pages.insert(at / pageSize + 1);
  return pages;
}

TEST(SqlitePrefStoreDamage, EveryRowOnAnUndamagedPageComesBack) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  const auto rows = fillStore(file);
  const std::string pristine = slurp(file);
  ASSERT_FALSE(fs::exists(dir.path() / "prefs.sqlite-wal")) << "a clean close leaves one file";
  // A SQLite file keeps its page size as two bytes at offset 16, high byte first: 0x10 0x00 is
  // 4096. The casts to unsigned stop a byte of 0x80 or more from turning negative.
  const size_t pageSize = (static_cast<unsigned char>(pristine[16]) << 8) | static_cast<unsigned char>(pristine[17]);
  const size_t pageCount = pristine.size() / pageSize;
  ASSERT_GE(pageCount, 15u) << "the rows should spread over many pages";

  struct Scribble {
    const char* name;
    char (*byte)(size_t i);
  };
  const Scribble scribbles[] = {
      {"noise", [](size_t i) { return static_cast<char>(i * 131 + 7); }},
      {"zeros", [](size_t) { return '\0'; }},
  };
  size_t lostAtMost = 0;
  for (const Scribble& scribble : scribbles) {
    // Each page is ruined in turn, including page 1 with the database header. Every round starts
    // from the pristine bytes in a folder of its own, so damage never adds up.
    for (size_t page = 1; page <= pageCount; ++page) {
      SCOPED_TRACE(std::string(scribble.name) + " over page " + std::to_string(page));
      std::string damaged = pristine;
      for (size_t i = 0; i < pageSize; ++i) damaged[(page - 1) * pageSize + i] = scribble.byte(i);
      TempDir run;
      const fs::path at = run.path() / "prefs.sqlite";
      std::ofstream(at, std::ios::binary) << damaged;

      size_t lost = 0;
      {
        SqlitePrefStore store(at);
        EXPECT_TRUE(store.persistent());
        for (const auto& [key, value] : rows) {
          const bool onDamagedPage = pagesHolding(pristine, key, pageSize).count(page) != 0;
          const bool present = store.hasKey(key);
          if (!present) ++lost;
          // A row on the ruined page may be lost, but it may not come back wrong: if it is
          // present, its value is still compared below.
          if (!present && onDamagedPage) continue;
          EXPECT_TRUE(present) << key << " stands on an undamaged page";
          if (std::holds_alternative<int32_t>(value))
            EXPECT_EQ(store.getInt(key), std::get<int32_t>(value)) << key;
          else
            EXPECT_EQ(store.getString(key), std::get<std::string>(value)) << key;
        }
        store.setInt("after", 1);
      }
      lostAtMost = std::max(lost, lostAtMost);
      EXPECT_EQ(slurp(run.path() / "prefs.sqlite.damaged-1"), damaged) << "the damaged file is kept aside";
      // What came back is in the new file for the next start.
      SqlitePrefStore again(at);
      EXPECT_TRUE(again.hasKey("after"));
      // "coins" must be missing when its page was the ruined one and present for every other page,
      // so this also catches a row made up from the noise.
      EXPECT_EQ(again.hasKey("coins"), pagesHolding(pristine, "coins", pageSize).count(page) == 0);
    }
  }
  // The two bounds guard the test itself. No loss at all would mean that the scribbling missed the
  // rows; with 403 rows, a single page must cost fewer than 40.
  EXPECT_GT(lostAtMost, 0u) << "some page held rows";
  EXPECT_LT(lostAtMost, rows.size() / 10) << "one page holds only a few rows";
}

TEST(SqlitePrefStoreDamage, WritesStillInTheLogOfAKilledRunComeBack) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  const auto rows = fillStore(file);
  auto [code, log] = inChild([&] {
    auto* store = new SqlitePrefStore(file);  // never closed: the process ends as if killed
    // join gives "row-0390" to "row-0399", which fillStore has already written. The new ints 1390
    // to 1399 replace both old ints and old texts.
    for (int i = 390; i < 400; ++i) store->setInt(join("row-0", std::to_string(i)), 1000 + i);
    ::_exit(store->persistent() ? 0 : 1);
    // Never reached, but it gives the lambda the int result that inChild asks for.
    return 1;
  });
  ASSERT_EQ(code, 0) << log;
  ASSERT_GT(fs::file_size(dir.path() / "prefs.sqlite-wal"), 0u) << "the writes wait in the log";

  // A page far from the rewritten rows is damaged in the main file.
  const std::string before = slurp(file);
  std::string bytes = before;
  const size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  const std::set<size_t> damagedPages = pagesHolding(before, "row-0005", pageSize);
  // The row must stand on one page only; a second copy elsewhere in the file could let it survive
  // the damage.
  ASSERT_EQ(damagedPages.size(), 1u);
  const size_t page = *damagedPages.begin();
  for (size_t i = 0; i < pageSize; ++i) bytes[(page - 1) * pageSize + i] = static_cast<char>(i * 131 + 7);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  SqlitePrefStore store(file);
  EXPECT_TRUE(store.persistent());
  EXPECT_EQ(slurp(dir.path() / "prefs.sqlite.damaged-1"), bytes) << "the damaged file is kept as it was";
  EXPECT_TRUE(fs::exists(dir.path() / "prefs.sqlite.damaged-1-wal")) << "the log stays with its file";
  for (int i = 390; i < 400; ++i) EXPECT_EQ(store.getInt(join("row-0", std::to_string(i))), 1000 + i) << i;
  EXPECT_FALSE(store.hasKey("row-0005"));
  for (const auto& [key, value] : rows) {
    // Rows on the ruined page may be gone, and row-0390 to row-0399 were already checked against
    // their new values. Everything else has to be present.
    if (pagesHolding(before, key, pageSize).count(page) || key.rfind("row-039", 0) == 0) continue;
    EXPECT_TRUE(store.hasKey(key)) << key;
  }
}

// ---- Free pages ------------------------------------------------------------------------------

// The pages SQLite itself reaches from the preference table's tree, with their kind ("internal",
// "leaf", "overflow") and the tree's root.
struct LivePages {
  std::map<size_t, std::string> kinds;
  size_t root = 0;
};

LivePages livePages(const fs::path& file) {
  LivePages live;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // dbstat is a virtual table that SQLite offers only when built with it. If it is absent, the
  // statement stays null, the loop ends at once and the result is empty, which the test catches by
  // requiring some live pages.
  sqlite3_prepare_v2(db, "SELECT pageno, pagetype, path FROM dbstat WHERE name = 'prefs'", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const size_t page = static_cast<size_t>(sqlite3_column_int64(stmt, 0));
    live.kinds[page] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    // dbstat gives each page its path from the top of the tree, and the root has the path "/".
    if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))) == "/") live.root = page;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return live;
}

// Changes the file with plain SQL, past the store, so no store should have it open at the time.
// The connection is closed even when opening failed, since SQLite may hand out a handle in that
// case too.
bool execSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);  // the last connection copies the log into the file
  return ok;
}

struct FreedDamage {
  const char* name;
  // The page to scribble over, from the live pages and the file's bytes.
  size_t (*page)(const LivePages& live, const std::string& bytes, size_t pageSize);
  bool deletedStaysDeleted;  // false where the free list itself is what is damaged
};
void PrintTo(const FreedDamage& d, std::ostream* os) { *os << d.name; }

class DamageBesideFreePages : public ::testing::TestWithParam<FreedDamage> {};

// Deleted rows, and the old value of a row written again, stay on pages SQLite puts on its list
// of free pages (it does not clear them with secure_delete off). After a page elsewhere is
// damaged, the salvage must not bring those copies back.
TEST_P(DamageBesideFreePages, NeitherADeletedKeyNorAnOldValueComesBack) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  auto rows = fillStore(file, true);
  // The setting is given explicitly because some builds of SQLite clear deleted content by
  // default, and no old copies would then be left to test with.
  ASSERT_TRUE(execSql(file,
                      "PRAGMA secure_delete=OFF;"
                      "DELETE FROM prefs WHERE key BETWEEN 'row-0100' AND 'row-0199';"));
  // Removes the same rows from the expected content. BETWEEN includes both ends, as this
  // comparison does, so row-0100 to row-0199 go, 100 in all.
  for (auto it = rows.begin(); it != rows.end();)
    it = it->first >= "row-0100" && it->first <= "row-0199" ? rows.erase(it) : std::next(it);
  const size_t pageSize = [&] {
    const std::string head = slurp(file).substr(0, 100);
    return (static_cast<unsigned char>(head[16]) << 8) | static_cast<unsigned char>(head[17]);
  }();
  // Bytes 32 to 35 of the SQLite header hold the number of the first page of the free list, high
  // byte first. 0 means that no page is free.
  auto firstTrunk = [](const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 32;
    return size_t{(size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3]};
  };
  // Pages holding `needle` that the tree does not reach, leaving out `besides`, and below
  // every page of the tree that holds it.
  auto staleCopies = [&](const std::string& bytes, const LivePages& live, const std::string& needle, size_t besides) {
    const std::set<size_t> pages = pagesHolding(bytes, needle, pageSize);
    size_t n = 0;
    for (size_t page : pages) {
      if (live.kinds.count(page)) break;
      if (page != besides) ++n;
    }
    return n;
  };

  // The rows moved when the emptied pages were merged leave copies behind on the freed pages;
  // one of those rows, with a copy off the first free-list page and ahead of its live copy in
  // the file, is written again.
  std::string changed, oldValue;
  {
    const std::string bytes = slurp(file);
    const LivePages live = livePages(file);
    // Only texts qualify, as a stored int has no unique bytes to search for. The first free-list
    // page is left out because one of the cases ruins that very page, and a copy there would
    // vanish with it.
    for (const auto& [key, value] : rows)
      if (const auto* text = std::get_if<std::string>(&value);
          text && staleCopies(bytes, live, *text, firstTrunk(bytes)) > 0) {
        changed = key;
        oldValue = *text;
        break;
      }
  }
  ASSERT_FALSE(changed.empty()) << "no row left a copy on a free page";
  const std::string newValue = "written again after the delete";
  ASSERT_TRUE(execSql(file, "PRAGMA secure_delete=OFF; UPDATE prefs SET value = '" + newValue + "' WHERE key = '" +
                                changed + "';"));
  rows[changed] = newValue;

  // Bytes and tree are read afresh here, because the update may have changed both since the row
  // was picked.
  const std::string pristine = slurp(file);
  ASSERT_FALSE(fs::exists(dir.path() / "prefs.sqlite-wal")) << "one file, with the log copied in";
  const LivePages live = livePages(file);
  ASSERT_FALSE(live.kinds.empty());
  // With an inner page as root, ruining the root cuts the way to the leaves while leaving the rows
  // on them intact.
  ASSERT_EQ(live.kinds.at(live.root), "internal") << "the tree has inner pages";
  const size_t damagedPage = GetParam().page(live, pristine, pageSize);
  ASSERT_GT(damagedPage, 1u);
  // The old copies really are on the file, on pages the tree no longer reaches.
  ASSERT_GT(staleCopies(pristine, live, oldValue, damagedPage), 0u) << "the old value of " << changed;
  if (GetParam().deletedStaysDeleted) {
    ASSERT_GT(staleCopies(pristine, live, "row-0150", damagedPage), 0u) << "the deleted row-0150";
  }

  std::string damaged = pristine;
  for (size_t i = 0; i < pageSize; ++i) damaged[(damagedPage - 1) * pageSize + i] = static_cast<char>(i * 131 + 7);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

  SqlitePrefStore store(file);
  EXPECT_TRUE(store.persistent());
  ASSERT_TRUE(fs::exists(dir.path() / "prefs.sqlite.damaged-1")) << "the damage was found";
  EXPECT_EQ(store.getString(changed), newValue) << changed;
  // Without a readable free list a deleted row may return, so that case makes no claim about
  // deleted keys. The rewritten row must still hold its new value in all three.
  if (GetParam().deletedStaysDeleted)
    for (int i = 100; i < 200; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "row-%04d", i);
      EXPECT_FALSE(store.hasKey(key)) << key << " was deleted";
    }
  for (const auto& [key, value] : rows) {
    if (pagesHolding(pristine, key, pageSize).count(damagedPage)) continue;
    EXPECT_TRUE(store.hasKey(key)) << key << " stands on an undamaged page";
    if (std::holds_alternative<int32_t>(value))
      EXPECT_EQ(store.getInt(key), std::get<int32_t>(value)) << key;
    else
      EXPECT_EQ(store.getString(key), std::get<std::string>(value)) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, DamageBesideFreePages,
    ::testing::Values(
        FreedDamage{"a_leaf_elsewhere",
                    [](const LivePages& live, const std::string& bytes, size_t pageSize) {
                      // row-0300 lies outside the deleted range. Its key may also stand on an
                      // inner or a freed page, so the page must be both live and a leaf.
                      for (size_t page : pagesHolding(bytes, "row-0300", pageSize))
                        if (live.kinds.count(page) && live.kinds.at(page) == "leaf") return page;
                      return size_t{0};
                    },
                    true},
        FreedDamage{"the_root_page", [](const LivePages& live, const std::string&, size_t) { return live.root; },
                    true},
        FreedDamage{"the_free_list",
                    [](const LivePages&, const std::string& bytes, size_t) {
                      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 32;  // the first trunk
                      return size_t{(size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3]};
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });
// ---- Syncs -----------------------------------------------------------------------------------

TEST(SqlitePrefStoreSyncs, CommitsWaitForSaveToBeSyncedAndOpeningSyncsNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "data" / "prefs.sqlite";
  // Set up before the store opens, so that the syncs of creating the file would be counted as
  // well.
  SyncRecorder recorder(dir.path() / "images");
  auto store = std::make_unique<SqlitePrefStore>(file);
  EXPECT_EQ(recorder.syncs(), 0) << "a new file holds nothing to keep yet";
  for (int i = 0; i < 30; ++i) store->setInt(join("k", std::to_string(i)), i);
  store->setString("username", "سارا");
  store->deleteKey("k3");
  EXPECT_EQ(recorder.syncs(), 0) << "writes are committed without a sync";
  {
    // Opens and closes beside the first store. As it is not the last connection, its closing does
    // not copy the log into the file, and the count stays at 0.
    SqlitePrefStore second(file);
    EXPECT_EQ(second.getInt("k29"), 29) << "a commit is seen at once";
    EXPECT_FALSE(second.hasKey("k3"));
    EXPECT_EQ(recorder.syncs(), 0) << "opening a healthy store syncs nothing";
  }
  store->save();
  const int firstSave = recorder.syncs();
  EXPECT_GE(firstSave, 1);
  EXPECT_LE(firstSave, 2) << "the log, and the new file once";
  store->save();
  EXPECT_EQ(recorder.syncs(), firstSave) << "nothing new to keep";
  store->setInt("coins", 5);
  store->setInt("coins", 6);
  store->save();
  EXPECT_EQ(recorder.syncs(), firstSave + 1) << "one sync for all the writes since the last save";

  // Saved first, so the log has nothing left to sync when the store closes. The one extra sync
  // counted afterwards then belongs to the database file.
  store->setInt("levels", 2);
  store->save();
  const int saved = recorder.syncs();
  store.reset();
  const int closed = recorder.syncs();
  EXPECT_EQ(closed - saved, 1) << "closing copies the saved log into the file and syncs the file";
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "prefs.sqlite-wal")) << "the log was copied into the file";
  SqlitePrefStore reopened(file);
  EXPECT_EQ(reopened.getInt("coins"), 6);
  EXPECT_EQ(reopened.getInt("levels"), 2);
  EXPECT_EQ(recorder.syncs(), closed) << "opening a healthy store syncs nothing";
  reopened.setInt("coins", 7);
  reopened.setString("username", "رضا");
  EXPECT_EQ(recorder.syncs(), closed) << "the first writes into a new log sync nothing either";
  reopened.save();
  EXPECT_EQ(recorder.syncs(), closed + 1);
}

struct PowerLoss {
  const char* name;
  int frames;
  // At 300 KiB, three values make 900 KiB a frame and eight frames about 7 MiB, against roughly 60
  // bytes a frame in the small cases.
  size_t valueSize;  // big values carry the log past SQLite's checkpoint of it into the file
  bool onAClosedStore;  // the frames go to a store made and closed before, with a new log
};
void PrintTo(const PowerLoss& p, std::ostream* os) { *os << p.name; }

class PowerLossAfterSave : public ::testing::TestWithParam<PowerLoss> {};

// The files are put back to what their last syncs made durable, as a power loss would leave
// them: every saved frame is there, the frame in progress is not, and the file is whole.
TEST_P(PowerLossAfterSave, KeepsEverySavedFrameInASoundFile) {
  const PowerLoss& c = GetParam();
  TempDir dir;
  const fs::path file = dir.path() / "data" / "prefs.sqlite", images = dir.path() / "images";
  // Frame and key number both show in the content: with size 20, frame 2 and k = 1 give twenty
  // times 'b' and then "2", stored under "f2k1". A value from the wrong frame cannot pass for the
  // right one.
  auto valueOf = [&](int frame, int k) { return std::string(c.valueSize, static_cast<char>('a' + k)) + std::to_string(frame); };
  auto keyOf = [](int frame, int k) { return join(join("f", std::to_string(frame)), join("k", std::to_string(k))); };

  auto [code, log] = inChild([&] {
    SyncRecorder recorder(images);
    // The temporary store closes at the end of this statement, which moves its row into the file
    // and leaves the next store to begin a new log.
    if (c.onAClosedStore) SqlitePrefStore(file).setInt("before", 1);
    auto* store = new SqlitePrefStore(file);  // never closed: the power goes first
    for (int frame = 0; frame < c.frames; ++frame) {
      for (int k = 0; k < 3; ++k) store->setString(keyOf(frame, k), valueOf(frame, k));
      // Each frame drops the third key of the one before it, so deletions have to survive the cut
      // too. Frame 0 asks for "f-1k2", which does not exist, and that does nothing.
      store->deleteKey(keyOf(frame - 1, 2));
      store->setInt("frame", frame);
      store->save();
    }
    // Written without a save. With six frames the counter reaches 6 here but must read 5 after the
    // cut, the value of the last saved frame.
    store->setInt("frame", c.frames);
    store->setString("unsaved", "x");
    ::_exit(store->persistent() && store->hasKey("unsaved") ? 0 : 1);
    return 1;
  });
  ASSERT_EQ(code, 0) << log;
  // Only done once the child has ended, so no process has the files open while they are put back.
  cutPower(images);

  SqlitePrefStore store(file);
  EXPECT_TRUE(store.persistent());
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "prefs.sqlite.damaged-1")) << "the file is whole";
  EXPECT_FALSE(store.hasKey("unsaved")) << "the cut took what was not saved";
  EXPECT_EQ(store.getInt("frame"), c.frames - 1);
  EXPECT_EQ(store.getInt("before"), c.onAClosedStore ? 1 : 0);
  for (int frame = 0; frame < c.frames; ++frame)
    for (int k = 0; k < 3; ++k) {
      // Every k2 key is gone except that of the last frame, because no later frame came to delete
      // it: with six frames, f0k2 to f4k2 are absent and f5k2 remains.
      const bool deleted = k == 2 && frame < c.frames - 1;
      EXPECT_EQ(store.hasKey(keyOf(frame, k)), !deleted) << keyOf(frame, k);
      if (!deleted) {
        EXPECT_EQ(store.getString(keyOf(frame, k)), valueOf(frame, k)) << keyOf(frame, k);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Prefs, PowerLossAfterSave,
                         ::testing::Values(PowerLoss{"small_frames", 6, 20, false},
                                           PowerLoss{"frames_past_a_checkpoint", 8, 300 * 1024, false},
                                           PowerLoss{"frames_on_a_closed_store", 6, 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A data folder that cannot be written ----------------------------------------------------

// In the child: a user that the folder's permissions hold back (root passes them all).
bool becomeAnotherUser() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

TEST(SqlitePrefStoreFailures, AReadOnlyFolderStillGivesTheValuesOnDisk) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path file = data / "prefs.sqlite";
  {
    SqlitePrefStore store(file);
    store.setInt("coins", 7);
    store.setString("username", "رضا");
  }
  const std::string before = slurp(file);
  // The other user has to pass through the outer folder to reach the data, so it is opened for
  // reading and entering. Only the inner folder loses its write permission, which also prevents
  // new files beside the database.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  auto [code, log] = inChild([&] {
    if (!becomeAnotherUser()) return 20;
    SqlitePrefStore store(file);
    if (store.getInt("coins") != 7 || store.getString("username") != "رضا") return 10;
    store.setInt("coins", 8);
    store.setString("new", "x");
    if (store.persistent()) return 11;
    if (store.getInt("coins") != 8 || store.getString("new") != "x") return 12;
    return 0;
  });
  // Restored before the first ASSERT, which would leave the test early and keep the folder locked,
  // so that its contents could not be removed.
  fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(code, 0) << log;
  EXPECT_EQ(countLines(log, "prefs:"), 1) << log;
  EXPECT_NE(log.find("cannot open " + file.string() + " for writing (attempt to write a readonly database)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the values on disk are loaded"), std::string::npos) << log;
  EXPECT_EQ(countLines(log, "not an error"), 0) << log;
  EXPECT_EQ(slurp(file), before) << "nothing was written";
}

}  // namespace
}  // namespace mv
