// Every sound the build renders is heard somewhere: a scene, a prefab or a lesson package plays
// it. A sound nothing plays is build time and package weight for nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/command.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kBuild = MOLVAREN_BINARY_DIR;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> builtSounds() {
  auto r = test::runCommand("python3 '" + (kSource / "tools/make_sounds.py").string() + "' --list '" +
                            (kSource / "assets/sounds/sounds.json").string() + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> names;
  std::istringstream in(r.output);
  for (std::string n; std::getline(in, n);)
    if (!n.empty()) names.push_back(n);
  return names;
}

// The scene files as the game loads them: the built scenes (generated ones included) and
// prefabs, and the scenes of every lesson package.
std::string everySceneText() {
  std::string all;
  auto add = [&](const fs::path& dir, bool deep) {
    if (!fs::exists(dir)) return;
    auto take = [&](const fs::directory_entry& e) {
      if (e.path().extension() == ".json") all += readText(e.path());
    };
    if (deep)
      for (const auto& e : fs::recursive_directory_iterator(dir)) take(e);
    else
      for (const auto& e : fs::directory_iterator(dir)) take(e);
  };
  add(kBuild / "assets/scenes", false);
  add(kBuild / "assets/prefabs", false);
  add(kSource / "assets/packages", true);
  return all;
}

TEST(SoundUse, EveryBuiltSoundIsPlayedBySomeScene) {
  auto names = builtSounds();
  ASSERT_GE(names.size(), 5u);
  std::string scenes = everySceneText();
  ASSERT_NE(scenes.find("\"objects\""), std::string::npos) << "no scene found";
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string path = "audio/sfx/" + name + ".wav";
    EXPECT_TRUE(fs::exists(kBuild / "assets" / path)) << "not built";
    EXPECT_NE(scenes.find("\"" + path + "\""), std::string::npos) << "no scene, prefab or package plays it";
  }
}

}  // namespace
}  // namespace mv
