// Scene sources for lesson packages: the packages the game holds loaded, and the packages stored
// in the persistent data folder. With the installed scenes first, they give the order in which a
// scene load by name looks: installed, loaded packages, stored packages.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace mv {

class Package;
class World;

// The packages game code has read (from a download or from storage) and not unloaded yet.
// Kept with world.keep<LoadedPackages>(), so it outlives scene loads and goes with a restart.
class LoadedPackages {
 public:
  // A package that is already loaded is not added twice.
  void add(std::shared_ptr<Package> package);
  // Unloads: its scenes no longer load by name. Objects already made from it stay, and the scene
  // that came from it still finds its assets (the scene manager holds the package for that).
  void remove(const Package* package);
  bool contains(const Package* package) const;
  const std::vector<std::shared_ptr<Package>>& all() const { return packages_; }

 private:
  std::vector<std::shared_ptr<Package>> packages_;
};

// Scenes of the loaded packages, in the order they were loaded. A name may also be given as the
// scene's path inside the package ("scenes/<name>.json").
class LoadedPackageScenes : public SceneSource {
 public:
  explicit LoadedPackageScenes(World& world) : world_(world) {}
  std::optional<SceneText> find(const std::string& name) override;

 private:
  World& world_;
};

// Scenes of packages stored in the data folder as <data>/<folder>/<file>, where the file is
// named after the scene it holds. A name finds the files of that name (the exact name first,
// then any letter case) in the sub-folders, in byte order of the folder names; a file that does
// not open as a package is passed over.
class StoredPackageScenes : public SceneSource {
 public:
  explicit StoredPackageScenes(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}
  std::optional<SceneText> find(const std::string& name) override;

 private:
  std::filesystem::path dataDir_;
};

// An object asset of a package ("objects/<name>.json", in the prefab format) as a scene text of
// its one object tree with the asset's sprite, animator and clip tables, ready for
// SceneManager::addFromText (which places it in the current scene) or check. Nothing, with the
// reason in *error, when the package lacks it or it is no object tree.
std::optional<SceneText> objectAssetScene(const std::shared_ptr<Package>& package, const std::string& name,
                                          std::string* error);

// "game_2" for "scenes/game_2.json"; any other text is returned as it is.
std::string sceneNameFromPath(const std::string& nameOrPath);

}  // namespace mv
