#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entries.h"
#include "platform/package.h"

namespace mv::fuzz {

int lessonPackage(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto package = Package::openBytes(std::vector<std::uint8_t>(data, data + size), &error);
  if (package && package->validateScenes(&error)) {
    // What the opener does next with a package that passed: it walks the scenes by name.
    for (const auto& name : package->sceneNames()) package->readSceneText(name);
    return 0;
  }
  // For writing seeds: a seed that is refused early reaches little of the checks.
  if (std::getenv("MOLVAREN_FUZZ_VERBOSE")) std::fprintf(stderr, "refused: %s\n", error.c_str());
  return 0;
}

}  // namespace mv::fuzz
