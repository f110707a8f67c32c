#include "content/lesson_packages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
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

bool storeDownloadedPackage(const fs::path& file, std::span<const uint8_t> bytes,
                            std::optional<uint64_t> announcedLength, std::unique_ptr<Package>* opened,
                            std::string* why, const PackageSceneCheck& checkScenes) {
  std::unique_ptr<Package> package;
  auto check = [&](const fs::path& temp, std::string* reason) {
    // What counts is what lies on the disk, read back after the sync.
    auto written = readFile(temp);
    if (!written) {
      *reason = "cannot read back " + temp.string();
      return false;
    }
    if (announcedLength && written->size() != *announcedLength) {
      *reason = "the reply has " + std::to_string(written->size()) + " bytes, but the server announced " +
                std::to_string(*announcedLength);
      return false;
    }
    std::string err;
    package = Package::openBytes(std::move(*written), &err);
    if (!package) {
      *reason = "the reply is not a lesson package: " + err;
      return false;
    }
    if (!package->validateScenes(&err)) {
      *reason = "the package's scenes do not parse: " + err;
      package.reset();
      return false;
    }
    if (checkScenes) {
      package->name = file.filename().string();
      // Seen by the check only; the package stays ours.
      std::shared_ptr<Package> view(std::shared_ptr<Package>(), package.get());
      if (err = checkScenes(view); !err.empty()) {
        *reason = "the package's scenes do not load: " + err;
        package.reset();
        return false;
      }
    }
    return true;
  };
  std::string err;
  if (!writeFileAtomic(file, bytes, &err, check)) {
    if (why) *why = err;
    return false;
  }
  package->name = file.filename().string();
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

Routine playGameScript::download(int32_t i) {
  if (auto loaded = assetBundle(world())) {
    openAfterDownload(i, loaded);
    co_return;
  }
  auto request = world().web().get(downloadAddress(i));
  www = request;
  loadingStart = true;
  co_await request;
  if (!request->error.empty()) {
    // The progress display stops, so a failure never shows as a full bar.
    loadingStart = false;
    waitforInternet = true;
    logLine(request->error);
    co_return;
  }
  if (!createFolder(packageFolder(i))) {
    loadingStart = false;
    waitforInternet = true;
    logLine("error: cannot create the folder " + packageFolder(i).string());
    co_return;
  }
  std::unique_ptr<Package> opened;
  std::string why;
  bool stored = storeDownloadedPackage(packageFile(i), request->bytes, contentLength(*request), &opened, &why,
                                       [this](const auto& p) { return world().scenes().checkPackage(p); });
  std::vector<uint8_t>().swap(request->bytes);  // the file holds them now, or they are no use
  if (!stored) {
    loadingStart = false;
    waitforInternet = true;
    logLine("error: package " + sceneNames[i] + " not stored: " + why);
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
