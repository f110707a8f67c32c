/*
 * Finds scene text by name in packages, through two sources that share one result form: the text,
 * a label for messages and the package it came from. One source asks the packages held in the
 * world's LoadedPackages list; the other searches the data folder's sub-folders and opens
 * candidates through the global package cache. A separate function wraps a single object asset of
 * a package as a scene.
 */
#include "platform/package_scenes.h"

#include <algorithm>
#include <system_error>

#include "platform/package.h"
#include "platform/package_cache.h"
#include "platform/scene_json.h"
#include "platform/world.h"

namespace mv {

namespace fs = std::filesystem;

namespace {

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so 'G' (71) becomes 71 - 65 + 97 = 103, 'g'; bytes of accented letters
    // must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A name that can only stand for one file inside one folder.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string sceneNameFromPath(const std::string& nameOrPath) {
  if (!isScenePath(nameOrPath)) return nameOrPath;
  fs::path p(nameOrPath);
  return p.stem().string();
}

void LoadedPackages::add(std::shared_ptr<Package> package) {
  // Identity is the pointer, not the name: two Package objects with equal names are both kept.
  // Null is refused here, so users of the list can dereference its items unchecked.
  if (!package || contains(package.get())) return;
  packages_.push_back(std::move(package));
}

void LoadedPackages::remove(const Package* package) {
  std::erase_if(packages_, [&](const std::shared_ptr<Package>& p) { return p.get() == package; });
}

bool LoadedPackages::contains(const Package* package) const {
  return std::any_of(packages_.begin(), packages_.end(),
                     [&](const std::shared_ptr<Package>& p) { return p.get() == package; });
}

std::optional<SceneText> LoadedPackageScenes::find(const std::string& name) {
  // A copy: finding a scene must not be upset by a package being unloaded meanwhile.
  auto packages = world_.keep<LoadedPackages>().all();
  // The first package holding the name wins, so an earlier loaded one hides later ones.
  for (auto& pkg : packages)
    if (auto text = pkg->readSceneText(name)) return SceneText{*text, pkg->name + ":" + name, pkg};
  return std::nullopt;
}

std::optional<SceneText> StoredPackageScenes::find(const std::string& requested) {
  std::string name = sceneNameFromPath(requested);
  // The name is joined to folder paths below, so one with a slash, or "..", could lead out of its
  // folder.
  if (!isPlainFileName(name) || dataDir_.empty()) return std::nullopt;
  std::error_code ec;
  std::vector<fs::path> folders;
  // With the error code, a data folder that cannot be opened gives an empty range, and the search
  // ends in nullopt.
  for (auto& e : fs::directory_iterator(dataDir_, ec))
    if (e.is_directory(ec)) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());

  // Candidates: every folder's file of exactly that name first, then those matching in another
  // letter case.
  std::vector<fs::path> exact, otherCase;
  for (auto& folder : folders) {
    if (fs::is_regular_file(folder / name, ec)) exact.push_back(folder / name);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(folder, ec)) {
      std::string file = e.path().filename().string();
      // The exact spelling is left out because it is already in the other list.
      if (file != name && equalsIgnoringAsciiCase(file, name) && e.is_regular_file(ec)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    otherCase.insert(otherCase.end(), files.begin(), files.end());
  }
  // Exact matches from all folders precede the rest: for "game_2", b/game_2 is tried before
  // a/GAME_2.
  exact.insert(exact.end(), otherCase.begin(), otherCase.end());
  for (auto& file : exact) {
    std::string err;
    std::shared_ptr<Package> pkg = PackageCache::global().open(file, &err);
    if (!pkg) continue;
    // A package that opens but lacks the scene doesn't end the search. The lookup uses the
    // requested spelling, even when the file's differs.
    if (auto text = pkg->readSceneText(name)) return SceneText{*text, file.string() + ":" + name, pkg};
  }
  return std::nullopt;
}

std::optional<SceneText> objectAssetScene(const std::shared_ptr<Package>& package, const std::string& name,
                                          std::string* error) {
  // The package must not be null: its name goes into the label before any check.
  const std::string path = std::string(kObjectAssetFolder) + name + ".json";
  const std::string label = package->name + ":" + path;
  auto fail = [&](const std::string& why) -> std::optional<SceneText> {
    if (error) *error = label + ": " + why;
    return std::nullopt;
  };
  // A path that isn't an object asset's is never read, and reports the same error as a missing
  // entry.
  auto bytes = isObjectAssetPath(path) ? package->readEntry(path) : std::nullopt;
  if (!bytes) return fail("no such object asset");
  nlohmann::json doc;
  if (auto e = readBoundedJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), doc))
    return fail(describe(*e));
  if (!doc.is_object() || !doc.contains("object") || !doc["object"].is_object())
    return fail("holds no \"object\" tree");
  // Laid out as a scene of one root, its tables beside it, so that it is read, checked and made
  // exactly as a scene's objects are (its prefabs found in the package first).
  nlohmann::json scene = nlohmann::json::object();
  // Any other key fails the whole asset instead of being dropped silently.
  for (auto& [key, value] : doc.items()) {
    if (key == "object") scene["objects"] = nlohmann::json::array({value});
    else if (key == "sprites" || key == "animators" || key == "clips") scene[key] = value;
    else return fail("unknown key \"" + key + "\"");
  }
  return SceneText{scene.dump(), label, package};
}

}  // namespace mv
