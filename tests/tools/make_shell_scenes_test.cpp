// The shell's scenes are written by the build (tools/make_shell_scenes.py); this check keeps the
// menu in step with the lessons that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kBuilt = MOLVAREN_BINARY_DIR;

json readJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

void collect(const json& objects, std::vector<const json*>& out) {
  for (const auto& o : objects) {
    out.push_back(&o);
    if (o.contains("children")) collect(o["children"], out);
  }
}

TEST(ShellScenes, EveryLessonThatExistsHasAButtonInTheMenu) {
  // Lessons on the device and lessons in packages.
  std::set<std::string> lessons;
  for (auto& e : fs::directory_iterator(kSource / "assets/scenes"))
    if (e.path().stem().string().rfind("game_", 0) == 0) lessons.insert(e.path().stem().string());
  std::set<std::string> packaged;
  if (fs::is_directory(kSource / "assets/packages"))
    for (auto& e : fs::recursive_directory_iterator(kSource / "assets/packages"))
      if (e.path().extension() == ".json" && e.path().stem().string().rfind("game_", 0) == 0)
        packaged.insert(e.path().stem().string());
  ASSERT_TRUE(lessons.count("game_1"));

  json menu = readJson(kBuilt / "assets/scenes/menu-btn.json");
  std::vector<const json*> all;
  collect(menu["objects"], all);
  std::vector<std::string> sceneNames;
  for (auto* o : all)
    for (const auto& c : (*o)["components"])
      if (c["class"] == "playGameScript") sceneNames = c["sceneNames"].get<std::vector<std::string>>();
  std::set<std::string> direct, byPackage;
  for (auto* o : all)
    for (const auto& c : (*o)["components"]) {
      if (c["class"] != "Button") continue;
      for (const auto& a : c["onClick"]) {
        if (a["op"] == "GoToGame") direct.insert(a["arg"].get<std::string>());
        if (a["op"] == "playGamePressed") {
          int i = a["arg"].get<int>();
          ASSERT_LT(static_cast<size_t>(i), sceneNames.size()) << "package index " << i;
          byPackage.insert(sceneNames[static_cast<size_t>(i)]);
        }
      }
    }
  for (auto& l : lessons) EXPECT_TRUE(direct.count(l)) << l << " is installed but no button opens it";
  for (auto& l : packaged) EXPECT_TRUE(byPackage.count(l)) << l << " is a package but no button asks for it";
  for (auto& l : direct) EXPECT_TRUE(lessons.count(l)) << "a button opens " << l << ", which is not installed";
  for (auto& l : byPackage) EXPECT_TRUE(packaged.count(l)) << "a button asks for package " << l << ", which is not built";
}

}  // namespace
