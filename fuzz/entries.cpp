/*
 * Maps target names to entry functions and hands out per-process temporary paths, which a static
 * registry deletes at exit.
 */
#include "entries.h"

#include <unistd.h>

#include <mutex>
#include <vector>

namespace mv::fuzz {

namespace {

struct ProcessFiles {
  std::mutex mutex;
  std::vector<std::filesystem::path> files;
  ~ProcessFiles() {
    // The error_code overload keeps a missing suffixed file from throwing out of the destructor.
    std::error_code ec;
    for (const auto& file : files)
      for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(std::filesystem::path(file) += suffix, ec);
  }
};

}  // namespace

std::filesystem::path processFile(const std::string& name) {
  // Built on the first call and destroyed at normal exit; an abort skips that and leaves the
  // files.
  static ProcessFiles made;
  auto file = std::filesystem::temp_directory_path() / ("molvaren-fuzz-" + std::to_string(getpid()) + "-" + name);
  std::lock_guard lock(made.mutex);
  made.files.push_back(file);
  return file;
}

Entry entryNamed(std::string_view target) {
  if (target == "scene") return sceneFile;
  if (target == "package") return lessonPackage;
  if (target == "scenario") return scenarioFile;
  if (target == "settings") return settingsFile;
  if (target == "stream") return streamedPackage;
  if (target == "salvage") return salvagedPrefs;
  return nullptr;
}

}  // namespace mv::fuzz
