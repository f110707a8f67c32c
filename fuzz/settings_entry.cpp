#include <filesystem>
#include <fstream>
#include <string>

#include "entries.h"
#include "platform/settings.h"

namespace mv::fuzz {

int settingsFile(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = processFile("settings.conf");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Settings settings;
  std::string error;
  settings.loadFile(file, &error);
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
