/*
 * Gives each of two buttons a press that either shows a stored package or starts a coroutine to
 * download it. A download only stores the file and changes the caption; showing is left to a later
 * press, which finds the file. The same package check runs before a download gets its final name
 * and again whenever the file is read back. The scene package opened last is held by the world and
 * not by the component, so it outlives the scene that holds the button.
 */
#include "content/bundle_host.h"

#include "content/lesson_packages.h"
#include "platform/files.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

namespace fs = std::filesystem;

MV_REGISTER(Host255, c) {
  c.field("SaveAddress", &Host255::SaveAddress)
      .field("mytext", &Host255::mytext)
      .field("buttonText", &Host255::buttonText)
      .op("Loader_Scene", &Host255::Loader_Scene)
      .op("Loader_Assets", &Host255::Loader_Assets)
      .op("Delete", &Host255::Delete);
}

namespace {
constexpr const char* kDownloading = "downlaoding ...";
constexpr const char* kCompleted = "downlaod completed";
constexpr const char* kFailed = "net error cant download";
constexpr const char* kShow = "show";
}  // namespace

fs::path Host255::folder() const { return world().dataDir() / SaveAddress; }

// A reference that resolves to nothing is skipped, so the status line and the caption are both
// optional.
void Host255::setText(const Ref<Text>& field, const std::string& text) {
  if (auto* t = field.get()) t->text = text;
}

bool Host255::folderInside() const {
  if (staysInside(SaveAddress)) return true;
  logLine("error: Host255 keeps no files outside the data folder: \"" + SaveAddress + "\"");
  return false;
}

void Host255::Loader_Scene(std::string SceneUrl) {
  if (!folderInside()) return;
  if (fileExists(folder() / kSceneFile255)) openScenes();
  else startRoutine(download(SceneUrl, kSceneFile255));
}

void Host255::Loader_Assets(std::string Asseturl) {
  if (!folderInside()) return;
  if (fileExists(folder() / kAssetFile255)) placeAssets();
  else startRoutine(download(Asseturl, kAssetFile255));
}

void Host255::Delete(std::string DlAddress) {
  // Only files of the data folder: a wiring that names anything else deletes nothing.
  const fs::path file = world().dataDir() / DlAddress;
  if (staysInside(DlAddress) && fileExists(file) && deleteFile(file))
    logLine("Deleted " + world().dataDir().string() + "/" + DlAddress);
  else
    logLine("Cant delete");
}

// Returns the first error found, or an empty string when the scenes and all object assets would
// load. Nothing is placed or opened here.
std::string Host255::checkPackage(const std::shared_ptr<Package>& package) {
  if (auto err = world().scenes().checkPackage(package); !err.empty()) return err;
  for (const auto& name : package->objectAssetNames()) {
    std::string err;
    auto scene = objectAssetScene(package, name, &err);
    if (!scene) return err;
    if (err = world().scenes().check(*scene); !err.empty()) return err;
  }
  return {};
}

// The strings are taken by value because the coroutine suspends at the request: references to the
// caller's strings could dangle by the time it resumes.
Routine Host255::download(std::string address, std::string fileName) {
  setText(mytext, kDownloading);
  auto request = world().web().get(address);
  co_await request;
  if (!request->error.empty()) {
    logLine("error: " + address + ": " + request->error);
    setText(mytext, kFailed);
    co_return;
  }
  logLine("Download");
  const fs::path file = folder() / fileName;
  // Set beforehand for the case where createFolder fails: the || then skips the store, which would
  // otherwise fill in its own reason.
  std::string why = "cannot create the folder " + folder().string();
  if (!createFolder(folder()) ||
      !storeDownloadedPackage(file, request->bytes, std::nullopt, nullptr, &why,
                              [this](const std::shared_ptr<Package>& p) { return checkPackage(p); })) {
    // Nothing is kept: the reply is not a package this app can show.
    logLine("error: " + fileName + " from " + address + " not stored: " + why);
    setText(mytext, kFailed);
    co_return;
  }
  setText(mytext, kCompleted);
  setText(buttonText, kShow);
}

std::shared_ptr<Package> Host255::readStored(const fs::path& file, const std::string& label) {
  // Filled by openFile when the file does not open and by checkPackage when its contents do not
  // load, so the error line below serves both cases.
  std::string why;
  std::shared_ptr<Package> package(Package::openFile(file, &why).release());
  if (package) {
    package->name = label;
    why = checkPackage(package);
    if (why.empty()) return package;
  }
  logLine("error: " + file.string() + ": " + why);
  // Left in place it would fail on every press; gone, the next press downloads it again.
  if (deleteFile(file)) logLine("deleted the stored package " + file.string() + ", which cannot be opened");
  return nullptr;
}

void Host255::openScenes() {
  auto package = readStored(folder() / kSceneFile255, kSceneFile255);
  if (!package) return;
  // Its scenes are found by name while it is the one opened last.
  auto& opened = world().keep<Host255Packages>().opened;
  // The old package has to leave the list before the assignment below, which drops this reference
  // to it. On the first opening there is none to remove.
  if (opened) world().keep<LoadedPackages>().remove(opened.get());
  opened = package;
  world().keep<LoadedPackages>().add(package);
  for (const auto& path : package->scenePaths()) {
    logLine("scene255= " + path);
    world().scenes().loadScene(path);
  }
}

void Host255::placeAssets() {
  // Unlike the scene package, this one is not registered with the world; it is held here just
  // while its assets are placed.
  auto package = readStored(folder() / kAssetFile255, kAssetFile255);
  if (!package) return;
  logLine("Loading");
  for (const auto& name : package->objectAssetNames()) {
    // Declared inside the loop so that one asset's error does not carry over to the next. If the
    // second of three fails, it is logged and the first and third are still placed.
    std::string err;
    auto scene = objectAssetScene(package, name, &err);
    if (scene) err = world().scenes().addFromText(*scene);
    if (!err.empty()) {
      logLine("error: " + err);
      continue;
    }
    logLine("ObjectName= " + name);
  }
}

}  // namespace mv
