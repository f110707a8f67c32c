#include "entries.h"

namespace mv::fuzz {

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
