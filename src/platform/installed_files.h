// Reading assets without an Assets object: a scene planned on a worker thread reads its prefabs
// this way, untouched by whatever the game does to its own Assets meanwhile.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/prefab.h"

namespace mv {

class Package;

// Assets::read for the assets folder `root`: from `package` first, then the installed file;
// nothing for a path that leaves the folder or for a file that is not there.
std::optional<std::vector<uint8_t>> readAsset(const std::filesystem::path& root, const std::string& relPath,
                                              const Package* package);

// The prefabs a scene of `package` (or of none) finds under `root`. It holds what it reads from,
// and packages may be read from several threads, so a worker may use it.
PrefabReader detachedPrefabReader(std::filesystem::path root, std::shared_ptr<const Package> package);

}  // namespace mv
