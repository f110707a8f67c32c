#include <string>
#include <vector>

#include "entries.h"
#include "platform/package.h"

namespace mv::fuzz {

int lessonPackage(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto package = Package::openBytes(std::vector<std::uint8_t>(data, data + size), &error);
  if (!package) return 0;
  if (!package->validateScenes(&error)) return 0;
  // What the opener does next with a package that passed: it walks the scenes by name.
  for (const auto& name : package->sceneNames()) package->readSceneText(name);
  return 0;
}

}  // namespace mv::fuzz
