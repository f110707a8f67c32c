#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "entries.h"
#include "platform/settings.h"

namespace mv::fuzz {

namespace {

// The settings are read from a file, as the game reads them; one file per process, rewritten
// for each input, so that two runs side by side never read each other's input.
const std::filesystem::path& inputFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("molvaren-fuzz-settings-" + std::to_string(getpid()) + ".conf");
  return file;
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    std::filesystem::remove(inputFile(), ec);
  }
};

}  // namespace

int settingsFile(const std::uint8_t* data, std::size_t size) {
  static RemoveAtExit cleanup;
  {
    std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Settings settings;
  std::string error;
  settings.loadFile(inputFile(), &error);
  // What the game reads from the settings after loading them: every value, expanded, and the
  // numbers it sizes timeouts and limits with.
  for (const auto& info : Settings::all()) {
    settings.get(info.name);
    settings.getNumber(info.name);
    settings.getInt(info.name);
  }
  return 0;
}

}  // namespace mv::fuzz
