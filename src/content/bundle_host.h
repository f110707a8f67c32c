// The bundle host: two buttons that each download one package from the address they pass and
// keep it in the data folder under a fixed name; the next press shows what was kept: the scenes
// of "scene255" are opened, the object assets of "Asset255" are placed in the current scene.
// A third operation deletes a kept file.
//
// Files: <data>/<SaveAddress>/scene255 and <data>/<SaveAddress>/Asset255. A download is kept as
// a lesson package is (a temporary file that takes its name only once the package opens and
// everything in it would load); a kept file that cannot be read is deleted, so the next press
// downloads it again.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Text;
class Package;

inline constexpr const char* kSceneFile255 = "scene255";
inline constexpr const char* kAssetFile255 = "Asset255";

// The package whose scenes the bundle host opened last. It stays loaded across scene loads (its
// scenes are found by name from there) until the bundle host opens another one.
struct Host255Packages {
  std::shared_ptr<Package> opened;
};

class Host255 : public Component {
  MV_CLASS(Host255)
 public:
  std::string SaveAddress;
  Ref<Text> mytext;      // status line
  Ref<Text> buttonText;  // caption of the button

  void Loader_Scene(std::string SceneUrl);
  void Loader_Assets(std::string Asseturl);
  void Delete(std::string DlAddress);

  std::filesystem::path folder() const;
  // Whether SaveAddress names a folder inside the data folder (logged when it does not).
  bool folderInside() const;

 private:
  Routine download(std::string address, std::string fileName);
  void openScenes();
  void placeAssets();
  // Everything a load of the package's scenes and a placement of its object assets checks.
  std::string checkPackage(const std::shared_ptr<Package>& package);
  std::shared_ptr<Package> readStored(const std::filesystem::path& file, const std::string& label);
  void setText(const Ref<Text>& field, const std::string& text);
};

}  // namespace mv
