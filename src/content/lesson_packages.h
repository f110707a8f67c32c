// Lesson packages on the menu: a lesson button asks for package i; the package opener downloads
// it the first time (its size and progress in the download box), stores it in the data folder and
// opens its lesson, and opens it from storage behind a loading bar on every later press.
//
// Storage for package i (P = the data folder): the file P/SaveAddress[i]/sceneNames[i], holding
// the downloaded bytes unchanged. The download address is url[i] taken relative to the setting
// `package_base` (an absolute url[i] is used as it is).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Text;
class RtlText;
class Image;
class Package;
struct WebRequest;
struct AsyncLoad;

// Texts of the download box.
inline constexpr const char* kFirstRunNeedsInternet = "بار اول اجرای بازی نیازمند اینترنت است";
inline constexpr const char* kCheckYourInternet = "اینترنت خود را چک نمایید";

// " حجم مورد نیاز تنها  " + whole mebibytes + " مگابایت است ".
std::string packageSizeText(int64_t bytes);
// The progress as the download box shows it: rounded to two decimals (half to even), times 100,
// at most 15 significant digits, then "%" (0.57 gives "57%").
std::string downloadPercentText(double progress);
// url taken relative to base, unless it is an address of its own.
std::string packageAddress(const std::string& base, const std::string& url);

// The scene loader's checks of every scene of a package (SceneManager::checkPackage): an error
// text, empty when every scene would load.
using PackageSceneCheck = std::function<std::string(const std::shared_ptr<Package>&)>;

// Writes a downloaded package to `file` through a synced temporary file in the same folder, which
// takes the final name only when its length matches `announcedLength` (when the server gave one),
// it opens as a package whose scenes parse and, with `checkScenes`, every scene passes it. The
// package read from the file is put in *opened. On failure nothing is left under the final name
// and *why says what was wrong.
bool storeDownloadedPackage(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                            std::optional<uint64_t> announcedLength, std::unique_ptr<Package>* opened,
                            std::string* why, const PackageSceneCheck& checkScenes = {});

// The class-wide package references of playGameScript. They outlive scene loads
// (world.keep<playGameScriptPackages>()) and go with a restart.
struct playGameScriptPackages {
  std::shared_ptr<Package> assetbund;    // the package last opened from storage
  std::shared_ptr<Package> assetBundle;  // the package last downloaded
};

class playGameScript : public Component {
  MV_CLASS(playGameScript)
 public:
  // Parallel, indexed by package index.
  std::vector<std::string> url;
  std::vector<std::string> sceneNames;
  std::vector<std::string> SaveAddress;

  std::shared_ptr<WebRequest> www;  // the running download
  Ref<Text> percent;
  Ref<RtlText> filesize;
  Ref<Image> slider;
  Ref<GameObject> boxDownload;
  Ref<GameObject> boxLoading;
  Ref<Image> loadingSlider;
  std::shared_ptr<AsyncLoad> asyncOperation;
  bool loadingStart = false;
  bool waitforInternet = false;
  // Sizes stay 64-bit, so a package over 2 GiB still shows its true size.
  int64_t newsize = 0;
  int64_t sizeOfFile = 0;
  int32_t witchfile = 0;

  // The shared instance: the first playGameScript created, while it lives.
  static playGameScript* pgs(const World& world);
  static std::shared_ptr<Package>& assetbund(World& world);
  static std::shared_ptr<Package>& assetBundle(World& world);

  void playGamePressed(int32_t i);
  void btnMain();
  void loadScene(std::string name);
  Routine LoadSceneAsync(std::string sceneName);

  // Where package i is stored, and where it is downloaded from.
  std::filesystem::path packageFolder(int32_t i) const;
  std::filesystem::path packageFile(int32_t i) const;
  std::string downloadAddress(int32_t i) const;

  void awake() override;
  void onEnable() override;
  void update() override;
  void onApplicationFocus(bool focused) override;

 private:
  bool validIndex(int32_t i) const;
  Routine sizeQuery(std::string address);
  Routine download(int32_t i);
  void downloadFailed(const std::string& line);
  void openAfterDownload(int32_t i, const std::shared_ptr<Package>& package);
  Routine openFromStorage(int32_t i);
  // A stored package that cannot be opened goes, so that the next press downloads it again.
  void discardStored(const std::filesystem::path& file, const std::string& why);
  void bump(const std::string& key);

  // The download routine of the last press that started one. While it runs, a second press (the
  // focus retry above all) starts no second download.
  RoutineHandle downloadRoutine_;
};

}  // namespace mv
