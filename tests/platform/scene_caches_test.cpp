// What a load keeps for the next one: scene plans and opened packages are handed out again while
// their files read the same, and never once a file has changed, even when the change keeps the
// file's size and modification time (a package replaced by a download of the same length within
// the clock's resolution, a scene edited and its time set back).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/object.h"
#include "platform/package.h"
#include "platform/package_cache.h"
#include "platform/package_scenes.h"
#include "platform/scene.h"
#include "platform/scene_plans.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

class SceneCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions o;
    o.dataDir = dir_.path() / "data";
    o.assetsDir = dir_.path() / "assets";
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
  }

  // Rewrites a file with `text` and gives it back the modification time it had, so that only
  // its content tells the two apart.
  void rewriteKeepingTime(const fs::path& file, const std::string& text) {
    const auto size = fs::file_size(file);
    const auto time = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, time);
    ASSERT_EQ(fs::file_size(file), size) << "the test needs a change of the same length";
  }
  // Packs one scene whose only object is `object` into the stored package file `zip`.
  void packStored(const fs::path& zip, const std::string& scene, const std::string& object) {
    const fs::path src = dir_.path() / ("src-" + object);
    dir_.write("src-" + object + "/scenes/" + scene + ".json", sceneWith(object));
    fs::create_directories(zip.parent_path());
    std::string err;
    ASSERT_TRUE(packDirectory(src, zip, &err)) << err;
  }
  static std::string sceneWith(const std::string& object) {
    return R"({"objects": [{"name": ")" + object + R"(", "prefab": "mark"}]})";
  }
  // Loads the scene at once and names its first object and that object's first child.
  std::string loadAndSee(const std::string& scene) {
    if (auto err = app_->world().scenes().loadNow(scene); !err.empty()) return "error: " + err;
    const auto& roots = app_->world().roots();
    if (roots.empty()) return "(empty)";
    GameObject* root = roots.front();
    return root->name() + "/" + (root->children().empty() ? "-" : root->children().front()->name());
  }
  fs::path assets(const std::string& rel) { return dir_.path() / "assets" / rel; }

  TempDir dir_{"scene-caches"};
  std::unique_ptr<App> app_;
};

TEST_F(SceneCaches, AnInstalledSceneIsPlannedOnceAndPlannedAgainWhenItOrItsPrefabChanges) {
  dir_.write("assets/prefabs/mark.json", R"({"object": {"name": "mark", "children": [{"name": "tick A"}]}})");
  dir_.write("assets/scenes/page.json", sceneWith("first page"));

  EXPECT_EQ(loadAndSee("page"), "first page/tick A");
  const auto reusesBefore = ScenePlans::global().reuses();
  EXPECT_EQ(loadAndSee("page"), "first page/tick A");
  EXPECT_EQ(ScenePlans::global().reuses(), reusesBefore + 1) << "the same file again builds from its plan";

  rewriteKeepingTime(assets("scenes/page.json"), sceneWith("other page"));
  EXPECT_EQ(loadAndSee("page"), "other page/tick A") << "a changed scene is read anew";

  rewriteKeepingTime(assets("prefabs/mark.json"), R"({"object": {"name": "mark", "children": [{"name": "tick B"}]}})");
  EXPECT_EQ(loadAndSee("page"), "other page/tick B") << "a changed prefab under the same scene is read anew";

  fs::remove(assets("prefabs/mark.json"));
  const std::string gone = loadAndSee("page");
  EXPECT_EQ(gone.rfind("error: ", 0), 0u) << gone;
  EXPECT_NE(gone.find("unknown prefab \"mark\""), std::string::npos)
      << "a prefab gone is an error again, not the plan made while it was there";
}

TEST_F(SceneCaches, AScenePlannedAheadIsBuiltFromThatPlanAndPlannedAgainOnceChanged) {
  dir_.write("assets/prefabs/mark.json", R"({"object": {"name": "mark", "children": [{"name": "tick A"}]}})");
  dir_.write("assets/scenes/page.json", sceneWith("first page"));
  ScenePlans& plans = ScenePlans::global();
  SceneManager& scenes = app_->world().scenes();

  const auto aheadBefore = plans.plannedAhead();
  scenes.planAhead("page");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), aheadBefore + 1);
  auto reusesBefore = plans.reuses();
  EXPECT_EQ(loadAndSee("page"), "first page/tick A");
  EXPECT_EQ(plans.reuses(), reusesBefore + 1) << "the load builds from the plan made ahead";

  scenes.planAhead("page");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), aheadBefore + 1) << "a scene whose plan is kept is not planned again";

  rewriteKeepingTime(assets("scenes/page.json"), sceneWith("other page"));
  scenes.planAhead("page");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), aheadBefore + 2) << "a changed scene is planned ahead anew";
  reusesBefore = plans.reuses();
  EXPECT_EQ(loadAndSee("page"), "other page/tick A");
  EXPECT_EQ(plans.reuses(), reusesBefore + 1);

  // A prefab changed after the plan was made ahead: the load sees it and plans anew.
  rewriteKeepingTime(assets("scenes/page.json"), sceneWith("third page"));
  scenes.planAhead("page");
  plans.settle();
  rewriteKeepingTime(assets("prefabs/mark.json"), R"({"object": {"name": "mark", "children": [{"name": "tick B"}]}})");
  reusesBefore = plans.reuses();
  EXPECT_EQ(loadAndSee("page"), "third page/tick B");
  EXPECT_EQ(plans.reuses(), reusesBefore) << "the plan made with the old prefab is not used";

  scenes.planAhead("no such scene");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), aheadBefore + 3) << "an unknown name starts no worker";
}

// The app goes while its scene is being planned ahead: it waits for the worker, which reads the
// app's assets folder, rather than leaving it running over a folder that is about to go.
TEST_F(SceneCaches, AnAppTornDownWhileASceneIsPlannedAheadWaitsForTheWorker) {
  dir_.write("assets/prefabs/mark.json", R"({"object": {"name": "mark", "children": [{"name": "tick"}]}})");
  dir_.write("assets/scenes/later.json", sceneWith("later"));
  const auto aheadBefore = ScenePlans::global().plannedAhead();
  app_->world().scenes().planAhead("later");
  app_.reset();
  EXPECT_EQ(ScenePlans::global().plannedAhead(), aheadBefore + 1);
}

// Lesson 1 as installed: while it plays, the menu it returns to is planned, and the return builds
// the menu from that plan.
TEST(LessonMenuReturn, ALessonHasTheMenuPlannedBeforeItReturnsThere) {
  TempDir dir{"menu-return"};
  AppOptions o;
  o.dataDir = dir.path() / "data";
  o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  App app(o);
  ASSERT_EQ(app.init(), "");
  ScenePlans& plans = ScenePlans::global();
  plans.clear();  // no plan of the menu is kept from an earlier test
  const auto plannedBefore = plans.plannedAhead();

  ASSERT_EQ(app.world().scenes().loadNow("game_1"), "");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), plannedBefore + 1) << "the menu is planned while the lesson plays";
  const auto reusesBefore = plans.reuses();
  ASSERT_EQ(app.world().scenes().loadNow("menu-btn"), "");
  EXPECT_EQ(plans.reuses(), reusesBefore + 1) << "the return builds the menu from that plan";
  EXPECT_EQ(app.world().scenes().activeSceneName(), "menu-btn");
}

TEST_F(SceneCaches, AStoredPackageIsOpenedOnceAndOpenedAgainWhenItsFileIsReplaced) {
  dir_.write("assets/prefabs/mark.json", R"({"object": {"name": "mark", "children": [{"name": "tick"}]}})");
  const fs::path stored = dir_.path() / "data/Lesson4/game_4";
  packStored(stored, "game_4", "lesson A");

  EXPECT_EQ(loadAndSee("game_4"), "lesson A/tick");
  const auto first = app_->world().scenes().activePackage();
  const auto reusesBefore = PackageCache::global().reuses();
  EXPECT_EQ(loadAndSee("game_4"), "lesson A/tick");
  EXPECT_EQ(PackageCache::global().reuses(), reusesBefore + 1) << "the unchanged file is not unpacked again";
  EXPECT_EQ(app_->world().scenes().activePackage().get(), first.get());

  // A new download of the same length over the old file, its time set back.
  const fs::path replacement = dir_.path() / "download/game_4";
  packStored(replacement, "game_4", "lesson B");
  std::ifstream in(replacement, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rewriteKeepingTime(stored, bytes);
  EXPECT_EQ(loadAndSee("game_4"), "lesson B/tick");
  EXPECT_NE(app_->world().scenes().activePackage().get(), first.get());

  // A file that is no package any more is passed over, as it always was.
  rewriteKeepingTime(stored, std::string(bytes.size(), 'x'));
  EXPECT_EQ(loadAndSee("game_4"), "error: scene not found: game_4");
}

// A package's sprite table is read at every start of its scene; its parse is handed out again
// for the very same text only.
TEST(SceneTables, TheSameTextGetsItsDocumentAgainAndAnyOtherIsParsedAfresh) {
  ScenePlans plans;
  const std::string first = R"({"star": {"file": "a.png"}})";
  JsonReadError error;
  auto doc = plans.table(first, &error);
  ASSERT_TRUE(doc) << error.message;
  EXPECT_EQ(plans.table(first, &error).get(), doc.get());

  auto changed = plans.table(R"({"star": {"file": "b.png"}})", &error);
  ASSERT_TRUE(changed) << error.message;
  EXPECT_NE(changed.get(), doc.get());
  EXPECT_EQ((*changed)["star"]["file"], "b.png");
  EXPECT_EQ((*doc)["star"]["file"], "a.png") << "holders of the first keep what they had";

  EXPECT_EQ(plans.table(R"({"star": )", &error), nullptr);
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(plans.table(std::string(300, '[') + std::string(300, ']'), &error), nullptr);
  EXPECT_TRUE(error.tooDeep);

  plans.clear();
  auto again = plans.table(first, &error);
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), doc.get()) << "a cleared store parses afresh";
  EXPECT_EQ(*again, *doc);
}

}  // namespace
}  // namespace mv
