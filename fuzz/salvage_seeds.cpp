// Writes the seeds of the salvage fuzzer: preference files made by the game's own store, each as
// the fuzzer takes it (the file, then the log separator and its write-ahead log when one is kept).
//
//   molvaren_salvage_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "entries.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

fs::path logOf(fs::path file) {
  file += "-wal";
  return file;
}

// The store's files as they stand now, joined as the fuzzer reads them.
std::string seedOf(const fs::path& file) {
  std::string seed = readFile(file);
  if (fs::exists(logOf(file))) seed += std::string(mv::fuzz::kSalvageLogSeparator) + readFile(logOf(file));
  return seed;
}

void writeSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder / name, std::ios::binary) << bytes;
  std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
}

void someRows(mv::PrefStore& store) {
  store.setInt("lesson.3.stars", 2);
  store.setInt("volume", -7);
  store.setString("player.name", "\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa7");
  store.setString("last.scene", "scenes/numbers_1.json");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = fs::temp_directory_path() / "molvaren-salvage-seeds";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::create_directories(out);
  auto fresh = [&](const std::string& name) { return work / (name + ".db"); };

  {  // a few rows, the log copied into the file on closing
    mv::SqlitePrefStore store(fresh("rows"));
    someRows(store);
    store.save();
  }
  writeSeed(out, "rows", seedOf(fresh("rows")));

  {  // a row deleted, and pages of rows freed onto the list of free pages
    mv::SqlitePrefStore store(fresh("deleted"));
    someRows(store);
    for (int i = 0; i < 60; ++i) store.setString("filler." + std::to_string(i), std::string(90, char('a' + i % 26)));
    store.save();
    store.deleteKey("volume");
    for (int i = 0; i < 60; ++i) store.deleteKey("filler." + std::to_string(i));
    store.save();
  }
  writeSeed(out, "deleted", seedOf(fresh("deleted")));

  {  // a value too big for its page, continued on overflow pages
    mv::SqlitePrefStore store(fresh("overflow"));
    someRows(store);
    std::string big;
    for (int i = 0; big.size() < 9000; ++i) big += std::to_string(i * 7919) + ",";
    store.setString("drawing.strokes", big);
    store.save();
  }
  writeSeed(out, "overflow", seedOf(fresh("overflow")));

  {  // committed frames still in the log: copied while the store holds the file open
    mv::SqlitePrefStore store(fresh("wal"));
    someRows(store);
    store.save();
    store.setInt("lesson.3.stars", 3);
    store.setString("after.log", "only in the log");
    store.deleteKey("last.scene");
    store.save();
    writeSeed(out, "wal", seedOf(fresh("wal")));
  }
  fs::remove_all(work);
  return 0;
}
