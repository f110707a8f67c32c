// The lesson packages the build makes are whole: each of their scenes loads from the package
// alone, on an installation without prefabs or a sprite table, and draws only sprites it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/assets.h"
#include "platform/object.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> builtPackages() {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(fs::path(MOLVAREN_BINARY_DIR) / "assets/packages"))
    if (e.path().extension() == ".zip") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The sprite names the objects under `o` draw with that the sprite table does not hold.
void missingSprites(const GameObject& o, const Assets& assets, std::vector<std::string>& out) {
  auto check = [&](const std::string& sprite) {
    if (!sprite.empty() && !assets.sprite(sprite)) out.push_back(o.name() + ": " + sprite);
  };
  for (auto* r : o.getComponents<SpriteRenderer>()) check(r->sprite);
  for (auto* i : o.getComponents<Image>()) check(i->sprite);
  for (auto* c : o.children()) missingSprites(*c, assets, out);
}

TEST(BuiltPackages, EachSceneLoadsFromItsPackageAloneWithEverySpriteItDraws) {
  auto packages = builtPackages();
  ASSERT_FALSE(packages.empty());
  for (auto& zip : packages) {
    TempDir dir{"built-packages"};
    fs::create_directories(dir.path() / "assets/scenes");
    AppOptions o;
    o.dataDir = dir.path() / "data";
    o.assetsDir = dir.path() / "assets";  // no prefabs, no sprites.json
    App app(o);
    ASSERT_EQ(app.init(), "");
    std::string err;
    std::shared_ptr<Package> pkg(Package::openFile(zip, &err).release());
    ASSERT_TRUE(pkg) << zip << ": " << err;
    app.world().keep<LoadedPackages>().add(pkg);
    for (auto& scene : pkg->sceneNames()) {
      ASSERT_EQ(app.world().scenes().loadNow(scene), "") << zip.filename();
      std::vector<std::string> missing;
      for (auto* r : app.world().roots()) missingSprites(*r, app.world().assets(), missing);
      EXPECT_TRUE(missing.empty()) << zip.filename() << ": " << ::testing::PrintToString(missing);
      EXPECT_GT(app.world().roots().size(), 1u) << zip.filename();
    }
  }
}

}  // namespace
}  // namespace mv
