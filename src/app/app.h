// The app as a whole: a world with its services wired, the data and assets folders, launch and
// restart. The window and the scenario runner both drive one of these.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace mv {

class World;
class Settings;
class PrefStore;
class WebService;
class AudioOut;
class DesktopNotificationScheduler;
class FileAnalytics;
struct Notification;

struct AppOptions {
  std::filesystem::path dataDir;    // empty: the user's XDG data folder
  std::filesystem::path assetsDir;  // empty: App::defaultAssetsDir()
  std::vector<std::string> settings;  // NAME=VALUE overrides, applied after the settings file
  bool verbose = false;
  Vec2 screen{1920, 1080};
  uint64_t seed = 20261223;
  bool fixedStep = true;  // deterministic frames of 1/60 s
  // Further folders of installed scenes, asked after assets/scenes (test fixtures).
  std::vector<std::filesystem::path> extraSceneDirs;
};

// Scene the engine loads first.
inline constexpr const char* kStartScene = "start";

class App {
 public:
  explicit App(AppOptions options);
  ~App();

  // Opens the stores and wires the services. Returns an error text, empty on success.
  std::string init();
  // Starts the app at its start scene, as the launcher does.
  std::string launch();
  // Ends the app at once as a killed process would (no shutdown work), then launches again.
  std::string restart();
  // Loads a scene directly: an installed one, else one of the packages built with the app.
  std::string loadDirect(const std::string& scene);
  // Where loadDirect would find the scene, without loading it.
  std::optional<SceneText> findDirect(const std::string& scene);
  void runFrame(double dt = 1.0 / 60.0);

  World& world() { return *world_; }
  Settings& settings() { return *settings_; }
  PrefStore& prefs() { return *prefs_; }
  WebService& web() { return *web_; }
  const AppOptions& options() const { return options_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  const std::filesystem::path& assetsDir() const { return assetsDir_; }
  void setAudioOut(AudioOut* out);
  void setOffline(bool off);
  bool offline() const { return offline_; }
  // How the running game shows a reminder that falls due (the window: the desktop's
  // notification service). Every reminder shown is also a log line "notification: TITLE | TEXT".
  using ShowNotification = std::function<bool(const Notification&, std::string* error)>;
  void setNotificationPresenter(ShowNotification show) { showNotification_ = std::move(show); }
  DesktopNotificationScheduler& notifications() { return *notifications_; }

  // The assets folder of the running binary: assetsDirFor(/proc/self/exe, the working folder).
  static std::filesystem::path defaultAssetsDir();
  // Where a binary at `exe` finds its assets: the first folder of "assets" beside it (a build
  // folder), the data folder of the prefix it is installed in (bin/ -> share/molvaren), and
  // "assets" in the working folder `cwd`; that last one when none is a folder.
  static std::filesystem::path assetsDirFor(const std::filesystem::path& exe, const std::filesystem::path& cwd);

 private:
  void wire();
  // The settings file's problems, one per line, into the log (and onto stderr when quiet).
  void reportSkippedSettings(const std::string& problems);

  AppOptions options_;
  std::filesystem::path dataDir_, assetsDir_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<WebService> web_;
  std::unique_ptr<World> world_;
  std::unique_ptr<DesktopNotificationScheduler> notifications_;
  std::unique_ptr<FileAnalytics> analytics_;
  ShowNotification showNotification_;
  double clockBase_ = 0;  // wall clock at init; fixed-step runs count game time from it
  AudioOut* audioOut_ = nullptr;
  bool offline_ = false;
};

}  // namespace mv
