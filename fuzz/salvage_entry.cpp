#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "entries.h"
#include "platform/prefs_salvage.h"

namespace mv::fuzz {

namespace {

// The preference file of this process and its log beside it, rewritten for each input.
const std::filesystem::path& storeFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("molvaren-fuzz-salvage-" + std::to_string(getpid()) + ".db");
  return file;
}

std::filesystem::path logFile() {
  std::filesystem::path wal = storeFile();
  wal += "-wal";
  return wal;
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    std::filesystem::remove(storeFile(), ec);
    std::filesystem::remove(logFile(), ec);
  }
};

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int salvagedPrefs(const std::uint8_t* data, std::size_t size) {
  static RemoveAtExit cleanup;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find(kSalvageLogSeparator);
  writeFile(storeFile(), input.substr(0, cut));
  std::error_code ec;
  if (cut == std::string_view::npos) std::filesystem::remove(logFile(), ec);
  else writeFile(logFile(), input.substr(cut + kSalvageLogSeparator.size()));
  // Every key and value is copied out of the file's bytes as it is found, so a row pointing
  // outside them shows under the sanitizers there.
  salvagePrefRows(storeFile());
  return 0;
}

}  // namespace mv::fuzz
