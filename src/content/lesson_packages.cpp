#include "content/lesson_packages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <future>

#include "platform/files.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/package_stream.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

namespace fs = std::filesystem;

MV_REGISTER(playGameScript, c) {
  c.field("url", &playGameScript::url)
      .field("sceneNames", &playGameScript::sceneNames)
      .field("SaveAddress", &playGameScript::SaveAddress)
      .field("percent", &playGameScript::percent)
      .field("filesize", &playGameScript::filesize)
      .field("slider", &playGameScript::slider)
      .field("boxDownload", &playGameScript::boxDownload)
      .field("boxLoading", &playGameScript::boxLoading)
      .field("loadingSlider", &playGameScript::loadingSlider)
      .field("loadingStart", &playGameScript::loadingStart)
      .field("waitforInternet", &playGameScript::waitforInternet)
      .field("newsize", &playGameScript::newsize)
      .field("sizeOfFile", &playGameScript::sizeOfFile)
      .field("witchfile", &playGameScript::witchfile)
      .op("playGamePressed", &playGameScript::playGamePressed)
      .op("btnMain", &playGameScript::btnMain)
      .op("loadScene", &playGameScript::loadScene)
      .op("LoadSceneAsync", &playGameScript::LoadSceneAsync);
}

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The <name> of "scenes/<name>.json": the path's file name without its extension.
std::string fileNameWithoutExtension(const std::string& path) { return fs::path(path).stem().string(); }

// The "Content-Length" of a reply as a byte count; nothing when it is absent or not a number.
std::optional<uint64_t> contentLength(const WebRequest& r) {
  auto it = r.headers.find("Content-Length");
  if (it == r.headers.end()) return std::nullopt;
  const std::string& v = it->second;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

void setText(const Ref<RtlText>& field, const std::string& text) {
  if (auto* t = field.get()) t->text = text;
}

void unloadSlot(World& world, std::shared_ptr<Package>& slot) {
  if (!slot) return;
  world.keep<LoadedPackages>().remove(slot.get());
  slot.reset();
}

void loadSlot(World& world, std::shared_ptr<Package>& slot, std::shared_ptr<Package> package) {
  unloadSlot(world, slot);
  slot = std::move(package);
  world.keep<LoadedPackages>().add(slot);
}

}  // namespace

std::string packageSizeText(int64_t bytes) {
  return " حجم مورد نیاز تنها  " + std::to_string(bytes / 1048576) + " مگابایت است ";
}

std::string downloadPercentText(double progress) {
  // Two decimals, half to even, the way the shown figure has always been rounded; the product
  // with 100 is not exact (0.57 * 100 = 56.99999999999999), which 15 significant digits hide.
  double rounded = std::nearbyint(progress * 100.0) / 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", rounded * 100.0);
  return std::string(buf) + "%";
}

std::string packageAddress(const std::string& base, const std::string& url) {
  if (url.find("://") != std::string::npos || url.rfind("file:", 0) == 0 || base.empty()) return url;
  if (base.back() == '/' || url.empty() || url.front() == '/') return base + url;
  return base + "/" + url;
}

namespace {

// The checks of a download lying in its staging file that need nothing but the file (so they may
// run beside the frame loop): its length is the announced one (when there was one) and it opens
// as a package whose scenes parse. What a stream check saw of the file as it arrived is not read
// again.
std::unique_ptr<Package> stagedPackage(const fs::path& temp, std::optional<uint64_t> announcedLength,
                                       std::string* reason, const StreamedZip* streamed = nullptr) {
  std::error_code ec;
  const uint64_t size = fs::file_size(temp, ec);
  if (ec) {
    *reason = "cannot read back " + temp.string();
    return nullptr;
  }
  if (announcedLength && size != *announcedLength) {
    *reason = "the reply has " + std::to_string(size) + " bytes, but the server announced " +
              std::to_string(*announcedLength);
    return nullptr;
  }
  std::string err;
  auto package = Package::openFile(temp, &err, {}, streamed);
  if (!package) {
    *reason = "the reply is not a lesson package: " + err;
    return nullptr;
  }
  if (!package->validateScenes(&err)) {
    *reason = "the package's scenes do not parse: " + err;
    return nullptr;
  }
  return package;
}

// The scene loader's checks, on the main thread; the package is named after its final file
// first, so the errors read as they would for the stored package.
bool scenesLoad(Package& package, const fs::path& file, const PackageSceneCheck& checkScenes, std::string* reason) {
  package.name = file.filename().string();
  if (!checkScenes) return true;
  // Seen by the check only; the package stays the caller's.
  std::shared_ptr<Package> view(std::shared_ptr<Package>(), &package);
  if (auto err = checkScenes(view); !err.empty()) {
    *reason = "the package's scenes do not load: " + err;
    return false;
  }
  return true;
}

// A staging file that goes unless it was given its final name, whatever ends the routine.
struct StagingFile {
  fs::path path;
  bool moved = false;
  ~StagingFile() {
    if (!moved) std::filesystem::remove(path, ignored);
  }
  std::error_code ignored;
};

}  // namespace

bool storeDownloadedPackage(const fs::path& file, std::span<const uint8_t> bytes,
                            std::optional<uint64_t> announcedLength, std::unique_ptr<Package>* opened,
                            std::string* why, const PackageSceneCheck& checkScenes) {
  std::unique_ptr<Package> package;
  auto check = [&](const fs::path& temp, std::string* reason) {
    package = stagedPackage(temp, announcedLength, reason);
    if (package && !scenesLoad(*package, file, checkScenes, reason)) package.reset();
    return package != nullptr;
  };
  std::string err;
  if (!writeFileAtomic(file, bytes, &err, check)) {
    if (why) *why = err;
    return false;
  }
  if (opened) *opened = std::move(package);
  return true;
}

// ---- playGameScript ------------------------------------------------------------------------

playGameScript* playGameScript::pgs(const World& world) { return world.shared<playGameScript>(); }

std::shared_ptr<Package>& playGameScript::assetbund(World& world) {
  return world.keep<playGameScriptPackages>().assetbund;
}

std::shared_ptr<Package>& playGameScript::assetBundle(World& world) {
  return world.keep<playGameScriptPackages>().assetBundle;
}

void playGameScript::awake() {
  if (!pgs(world())) world().setShared(this);
}

void playGameScript::onEnable() {
  if (auto* b = boxLoading.get()) b->setActive(false);
  if (auto* b = boxDownload.get()) b->setActive(false);
  // Frees the packages so that they can be read again; what was made from them stays.
  unloadSlot(world(), assetbund(world()));
  unloadSlot(world(), assetBundle(world()));
}

bool playGameScript::validIndex(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= url.size() || static_cast<size_t>(i) >= sceneNames.size() ||
      static_cast<size_t>(i) >= SaveAddress.size())
    return false;
  // The stored file must stay inside the data folder, whatever the lists say.
  const std::string& file = sceneNames[i];
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos) return false;
  fs::path folder(SaveAddress[i]);
  if (folder.is_absolute()) return false;
  for (const auto& part : folder)
    if (part == "..") return false;
  return true;
}

fs::path playGameScript::packageFolder(int32_t i) const { return world().dataDir() / SaveAddress.at(i); }

fs::path playGameScript::packageFile(int32_t i) const { return packageFolder(i) / sceneNames.at(i); }

std::string playGameScript::downloadAddress(int32_t i) const {
  return packageAddress(world().settings().get("package_base"), url.at(i));
}

void playGameScript::bump(const std::string& key) { prefs().setInt(key, prefs().getInt(key) + 1); }

void playGameScript::playGamePressed(int32_t i) {
  witchfile = i;
  logLine("witch file for download " + std::to_string(i));
  if (!validIndex(i)) {
    logLine("error: playGameScript has no package " + std::to_string(i));
    return;
  }
  if (fileExists(packageFile(i))) {
    logLine("file exist");
    prefs().setInt("asset_" + std::to_string(i), 1);
    bump("GameCounter");
    startRoutine(openFromStorage(i));
    return;
  }
  startRoutine(sizeQuery(downloadAddress(i)));
  // At most one download at a time: the running one carries on for this press too.
  if (downloadRoutine_.done()) downloadRoutine_ = startRoutine(download(i));
  if (auto* b = boxDownload.get()) b->setActive(true);
}

void playGameScript::btnMain() {
  if (!validIndex(witchfile)) {
    logLine("error: playGameScript has no package " + std::to_string(witchfile));
    return;
  }
  startRoutine(openFromStorage(witchfile));
}

void playGameScript::loadScene(std::string name) { world().scenes().loadScene(name); }

Routine playGameScript::LoadSceneAsync(std::string sceneName) {
  auto load = world().scenes().loadSceneAsync(sceneName);
  load->allowSceneActivation = false;
  asyncOperation = load;
  while (!load->isDone) {
    float shown = std::clamp(load->progress / 0.9f, 0.0f, 1.0f);
    if (auto* s = loadingSlider.get()) s->setFillAmount(shown);
    if (shown >= 1.0f) load->allowSceneActivation = true;
    co_await NextFrame{};
  }
  // A scene that did not load leaves the menu as it was, without a loading box over it.
  if (load->failed)
    if (auto* b = boxLoading.get()) b->setActive(false);
}

Routine playGameScript::sizeQuery(std::string address) {
  auto request = world().web().head(address);
  co_await request;
  int64_t size = 0;
  if (!request->error.empty()) {
    setText(filesize, kFirstRunNeedsInternet);
    size = -1;
  } else if (auto length = contentLength(*request)) {
    size = static_cast<int64_t>(std::min<uint64_t>(*length, INT64_MAX));
  }
  if (size == -1) {
    loadingStart = false;
    setText(filesize, kCheckYourInternet);
    waitforInternet = true;
    co_return;
  }
  newsize = size;
  sizeOfFile = newsize / 1048576;
  setText(filesize, packageSizeText(newsize));
}

void playGameScript::downloadFailed(const std::string& line) {
  // The progress display stops, so a failure never shows as a full bar.
  loadingStart = false;
  waitforInternet = true;
  logLine(line);
}

Routine playGameScript::download(int32_t i) {
  if (auto loaded = assetBundle(world())) {
    openAfterDownload(i, loaded);
    co_return;
  }
  if (!createFolder(packageFolder(i))) {
    downloadFailed("error: cannot create the folder " + packageFolder(i).string());
    co_return;
  }
  const fs::path file = packageFile(i);
  // The body goes to the staging file as it arrives; the package is checked from there and the
  // file takes its final name only once it passed.
  StagingFile staging{stagingFileFor(file)};
  // Its entries are checked while the body arrives, so that little is left to do once it is in.
  auto stream = std::make_shared<PackageStreamCheck>(staging.path);
  auto request =
      world().web().download(downloadAddress(i), staging.path, [stream](uint64_t bytes) { stream->written(bytes); });
  www = request;
  loadingStart = true;
  co_await request;
  if (!request->error.empty()) {
    downloadFailed(request->error);
    co_return;
  }
  // Syncing and reading through a large package takes a while, so it runs beside the frame loop.
  // Headless runs take its result in the next frame, waiting for it there, so they stay
  // deterministic; a window keeps drawing frames until it is ready.
  std::string why;
  auto checked = std::async(std::launch::async, [temp = staging.path, length = contentLength(*request), stream] {
    // The sync waits for the disk and the check reads what the page cache holds (little, when
    // the stream check kept up): side by side they take as long as the slower of them.
    std::string syncError;
    auto synced = std::async(std::launch::async, [&temp, &syncError] { return syncFile(temp, &syncError); });
    std::string reason;
    std::error_code ec;
    const StreamedZip seen = stream->finish(fs::file_size(temp, ec));
    std::unique_ptr<Package> package = stagedPackage(temp, length, &reason, &seen);
    if (!synced.get()) {
      package.reset();
      reason = syncError;
    }
    return std::make_pair(std::move(package), reason);
  });
  co_await NextFrame{};
  while (checked.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (world().fixedStep()) checked.wait();
    else co_await NextFrame{};
  }
  auto [opened, reason] = checked.get();
  why = reason;
  if (opened && scenesLoad(*opened, file, [this](const auto& p) { return world().scenes().checkPackage(p); }, &why) &&
      moveStagedFile(staging.path, file, &why)) {
    staging.moved = true;
  } else {
    downloadFailed("error: package " + sceneNames[i] + " not stored: " + why);
    co_return;
  }
  setText(filesize, kFirstRunNeedsInternet);
  opened->name = sceneNames[i];
  loadSlot(world(), assetBundle(world()), std::shared_ptr<Package>(std::move(opened)));
  waitforInternet = false;
  if (auto* b = boxDownload.get()) b->setActive(false);
  openAfterDownload(i, assetBundle(world()));
}

void playGameScript::openAfterDownload(int32_t i, const std::shared_ptr<Package>& package) {
  loadingStart = false;
  const std::string wanted = sceneNames[i];
  for (const auto& path : package->scenePaths()) {
    std::string name = fileNameWithoutExtension(path);
    logLine("check scene name ... " + wanted + " = " + name);
    if (lowerAscii(name) != lowerAscii(wanted)) continue;
    logLine("opening scene after download ... " + wanted);
    loadScene(name);
    prefs().setInt("asset_" + std::to_string(i), 1);
    bump("asset_Downloaded");
    bump("GameCounter");
  }
}

Routine playGameScript::openFromStorage(int32_t i) {
  const fs::path file = packageFile(i);
  auto request = world().web().get(Settings::fileUrl(file));
  co_await request;
  if (!request->error.empty()) {
    logLine("error: " + file.string() + ": " + request->error);
    co_return;
  }
  std::string why;
  std::shared_ptr<Package> package(Package::openBytes(std::move(request->bytes), &why).release());
  if (!package) {
    discardStored(file, why);
    co_return;
  }
  package->name = sceneNames[i];
  if (auto err = world().scenes().checkPackage(package); !err.empty()) {
    discardStored(file, err);
    co_return;
  }
  loadSlot(world(), assetbund(world()), package);
  for (const auto& path : package->scenePaths()) {
    logLine("scene255= " + path);
    if (auto* b = boxLoading.get()) b->setActive(true);
    startRoutine(LoadSceneAsync(path));
  }
}

void playGameScript::discardStored(const fs::path& file, const std::string& why) {
  logLine("error: " + file.string() + ": " + why);
  if (auto* b = boxLoading.get()) b->setActive(false);
  // Left in place it would fail the same way on every press; gone, the next press downloads it.
  if (deleteFile(file)) logLine("deleted the stored package " + file.string() + ", which cannot be opened");
}

void playGameScript::update() {
  if (!loadingStart || !www) return;
  if (www->done && !www->error.empty()) return;
  if (auto* s = slider.get()) s->setFillAmount(static_cast<float>(www->progress));
  if (auto* p = percent.get()) p->text = downloadPercentText(www->progress);
}

void playGameScript::onApplicationFocus(bool) {
  if (waitforInternet) playGamePressed(witchfile);
}

}  // namespace mv
