#include "app/app.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/web_module.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/analytics_file.h"
#include "platform/notifications_desktop.h"
#include "platform/package.h"
#include "platform/package_cache.h"
#include "platform/package_scenes.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

namespace {
// Scenes of the packages built with the app, as if they had been stored (scenario `load`).
class BuiltPackages : public SceneSource {
 public:
  explicit BuiltPackages(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::optional<SceneText> find(const std::string& name) override {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir_, ec)) return std::nullopt;
    std::vector<std::filesystem::path> zips;
    for (auto& e : std::filesystem::directory_iterator(dir_, ec))
      if (e.path().extension() == ".zip") zips.push_back(e.path());
    std::sort(zips.begin(), zips.end());
    // Opening a package unpacks all of it; only one whose directory lists the scene is opened,
    // and one opened (or listed) before is taken from the cache while its file is unchanged.
    for (auto& z : zips) {
      if (!PackageCache::global().mayHoldScene(z, name)) continue;
      std::string err;
      std::shared_ptr<Package> pkg = PackageCache::global().open(z, &err);
      if (!pkg) continue;
      if (auto text = pkg->readSceneText(name)) return SceneText{*text, z.string() + ":" + name, pkg};
    }
    return std::nullopt;
  }

 private:
  std::filesystem::path dir_;
};
}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {}
App::~App() {
  if (world_) world_->clearAll();
}

namespace {
// Where `cmake --install` puts the assets, seen from the binary's folder (FHS: bin/ and
// share/molvaren/ under one prefix). Relative, so that a prefix moved as a whole still works.
constexpr const char* kInstalledAssetsFromBindir = "../share/molvaren";
}  // namespace

std::filesystem::path App::assetsDirFor(const std::filesystem::path& exe, const std::filesystem::path& cwd) {
  std::vector<std::filesystem::path> candidates;
  if (!exe.empty()) {
    auto bindir = exe.parent_path();
    candidates.push_back(bindir / "assets");
    candidates.push_back((bindir / kInstalledAssetsFromBindir).lexically_normal());
  }
  candidates.push_back(cwd / "assets");
  std::error_code ec;
  for (auto& dir : candidates)
    if (std::filesystem::is_directory(dir, ec)) return dir;
  return candidates.back();
}

std::filesystem::path App::defaultAssetsDir() {
  // The kernel's link names the binary itself, with symbolic links resolved, so a link to the
  // binary from elsewhere (a launcher folder) still finds the prefix the binary sits in.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe.clear();
  return assetsDirFor(exe, std::filesystem::current_path(ec));
}

std::string App::init() {
  dataDir_ = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
  assetsDir_ = options_.assetsDir.empty() ? defaultAssetsDir() : options_.assetsDir;
  if (!createFolder(dataDir_)) return "cannot create the data folder " + dataDir_.string();
  clockBase_ = DesktopNotificationScheduler::wallClock();
  settings_ = std::make_unique<Settings>();
  settings_->setAssetsDir(assetsDir_);
  // A bad line of the settings file is skipped, the others apply: a typo there must not keep
  // the child out of the game. A bad --set was just typed, so it stops the start.
  std::string fileProblems;
  settings_->loadDataDir(dataDir_, &fileProblems);
  std::string err;
  for (auto& s : options_.settings)
    if (!settings_->setAssignment(s, &err)) return err;
  wire();
  reportSkippedSettings(fileProblems);
  return {};
}

void App::reportSkippedSettings(const std::string& problems) {
  if (problems.empty()) return;
  for (size_t at = 0; at < problems.size();) {
    size_t end = std::min(problems.find('\n', at), problems.size());
    std::string line = "error: " + problems.substr(at, end - at) + " (skipped)";
    // Without --verbose the log stays quiet; a skipped setting is still shown.
    if (!options_.verbose) std::fprintf(stderr, "molvaren: %s\n", line.c_str());
    world_->log().line(line);
    at = end + 1;
  }
}

void App::wire() {
  prefs_ = PrefStore::openPrefStore(dataDir_);
  WebConfig cfg;
  cfg.connectTimeout = settings_->getNumber("net_connect_timeout");
  cfg.stallTimeout = settings_->getNumber("net_stall_timeout");
  cfg.replyLimit = static_cast<uint64_t>(settings_->getInt("net_reply_limit"));
  web_ = openAppWebService(cfg);
  web_->setOffline(offline_);
  if (!world_) world_ = std::make_unique<World>();
  World& w = *world_;
  w.setFixedStep(options_.fixedStep);
  w.setPrefs(prefs_.get());
  w.setSettings(settings_.get());
  w.setWeb(web_.get());
  w.setAudioOut(audioOut_);
  // Reminders live in the data folder; a deterministic run dates them by game time, so that
  // "due in 5 s" means five seconds of play.
  DesktopNotificationScheduler::Clock clock;
  if (options_.fixedStep) clock = [this] { return clockBase_ + world_->time(); };
  notifications_ = std::make_unique<DesktopNotificationScheduler>(dataDir_, clock);
  w.setNotifications(notifications_.get());
  FileAnalytics::Clock eventClock = clock;
  if (!eventClock)
    eventClock = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
  analytics_ = std::make_unique<FileAnalytics>(dataDir_, eventClock);
  w.setAnalytics(analytics_.get());
  w.log().setEcho(options_.verbose);
  w.random().seed(options_.seed);
  w.input().setScreenSize(options_.screen);
  w.assets().setRoot(assetsDir_);
  auto spriteErr = w.assets().loadSpriteTable();
  if (!spriteErr.empty()) w.log().line("error: " + spriteErr);
  auto data = std::filesystem::absolute(dataDir_).lexically_normal();
  if (!data.has_filename() && data != data.root_path()) data = data.parent_path();  // no trailing "/"
  w.setDataDir(data);
  w.scenes().clearSources();
  w.scenes().addSource(std::make_shared<InstalledScenes>(assetsDir_ / "scenes"));
  for (auto& dir : options_.extraSceneDirs) w.scenes().addSource(std::make_shared<InstalledScenes>(dir));
  w.scenes().addSource(std::make_shared<LoadedPackageScenes>(w));
  w.scenes().addSource(std::make_shared<StoredPackageScenes>(w.dataDir()));
}

void App::setAudioOut(AudioOut* out) {
  audioOut_ = out;
  if (world_) {
    world_->setAudioOut(out);
    applySoundPrefs(*world_);
  }
}

void App::setOffline(bool off) {
  offline_ = off;
  if (web_) web_->setOffline(off);
}

std::string App::launch() {
  // The music object lives across scenes, so the mutes belong to the mix, from the first frame.
  applySoundPrefs(*world_);
  return world_->scenes().loadNow(kStartScene);
}

std::string App::restart() {
  world_->clearAll();
  // Sounds end with the process too; the dropped sources never stopped theirs.
  if (audioOut_) audioOut_->stopAll();
  // A new process: the stores are opened again and no request survives.
  web_.reset();
  prefs_.reset();
  wire();
  return launch();
}

std::optional<SceneText> App::findDirect(const std::string& scene) {
  if (auto text = world_->scenes().findScene(scene)) return text;
  return BuiltPackages(assetsDir_ / "packages").find(scene);
}

std::string App::loadDirect(const std::string& scene) {
  applySoundPrefs(*world_);
  if (world_->scenes().findScene(scene)) return world_->scenes().loadNow(scene);
  BuiltPackages built(assetsDir_ / "packages");
  auto text = built.find(scene);
  if (!text) {
    world_->log().line("scene not found: " + scene);
    return "scene not found: " + scene;
  }
  return world_->scenes().loadFromText(*text, scene);
}

void App::runFrame(double dt) {
  world_->runFrame(dt);
  notifications_->poll([this](const Notification& n, std::string* error) {
    if (showNotification_ && !showNotification_(n, error)) return false;
    world_->log().line("notification: " + n.title + " | " + n.message);
    return true;
  });
  prefs_->save();
}

}  // namespace mv
