// The preference store: opening a store of 400 rows (as a child's store grows), and SQLite's
// quick check of that file alone, which the open runs to find damage; a frame's writes with the
// save at its end. The files live in /dev/shm when there is one, so that the disk's syncs do
// not hide the store's own time (bench/startup_figures.py --data-base shows them).
//
//   molvaren_bench --benchmark_filter=prefs
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "platform/prefs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct BenchFolder {
  BenchFolder() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
      std::string pattern = "/dev/shm/molvaren-prefs-XXXXXX";
      if (::mkdtemp(pattern.data())) path = pattern;
    }
    if (path.empty()) path = fallback.path();
  }
  ~BenchFolder() {
    std::error_code ec;
    if (path != fallback.path()) fs::remove_all(path, ec);
  }
  mv::TempDir fallback{"prefs-bench"};
  fs::path path;
};

fs::path storeOf400(const fs::path& dir) {
  const fs::path file = dir / "prefs.sqlite";
  mv::SqlitePrefStore store(file);
  for (int i = 0; i < 400; ++i) {
    const std::string key = "row-" + std::to_string(i);
    if (i % 3 == 0)
      store.setInt(key, 7 * i);
    else
      store.setString(key, std::string(140 + i % 60, static_cast<char>('a' + i % 26)));
  }
  return file;
}

void BM_PrefsOpen400(benchmark::State& state) {
  BenchFolder dir;
  const fs::path file = storeOf400(dir.path);
  for (auto _ : state) {
    mv::SqlitePrefStore store(file);
    if (store.getInt("row-3") != 21) {
      state.SkipWithError("the store lost its rows");
      break;
    }
  }
}
BENCHMARK(BM_PrefsOpen400)->Unit(benchmark::kMicrosecond);

void BM_PrefsQuickCheck400(benchmark::State& state) {
  BenchFolder dir;
  const fs::path file = storeOf400(dir.path);
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    const bool ok = sqlite3_step(check) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    if (!ok) {
      state.SkipWithError("the quick check failed");
      break;
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_PrefsQuickCheck400)->Unit(benchmark::kMicrosecond);

// Ten writes, as a busy frame makes, then the frame's save.
void BM_PrefsFrameOfWrites(benchmark::State& state) {
  BenchFolder dir;
  mv::SqlitePrefStore store(dir.path / "prefs.sqlite");
  int32_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) store.setInt("key" + std::to_string(i), ++n);
    store.save();
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PrefsFrameOfWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
