// Scene loads by name look in the installed scenes, then in the loaded packages, then in the
// packages stored in the data folder.
#include "platform/package_scenes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "platform/package.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// The object name is put into the JSON as it is, so it must need no escaping. Tests give each
// source its own object name, which then tells where a scene came from.
std::string sceneWith(const std::string& objectName) {
  return R"({"objects": [{"name": ")" + objectName + R"("}]})";
}

class PackageScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = dir_.path();
    // A scene that is there from the start, before the app is made; the tests use it to see
    // installed scenes win and to have something loaded that must survive a failed load.
    writeText(tmp_ / "installed/shared.json", sceneWith("from installed"));
    AppOptions o;
    o.dataDir = tmp_ / "data";
    o.assetsDir = tmp_ / "assets";
    o.extraSceneDirs = {tmp_ / "installed"};
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
  }
  // The app goes first, while the temporary folder it was pointed at still exists; that folder is
  // a member and lives until the fixture is destroyed.
  void TearDown() override { app_.reset(); }

  // Packs scenes (name → object name) into a zip at `out`.
  void pack(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& scenes) {
    // The counter gives every call its own source folder (src0, src1 and so on), so scenes packed
    // earlier do not slip into a later zip.
    static int n = 0;
    fs::path dir = tmp_ / ("src" + std::to_string(n++));
    for (auto& [scene, object] : scenes) writeText(dir / "scenes" / (scene + ".json"), sceneWith(object));
    fs::create_directories(out.parent_path());
    std::string err;
    ASSERT_TRUE(packDirectory(dir, out, &err)) << err;
  }
  std::shared_ptr<Package> open(const fs::path& zip) {
    std::string err;
    // Ownership passes from the pointer openFile returns to a shared one, as the loaded packages
    // are shared. A failed open gives an empty pointer and a recorded failure.
    std::shared_ptr<Package> p(Package::openFile(zip, &err).release());
    EXPECT_TRUE(p) << err;
    return p;
  }
  World& world() { return app_->world(); }
  // Loads the scene as a direct load does and names the object it made.
  std::string loadAndSee(const std::string& name) {
    world().scenes().loadScene(name);
    app_->runFrame();
    // The request is reduced to its scene name before comparing, so "scenes/both.json" matches the
    // active name "both". A load that found nothing leaves the former scene active and the names
    // differ.
    if (world().scenes().activeSceneName() != sceneNameFromPath(name)) return "(not loaded)";
    return world().roots().empty() ? "(empty)" : world().roots().front()->name();
  }

  TempDir dir_{"package-scenes"};
  fs::path tmp_;
  std::unique_ptr<App> app_;
};

TEST_F(PackageScenes, InstalledThenLoadedThenStored) {
  // Each name tests one step of the order: "shared" is also installed, "both" is also stored
  // below, and "Loaded_Only" is nowhere else.
  pack(tmp_ / "loaded.zip", {{"shared", "from loaded"}, {"both", "from loaded"}, {"Loaded_Only", "loaded only"}});
  // Stored as the opener stores them: <data>/<folder>/<scene name>.
  pack(tmp_ / "data/Lesson7/both", {{"both", "from stored"}});
  pack(tmp_ / "data/Lesson8/stored_only", {{"stored_only", "stored only"}});
  world().keep<LoadedPackages>().add(open(tmp_ / "loaded.zip"));

  EXPECT_EQ(loadAndSee("shared"), "from installed");
  EXPECT_EQ(loadAndSee("both"), "from loaded");
  EXPECT_EQ(loadAndSee("loaded_only"), "loaded only") << "letter case aside";
  EXPECT_EQ(loadAndSee("stored_only"), "stored only");
  EXPECT_EQ(loadAndSee("scenes/both.json"), "from loaded") << "a path inside a package names its scene";
  EXPECT_EQ(world().scenes().activeSceneName(), "both");

  // Unloaded, the package's scenes are found no more; the stored one takes its place.
  auto first = world().keep<LoadedPackages>().all().front();
  // The local copy of the pointer keeps the package alive while it is being taken out of the list.
  world().keep<LoadedPackages>().remove(first.get());
  EXPECT_EQ(loadAndSee("both"), "from stored");
  EXPECT_EQ(loadAndSee("Loaded_Only"), "(not loaded)");
  EXPECT_TRUE(world().log().contains("scene not found: Loaded_Only"));
}

TEST_F(PackageScenes, UnknownNameIsLoggedAndChangesNothing) {
  EXPECT_EQ(loadAndSee("shared"), "from installed");
  world().log().clear();
  auto load = world().scenes().loadSceneAsync("game_99");
  // No frame has run yet: an unknown name fails within the call, so a caller waiting for isDone is
  // not left waiting.
  EXPECT_TRUE(load->isDone);
  EXPECT_TRUE(load->failed);
  world().scenes().loadScene("game_99");
  app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "shared");
  EXPECT_NE(world().find("from installed"), nullptr);
  EXPECT_TRUE(world().log().contains("scene not found: game_99"));
}

TEST_F(PackageScenes, ContinueLoadFindsAStoredLessonByName) {
  pack(tmp_ / "data/Lesson2/game_2", {{"game_2", "lesson two"}});
  // Neither a package nor named after the scene: passed over, not an error.
  writeText(tmp_ / "data/Lesson3/game_3", "not a zip");
  // It lies in the same folder as the real package, so the search for game_2 has to get past it.
  writeText(tmp_ / "data/Lesson2/.game_2.tmp.1.0", "a temporary file left by a crash");

  auto load = world().scenes().loadSceneAsync("game_2");
  // The load may take several frames; the bound of 20 turns one that never finishes into a failure
  // below instead of a hang.
  for (int i = 0; i < 20 && !load->isDone; ++i) app_->runFrame();
  ASSERT_TRUE(load->isDone);
  EXPECT_FALSE(load->failed);
  EXPECT_EQ(world().scenes().activeSceneName(), "game_2");
  EXPECT_NE(world().find("lesson two"), nullptr);
  ASSERT_TRUE(world().scenes().activePackage());
  EXPECT_EQ(world().scenes().activePackage()->name, "game_2");

  // A file of that name does exist in Lesson3, but it is no zip, so it offers no scene.
  EXPECT_FALSE(world().scenes().findScene("game_3"));
  // Taken from the installed folder, this path leads to the stored package itself; the name is
  // still not found, so parent steps do not reach files that way.
  EXPECT_FALSE(world().scenes().findScene("../data/Lesson2/game_2"));
}

TEST_F(PackageScenes, RestartDropsTheLoadedPackages) {
  pack(tmp_ / "loaded.zip", {{"only_loaded", "x"}});
  world().keep<LoadedPackages>().add(open(tmp_ / "loaded.zip"));
  // Adds the package already in the list a second time, which must leave one entry.
  world().keep<LoadedPackages>().add(world().keep<LoadedPackages>().all().front());
  EXPECT_EQ(world().keep<LoadedPackages>().all().size(), 1u) << "a package is loaded once";
  // Found before the restart, so that not finding it afterwards can only come from the restart.
  // The zip itself stays on disk, outside the data folder.
  EXPECT_TRUE(world().scenes().findScene("only_loaded"));
  writeText(tmp_ / "assets/scenes/start.json", sceneWith("start"));
  app_->restart();
  EXPECT_FALSE(world().scenes().findScene("only_loaded"));
}

}  // namespace
}  // namespace mv
