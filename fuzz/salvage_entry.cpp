#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "entries.h"
#include "platform/prefs_salvage.h"

namespace mv::fuzz {

namespace {

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int salvagedPrefs(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path store = processFile("prefs.db");
  static const std::filesystem::path log = std::filesystem::path(store) += "-wal";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find(kSalvageLogSeparator);
  writeFile(store, input.substr(0, cut));
  std::error_code ec;
  if (cut == std::string_view::npos) std::filesystem::remove(log, ec);
  else writeFile(log, input.substr(cut + kSalvageLogSeparator.size()));
  // Every key and value is copied out of the file's bytes as it is found, so a row pointing
  // outside them shows under the sanitizers there.
  salvagePrefRows(store);
  return 0;
}

}  // namespace mv::fuzz
