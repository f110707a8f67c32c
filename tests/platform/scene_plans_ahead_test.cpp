// A scene planned ahead on a worker is built from the very plan its load would have made: for
// every scene the build installs and every scene of the packages it makes, the plan a worker
// made and handed to the load reads the same, field by field, as one made by the load alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/installed_files.h"
#include "platform/package.h"
#include "platform/scene_plans.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kAssets = fs::path(MOLVAREN_BINARY_DIR) / "assets";

// Everything a plan holds, written out, so two plans compare as texts and a difference shows
// where it is.
class PlanText {
 public:
  explicit PlanText(const ScenePlan& p) {
    line("label", p.label);
    line("problem", p.problem);
    line("doc", p.doc.dump());
    for (auto& [name, text] : p.prefabTexts) line("read " + name, text ? *text : "(none)");
    for (auto& [name, doc] : p.expanded.prefabs) line("prefab " + name, doc.first.dump() + " | " + doc.second);
    for (auto& [table, name, def] : p.expanded.tables) line("table " + table + " " + name, def.dump());
    for (auto& o : p.expanded.objects) object(o, "");
  }
  const std::string& str() const { return out_; }

 private:
  void line(const std::string& what, const std::string& value) { out_ += what + ": " + value + "\n"; }
  static std::string written(const Written& w) { return w.value->dump() + " @ " + *w.where; }

  void object(const ObjectPlan& o, const std::string& in) {
    const std::string at = in + "/" + o.name;
    line(at, *o.where);
    for (auto& r : o.refs) line(at + " ref", r);
    for (auto& [key, w] : o.keys) line(at + " " + std::string(key), written(w));
    for (auto& c : o.components) {
      const std::string cat = at + " [" + c.cls + "]";
      line(cat, *c.where);
      for (auto& r : c.refs) line(cat + " ref", r);
      if (c.enabled) line(cat + " enabled", written(*c.enabled));
      for (auto& g : c.groups) {
        std::string scopes;
        for (auto& s : *g.scopes) scopes += "<" + s + ">";
        line(cat + " group", *g.where + " in " + scopes);
        for (auto& [name, value] : g.fields) line(cat + " ." + *name, value->dump());
      }
    }
    for (auto& child : o.children) object(child, at);
  }

  std::string out_;
};

struct SceneCase {
  std::string label;
  std::string text;
  std::shared_ptr<const Package> package;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The installed scenes and the scenes of the packages the build makes.
std::vector<SceneCase> builtScenes() {
  std::vector<SceneCase> out;
  for (auto& e : fs::directory_iterator(kAssets / "scenes"))
    if (e.path().extension() == ".json") out.push_back({e.path().string(), readFile(e.path()), nullptr});
  for (auto& e : fs::directory_iterator(kAssets / "packages")) {
    if (e.path().extension() != ".zip") continue;
    std::string err;
    std::shared_ptr<const Package> pkg(Package::openFile(e.path(), &err).release());
    EXPECT_TRUE(pkg) << e.path() << ": " << err;
    if (!pkg) continue;
    for (auto& name : pkg->sceneNames())
      out.push_back({pkg->name + ":" + name, pkg->readSceneText(name).value_or(""), pkg});
  }
  return out;
}

TEST(ScenePlansAhead, EveryBuiltSceneGetsThePlanItsLoadWouldMake) {
  const auto scenes = builtScenes();
  size_t packageScenes = 0;
  for (auto& s : scenes) packageScenes += s.package != nullptr;
  ASSERT_GE(scenes.size() - packageScenes, 10u) << "the installed scenes are not where the build puts them";
  ASSERT_GE(packageScenes, 1u) << "the build's packages are not where the build puts them";

  // All of them planned ahead into one store that keeps them all.
  ScenePlans ahead(scenes.size());
  for (auto& s : scenes) ahead.planAhead(s.label, s.text, detachedPrefabReader(kAssets, s.package));
  ahead.settle();
  EXPECT_EQ(ahead.plannedAhead(), scenes.size());

  for (auto& s : scenes) {
    SCOPED_TRACE(s.label);
    const PrefabReader read = detachedPrefabReader(kAssets, s.package);
    ScenePlans alone;
    std::string err;
    auto expected = alone.plan(s.label, s.text, read, &err);
    ASSERT_TRUE(expected) << err;
    EXPECT_EQ(expected->problem, "") << "a built scene plans without a problem";

    const auto reusesBefore = ahead.reuses();
    auto got = ahead.plan(s.label, s.text, read, &err);
    ASSERT_TRUE(got) << err;
    EXPECT_EQ(ahead.reuses(), reusesBefore + 1) << "the load takes the plan the worker made";
    EXPECT_EQ(PlanText(*got).str(), PlanText(*expected).str());
  }
}

// A text that does not parse is left to the load, which words the error as it always did; a load
// that comes while the worker is still at it gets the worker's plan, whether it waited or not.
TEST(ScenePlansAhead, ALoadWhileTheWorkerPlansGetsItsPlanAndBadTextsKeepTheirErrors) {
  const PrefabReader none = [](const std::string&) { return std::optional<std::string>(); };
  ScenePlans plans;
  const std::string deep = R"({"objects": [{"name": "a", "children": [)" + std::string(300, '[') + "]}]}";
  plans.planAhead("deep.json", deep, none);
  plans.planAhead("cut.json", R"({"objects": [)", none);
  const std::string sound = R"({"objects": [{"name": "only"}]})";
  plans.planAhead("sound.json", sound, none);

  std::string err;
  EXPECT_EQ(plans.plan("deep.json", deep, none, &err), nullptr);
  EXPECT_EQ(err, "deep.json: object \"a\": JSON nested deeper than 256 levels");
  EXPECT_EQ(plans.plan("cut.json", R"({"objects": [)", none, &err), nullptr);
  EXPECT_EQ(err.rfind("cut.json: not valid JSON: ", 0), 0u) << err;

  auto got = plans.plan("sound.json", sound, none, &err);
  ASSERT_TRUE(got) << err;
  ASSERT_EQ(got->expanded.objects.size(), 1u);
  EXPECT_EQ(got->expanded.objects[0].name, "only");
  plans.settle();
  EXPECT_EQ(plans.plannedAhead(), 1u) << "only the sound text was planned by a worker";
  EXPECT_EQ(plans.reuses(), 1u) << "the load waited for the worker rather than planning again";
}

}  // namespace
}  // namespace mv
