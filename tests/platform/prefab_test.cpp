// Prefabs: copies placed with overrides, references scoped to their copy, prefabs inside prefabs,
// the errors of broken placements, and packages that carry the prefabs and sprites they use next
// to packages stored before there were prefabs.
#include "platform/prefab.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/assets.h"
#include "platform/component.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"
#include "support/temp_dir.h"
#include "support/zip.h"

namespace {

using namespace mv;
namespace fs = std::filesystem;

// Holds a number, a text, a reference to an object, a reference to a component and a list of
// references, so that after a load the tests can read what the loader merged into the plain fields
// and which objects the ref texts resolved to.
class PrefabProbe : public Component {
  MV_CLASS(PrefabProbe)
 public:
  int32_t count = 0;
  std::string label;
  Ref<GameObject> target;
  Ref<PrefabProbe> peer;
  std::vector<Ref<GameObject>> items;
};
// The names given here are the keys used in the JSON texts below, and error messages quote them
// too ("PrefabProbe: field 'count'"). Renaming one means changing both the scene texts and the
// expected errors.
MV_REGISTER(PrefabProbe, c) {
  c.field("count", &PrefabProbe::count)
      .field("label", &PrefabProbe::label)
      .field("target", &PrefabProbe::target)
      .field("peer", &PrefabProbe::peer)
      .field("items", &PrefabProbe::items);
}

// Scenes from memory; prefabs installed in a temporary assets folder.
class Prefabs : public ::testing::Test {
 protected:
  // The root is set before any prefab is written; the tests add files to the folder afterwards,
  // and those must still be found when a scene is loaded.
  void SetUp() override {
    world.assets().setRoot(assets.path());
    world.scenes().addSource(scenes);
  }
  // The file name without ".json" is the name a placement gives under "prefab".
  void prefab(const std::string& name, const std::string& text) { assets.write("prefabs/" + name + ".json", text); }
  // Returns the loader's error text, empty on success. The scene's name is the same on every call,
  // so a new text replaces the last one, and errors from here begin with "scene.json".
  std::string load(const std::string& sceneText) {
    scenes->texts["scene"] = sceneText;
    return world.scenes().loadNow("scene");
  }
  // The object at a path of names from a root ("a/b/c").
  GameObject* at(const std::string& path) {
    // Null until the first part has been matched against the roots; from then on each part is
    // looked up among the children of the object found so far.
    GameObject* o = nullptr;
    size_t from = 0;
    while (from <= path.size()) {
      size_t to = path.find('/', from);
      // For "a/b/c" the parts are [0,1), [2,3) and then the rest from 4, where no slash is left
      // and `to` is npos.
      std::string part = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
      if (!o) {
        // The loop does not stop at a match, so of several roots with one name the last is taken.
        // Tests that place two copies at the root therefore give them different names.
        for (auto* r : world.roots())
          if (r->name() == part) o = r;
      } else {
        o = o->child(part);
      }
      // Ends the walk either with null, at the first name that is not there, or with the object of
      // the last part. Callers can thus check a whole path with one comparison to null.
      if (!o || to == std::string::npos) return o;
      from = to + 1;
    }
    return o;
  }
  // Keeps the order of the children, which the tests compare. The path must exist, since the
  // result of at() is used without a check.
  std::vector<std::string> childNames(const std::string& path) {
    std::vector<std::string> out;
    for (auto* c : at(path)->children()) out.push_back(c->name());
    return out;
  }

  // Declared before the world, so it is destroyed after it: the assets folder outlives the world
  // that reads from it.
  TempDir assets{"prefab-assets"};
  World world;
  // Shared with the world, which gets the same object in SetUp; load() can therefore change the
  // texts after the source was added.
  std::shared_ptr<MemoryScenes> scenes = std::make_shared<MemoryScenes>();
};

// The root carries a name and position of its own, which a placement without them falls back to,
// and the nested "shine" gives overrides a path of two steps to reach. Sprite and animator tables
// sit beside the object, so a load has to bring them along as well.
const char* kSpeaker = R"({
  "sprites": {"coat": {"shape": "roundbox", "color": "#3a86ff"}},
  "animators": {"lips": {"default": "closed", "states": {"closed": {}}}},
  "object": {"name": "speaker charrecter", "position": [-12, -1],
    "components": [{"class": "PrefabProbe", "count": 1, "label": "base"}],
    "children": [
      {"name": "body", "components": [{"class": "SpriteRenderer", "sprite": "coat", "color": "#ff0000", "sortingOrder": 60}]},
      {"name": "lips", "position": [0, 0.4], "children": [{"name": "shine", "position": [0.05, 0.07]}]}]}})";

// Places one prefab twice in the same scene, first with every sort of override and then bare. The
// bare copy shows both the defaults and that merging the first placement did not write into the
// prefab's own data.
TEST_F(Prefabs, APlacementOverridesNamePositionFieldsAndNestedObjectsAndAddsChildren) {
  prefab("speaker", kSpeaker);
  ASSERT_EQ(load(R"({"objects": [
    {"prefab": "speaker", "name": "speaker hats", "position": [1, 2],
     "components": [{"class": "PrefabProbe", "count": 5}],
     "overrides": {"lips": {"active": false}, "lips/shine": {"name": "glint", "position": [3, 4]},
                   "body": {"components": [{"class": "SpriteRenderer", "color": "#00ff00"}]}},
     "children": [{"name": "speaker hat"}]},
    {"prefab": "speaker"}]})"),
            "");
  GameObject* hats = at("speaker hats");
  ASSERT_NE(hats, nullptr);
  // The placement gives two numbers; z comes out as 0.
  EXPECT_EQ(hats->localPosition(), (Vec3{1, 2, 0}));
  // Exactly one component is expected: a second PrefabProbe would mean the placement's entry had
  // been added beside the prefab's instead of merged into it by class.
  ASSERT_EQ(hats->getComponents<PrefabProbe>().size(), 1u) << "a component of the root's class merges";
  EXPECT_EQ(hats->getComponent<PrefabProbe>()->count, 5);
  EXPECT_EQ(hats->getComponent<PrefabProbe>()->label, "base") << "fields not overridden stay";
  // The prefab's own children come first, in their order, and the placement's are appended.
  EXPECT_EQ(childNames("speaker hats"), (std::vector<std::string>{"body", "lips", "speaker hat"}));
  auto* body = at("speaker hats/body")->getComponent<SpriteRenderer>();
  // Six hex digits give an opaque colour: "#00ff00" becomes 0, 1, 0 with alpha 1. The override
  // names the colour alone, so sprite and sorting order must still be the prefab's.
  EXPECT_EQ(body->color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(body->sprite, "coat");
  EXPECT_EQ(body->sortingOrder, 60);
  EXPECT_FALSE(at("speaker hats/lips")->activeSelf());
  // The override of "lips" sets just "active", so the position from the prefab stays.
  EXPECT_EQ(at("speaker hats/lips")->localPosition(), (Vec3{0, 0.4f, 0}));
  // The override was addressed as "lips/shine", the name in the prefab, and renamed the object; in
  // the loaded scene it is found under the new name.
  ASSERT_NE(at("speaker hats/lips/glint"), nullptr);
  EXPECT_EQ(at("speaker hats/lips/glint")->localPosition(), (Vec3{3, 4, 0}));

  // The second copy is the prefab as written: nothing of the first copy's overrides.
  GameObject* plain = at("speaker charrecter");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->localPosition(), (Vec3{-12, -1, 0}));
  EXPECT_EQ(plain->getComponent<PrefabProbe>()->count, 1);
  EXPECT_TRUE(at("speaker charrecter/lips")->activeSelf());
  EXPECT_NE(at("speaker charrecter/lips/shine"), nullptr);
  EXPECT_EQ(at("speaker charrecter/body")->getComponent<SpriteRenderer>()->color, (Color{1, 0, 0, 1}));
  // The prefab's tables came with it.
  EXPECT_NE(world.assets().sprite("coat"), nullptr);
  EXPECT_NE(world.assets().animation("animators", "lips"), nullptr);
}

// The ref "eye" exists three times here: once in the scene and once in each copy of "piece". Every
// lookup of it must pick the one that belongs to the place where the reference is written.
TEST_F(Prefabs, RefsAreScopedToTheirCopyAndResolveInTheCopyFirstThenInTheScene) {
  // "eye" is held by the piece itself, while "goal" is not and has to be found in the scene around
  // it. "self" is the ref of the root, and as `peer` it must give the probe component on that
  // object.
  prefab("piece", R"({"object": {"name": "piece", "ref": "self",
    "components": [{"class": "PrefabProbe", "target": "eye", "peer": "self", "items": ["eye", "goal"]}],
    "children": [{"name": "eye", "ref": "eye"}]}})");
  ASSERT_EQ(load(R"({"objects": [
    {"name": "goal", "ref": "goal"},
    {"name": "eye", "ref": "eye"},
    {"prefab": "piece", "name": "pa", "ref": "a"},
    {"prefab": "piece", "name": "pb", "ref": "b"},
    {"name": "judge", "components": [{"class": "PrefabProbe", "target": "a/eye", "peer": "b", "items": ["eye"]}]}]})"),
            "");
  for (std::string copy : {"pa", "pb"}) {
    auto* probe = at(copy)->getComponent<PrefabProbe>();
    EXPECT_EQ(probe->target.get(), at(copy + "/eye")) << copy << ": its own eye, not the scene's or the other's";
    EXPECT_EQ(probe->peer.get(), probe) << copy;
    ASSERT_EQ(probe->items.size(), 2u);
    EXPECT_EQ(probe->items[0].get(), at(copy + "/eye"));
    EXPECT_EQ(probe->items[1].get(), at("goal")) << copy << ": a scene object the copy does not hold";
  }
  // The judge stands outside both copies, so a plain "eye" means the scene's object, and "a/eye"
  // is needed to get at the one in the first copy.
  auto* judge = at("judge")->getComponent<PrefabProbe>();
  EXPECT_EQ(judge->target.get(), at("pa/eye")) << "the scene reaches into a copy by <placement ref>/<ref>";
  EXPECT_EQ(judge->peer.get(), at("pb")->getComponent<PrefabProbe>()) << "the placement ref names the copy";
  EXPECT_EQ(judge->items[0].get(), at("eye")) << "a scene ref is not shadowed by refs inside copies";
}

// Two kids each place a face, so there are two levels of copies. The first kid overrides objects
// inside its face, and the second must show none of it.
TEST_F(Prefabs, PrefabsPlaceOtherPrefabsAndOverridesReachIntoThem) {
  prefab("face", R"({"clips": {"blink": {"length": 0.2, "curves": []}},
    "object": {"name": "face", "children": [
      {"name": "eyeL", "ref": "eye", "position": [-0.2, 0.1]}, {"name": "smile", "position": [0, -0.2]}]}})");
  // The target "head/eye" is made of refs: the placement's ref, then the ref inside "face". The
  // object it means is named "eyeL".
  prefab("kid", R"({"object": {"name": "kid",
    "components": [{"class": "PrefabProbe", "target": "head/eye"}],
    "children": [{"prefab": "face", "name": "head", "ref": "head", "position": [0, 1.75],
                  "children": [{"name": "hat"}]}]}})");
  // Override keys are paths of names, not refs: "head/eyeL" here is the same object that the probe
  // in "kid" reaches as "head/eye".
  ASSERT_EQ(load(R"({"objects": [
    {"prefab": "kid", "name": "friend1", "overrides": {"head/eyeL": {"position": [9, 9]}, "head/hat": {"active": false}}},
    {"prefab": "kid", "name": "friend2"}]})"),
            "");
  EXPECT_EQ(childNames("friend1/head"), (std::vector<std::string>{"eyeL", "smile", "hat"}));
  EXPECT_FALSE(at("friend1/head/hat")->activeSelf()) << "an override reaches a child a placement added";
  EXPECT_TRUE(at("friend2/head/hat")->activeSelf());
  // The position comes from the placement inside "kid", as "face" gives its root none.
  EXPECT_EQ(at("friend1/head")->localPosition(), (Vec3{0, 1.75f, 0}));
  EXPECT_EQ(at("friend1/head/eyeL")->localPosition(), (Vec3{9, 9, 0}));
  EXPECT_EQ(at("friend2/head/eyeL")->localPosition(), (Vec3{-0.2f, 0.1f, 0}));
  // Both kids hold the same text "head/eye", yet each must end at the eye of its own face.
  EXPECT_EQ(at("friend1")->getComponent<PrefabProbe>()->target.get(), at("friend1/head/eyeL"));
  EXPECT_EQ(at("friend2")->getComponent<PrefabProbe>()->target.get(), at("friend2/head/eyeL"));
  EXPECT_NE(world.assets().animation("clips", "blink"), nullptr) << "tables of a prefab inside a prefab";
}

// One broken load: the prefab files to install, the scene that places them, and what the error
// must say.
struct BrokenCase {
  // Printed when a check fails, to tell which case it was.
  const char* what;
  // Prefab name to file text; the text may be invalid on purpose.
  std::map<std::string, std::string> prefabs;
  std::string scene;
  std::string start;                   // the error begins with this
  std::vector<std::string> fragments;  // and holds these
};

// A chain of plain objects `levels` deep, named "n".
std::string nested(int levels) {
  // Builds `levels` objects named "n" and one "leaf" below them, so nested(2) is three objects
  // deep. The second loop closes the array and object that each turn of the first one opened.
  std::string s;
  for (int i = 0; i < levels; ++i) s += R"({"name": "n", "children": [)";
  s += R"({"name": "leaf"})";
  for (int i = 0; i < levels; ++i) s += "]}";
  return s;
}

std::vector<BrokenCase> brokenCases() {
  std::map<std::string, std::string> chain;  // p0 places p1 places ... p17
  // With a limit of 16 this writes p0 to p17, and p17 places nothing, so the chain has an end and
  // depth is its only fault. The copies p0 to p15 fit and the seventeenth, p16, is refused. It
  // shows in the path as "p16" rather than "P16", since a placement without a name goes by its
  // prefab's name until it is expanded.
  for (int i = 0; i <= kMaxPrefabDepth + 1; ++i)
    chain["p" + std::to_string(i)] = R"({"object": {"name": "P)" + std::to_string(i) + R"(", "children": [)" +
                                     (i <= kMaxPrefabDepth ? R"({"prefab": "p)" + std::to_string(i + 1) + R"("})" : "") +
                                     "]}}";
  // Left open inside the component: each case appends its last field and then "}]}]}}" to close
  // the component, "inner", the root and the file.
  const std::string probeWith = R"({"object": {"name": "box", "children": [{"name": "inner", "components": [{"class": "PrefabProbe", )";
  // Errors made inside a prefab name the prefabs from the outermost in, then the object's path
  // from the scene's root; errors in a placement's own keys or overrides name no prefab before the
  // object. A file that cannot be read is reported at the object placing it. Both object-depth
  // cases reach 66 objects: nested(65) is 65 plus a leaf, while nested(63) is 64 deep by itself
  // and passes the limit of 64 only below "a" and "b".
  return {
      {"unknown prefab", {}, R"({"objects": [{"prefab": "ghost", "name": "g"}]})",
       "scene.json: object \"g\": unknown prefab \"ghost\"", {}},
      {"unknown prefab inside a prefab", {{"a", R"({"object": {"name": "A", "children": [{"prefab": "ghost", "name": "in"}]}})"}},
       R"({"objects": [{"prefab": "a"}]})", "scene.json: prefab \"a\": object \"A/in\": unknown prefab \"ghost\"", {}},
      {"prefab placing itself", {{"a", R"({"object": {"name": "A", "children": [{"prefab": "a"}]}})"}},
       R"({"objects": [{"prefab": "a"}]})", "scene.json: prefab \"a\": object \"A/a\"", {"prefab cycle: a -> a"}},
      {"cycle through another prefab",
       {{"a", R"({"object": {"name": "A", "children": [{"prefab": "b"}]}})"},
        {"b", R"({"object": {"name": "B", "children": [{"prefab": "a", "name": "again"}]}})"}},
       R"({"objects": [{"name": "top", "children": [{"prefab": "a"}]}]})",
       "scene.json: prefab \"a\": prefab \"b\": object \"top/A/B/again\"", {"prefab cycle: a -> b -> a"}},
      {"prefabs nested too deep", chain, R"({"objects": [{"prefab": "p0"}]})", "scene.json: prefab \"p0\"",
       {"object \"P0/P1/P2/", "/P15/p16\"", "prefabs nested deeper than 16 levels"}},
      {"objects nested too deep", {}, R"({"objects": [)" + nested(kMaxObjectDepth + 1) + "]}",
       "scene.json: object \"n/n/n/", {"objects nested deeper than 64 levels"}},
      {"objects nested too deep inside a prefab", {{"deep", R"({"object": )" + nested(kMaxObjectDepth - 1) + "}"}},
       R"({"objects": [{"name": "a", "children": [{"name": "b", "children": [{"prefab": "deep"}]}]}]})",
       "scene.json: prefab \"deep\": object \"a/b/n/n/", {"objects nested deeper than 64 levels"}},
      {"override of an object the prefab lacks", {{"a", R"({"object": {"name": "A", "children": [{"name": "eye"}]}})"}},
       R"({"objects": [{"prefab": "a", "overrides": {"nose": {"active": false}}}]})",
       "scene.json: object \"A\": overrides: prefab \"a\" has no object \"nose\"", {}},
      {"field error inside a prefab", {{"box", probeWith + R"("count": "three"}]}]}})"}},
       R"({"objects": [{"prefab": "box", "name": "crate"}]})",
       "scene.json: prefab \"box\": object \"crate/inner\": PrefabProbe: field 'count'", {}},
      {"reference from a prefab to nothing", {{"box", probeWith + R"("target": "nowhere"}]}]}})"}},
       R"({"objects": [{"prefab": "box"}]})", "scene.json: prefab \"box\": object \"box/inner\"", {"\"nowhere\""}},
      {"field error in an override is the scene's", {{"box", probeWith + R"("count": 1}]}]}})"}},
       R"({"objects": [{"prefab": "box", "overrides": {"inner": {"components": [{"class": "PrefabProbe", "count": "x"}]}}}]})",
       "scene.json: object \"box/inner\": PrefabProbe: field 'count'", {}},
      {"unknown key in a placement", {{"a", R"({"object": {"name": "A"}})"}}, R"({"objects": [{"prefab": "a", "colour": 1}]})",
       "scene.json: object \"a\": unknown key \"colour\"", {}},
      {"prefab name not a text", {}, R"({"objects": [{"prefab": 3}]})", "scene.json: an object under \"(root)\"",
       {"\"prefab\" must be a text"}},
      {"prefab file not JSON", {{"bad", R"({"object": )"}}, R"({"objects": [{"prefab": "bad", "name": "b"}]})",
       "scene.json: object \"b\": prefab \"bad\": prefabs/bad.json is not valid JSON", {}},
      {"prefab file nested far too deep", {{"deep", R"({"object": )" + nested(10000) + "}"}},
       R"({"objects": [{"prefab": "deep", "name": "d"}]})",
       "scene.json: object \"d\": prefab \"deep\": prefabs/deep.json: object \"n/n/n/", {"nested deeper than 256 levels"}},
      {"prefab file with a number beyond a double", {{"big", R"({"object": {"name": "B", "position": [2e308, 0]}})"}},
       R"({"objects": [{"prefab": "big", "name": "b"}]})",
       "scene.json: object \"b\": prefab \"big\": prefabs/big.json is not valid JSON", {"2e308"}},
      {"prefab file without an object", {{"empty", R"({"objects": []})"}}, R"({"objects": [{"prefab": "empty", "name": "e"}]})",
       "scene.json: object \"e\": prefab \"empty\": prefabs/empty.json", {"has no \"object\""}},
      {"the same ref in two copies placed without refs under one name",
       {{"a", R"({"object": {"name": "A", "children": [{"name": "eye", "ref": "eye"}]}})"}},
       R"({"objects": [{"prefab": "a"}, {"prefab": "a"}]})", "scene.json: prefab \"a\": object \"A/eye\"",
       {"the ref \"A/eye\" is used twice"}},
  };
}

// Runs every case in one world, so it also checks that a refused load leaves the scene before it
// untouched, time after time.
TEST_F(Prefabs, BrokenPlacementsAreRefusedNamingTheFilePrefabAndObjectPath) {
  // Loaded first so that there is an active scene, with an object in it, that a failed load could
  // damage.
  scenes->texts["good"] = R"({"objects": [{"name": "keeper"}]})";
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  for (auto& c : brokenCases()) {
    // A new folder for each case: the cases reuse names such as "a" and "box" with different
    // texts, and a file left from an earlier one could hide the error expected here.
    TempDir folder{"prefab-broken"};
    world.assets().setRoot(folder.path());
    for (auto& [name, text] : c.prefabs) folder.write("prefabs/" + name + ".json", text);
    std::string err = load(c.scene);
    // rfind with position 0 can match only at the very start, so 0 means "begins with"; a match
    // further on gives npos.
    EXPECT_EQ(err.rfind(c.start, 0), 0u) << c.what << "\n  error: " << err << "\n  expected to start: " << c.start;
    for (auto& f : c.fragments) EXPECT_NE(err.find(f), std::string::npos) << c.what << ": \"" << f << "\" in: " << err;
    // The refused scene has not become active, and the next check shows that the old scene's
    // object is still there.
    EXPECT_EQ(world.scenes().activeSceneName(), "good") << c.what;
    EXPECT_NE(world.find("keeper"), nullptr) << c.what;
  }
}

// Packages through a whole App, as a downloaded lesson is opened.
class PrefabPackages : public ::testing::Test {
 protected:
  // Installs "badge" and "hat" before the app starts. Packages in the tests bring a "hat" too,
  // whose root has another name, so the root names of a loaded scene tell which file was used.
  void SetUp() override {
    AppOptions o;
    o.dataDir = tmp.path() / "data";
    o.assetsDir = tmp.path() / "installed";
    fs::create_directories(o.assetsDir / "scenes");
    tmp.write("installed/prefabs/badge.json", R"({"object": {"name": "installed badge"}})");
    tmp.write("installed/prefabs/hat.json", R"({"object": {"name": "installed hat"}})");
    app = std::make_unique<App>(o);
    // A failure here is fatal, so the test body, which needs a working app, does not run.
    ASSERT_EQ(app->init(), "");
  }
  World& world() { return app->world(); }
  // The package has to be added before the load, because its scenes are found through the loaded
  // packages. Returns the load's error, empty on success.
  std::string open(std::shared_ptr<Package> pkg, const std::string& scene) {
    world().keep<LoadedPackages>().add(pkg);
    return world().scenes().loadNow(scene);
  }
  std::vector<std::string> rootNames() {
    std::vector<std::string> out;
    for (auto* r : world().roots()) out.push_back(r->name());
    return out;
  }

  // Declared before the app, so the folder outlives it when the fixture is destroyed.
  TempDir tmp{"prefab-packages"};
  std::unique_ptr<App> app;
};

TEST_F(PrefabPackages, APackageCarriesThePrefabsItsScenesPlaceAndTheSpriteTable) {
  // Shared assets as the build has them; the package folder holds one prefab of its own.
  tmp.write("shared/prefabs/speaker.json", R"({"object": {"name": "speaker charrecter", "children": [
      {"prefab": "face", "name": "head"}]}})");
  // No scene places "face" directly, only "speaker" does: packing has to follow placements inside
  // prefabs to bring it along.
  tmp.write("shared/prefabs/face.json", R"({"object": {"name": "face", "children": [
      {"name": "eyeL", "components": [{"class": "SpriteRenderer", "sprite": "eye"}]}]}})");
  tmp.write("shared/prefabs/unused.json", R"({"object": {"name": "unused"}})");
  tmp.write("shared/sprites.json", R"({"eye": {"shape": "ellipse", "color": "#2b2d42"}})");
  // Three prefabs could be meant by name here, but "hat" exists both in the package and among the
  // installed ones, and the package's must win.
  tmp.write("lesson/prefabs/hat.json", R"({"object": {"name": "package hat"}})");
  tmp.write("lesson/scenes/lesson.json",
            R"({"objects": [{"prefab": "speaker"}, {"prefab": "hat"}]})");
  std::string err;
  // The last argument is the shared assets folder, where packing looks for what the lesson folder
  // itself lacks.
  ASSERT_TRUE(packDirectory(tmp.path() / "lesson", tmp.path() / "lesson.zip", &err, tmp.path() / "shared")) << err;
  // release() hands the opened package over to the shared pointer; if opening failed it is null,
  // which the next check catches.
  std::shared_ptr<Package> pkg(Package::openFile(tmp.path() / "lesson.zip", &err).release());
  ASSERT_TRUE(pkg) << err;
  for (auto* entry : {"prefabs/speaker.json", "prefabs/face.json", "prefabs/hat.json", "sprites.json"})
    EXPECT_TRUE(pkg->hasEntry(entry)) << entry;
  EXPECT_FALSE(pkg->hasEntry("prefabs/unused.json")) << "only the prefabs the scenes place";

  // The shared folder is gone; the package opens from what it carries, its own prefab first.
  fs::remove_all(tmp.path() / "shared");
  ASSERT_EQ(open(pkg, "lesson"), "");
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"speaker charrecter", "package hat"}));
  // Two prefabs deep: "eyeL" comes from "face", placed as "head" inside "speaker".
  GameObject* eye = world().findAny("eyeL");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->parent()->name(), "head");
  ASSERT_NE(world().assets().sprite("eye"), nullptr) << "the package's sprite table is in use";
  EXPECT_EQ((*world().assets().sprite("eye"))["shape"], "ellipse");
}

TEST_F(PrefabPackages, APackageSceneFindsPrefabsInItsPackageFirstThenAmongTheInstalledOnes) {
  // The package holds "hat" but not "badge", so one scene exercises both the package's prefab and
  // the fallback to the installed one.
  auto bytes = makeZip({{"scenes/lesson.json", R"({"objects": [{"prefab": "hat"}, {"prefab": "badge"}]})"},
                        {"prefabs/hat.json", R"({"object": {"name": "package hat"}})"}});
  std::string err;
  std::shared_ptr<Package> pkg(Package::openBytes(bytes, &err).release());
  ASSERT_TRUE(pkg) << err;
  ASSERT_EQ(open(pkg, "lesson"), "");
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"package hat", "installed badge"}));
  // An installed scene never sees a package's prefabs.
  tmp.write("installed/scenes/home.json", R"({"objects": [{"prefab": "hat"}]})");
  // The package is still among the loaded ones at this point, so its "hat" would be within reach
  // if the lookup did not depend on where the scene came from.
  ASSERT_EQ(world().scenes().loadNow("home"), "");
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"installed hat"}));
}

TEST_F(PrefabPackages, PackingRefusesAScenePlacingAPrefabFoundNowhere) {
  // Gives the shared folder something to hold, so that it exists and the missing prefab is the one
  // thing wrong.
  tmp.write("shared/sprites.json", "{}");
  // The placement sits below another object, so a search of the top-level objects alone would miss
  // it.
  tmp.write("lesson/scenes/lesson.json", R"({"objects": [{"name": "x", "children": [{"prefab": "ghost"}]}]})");
  std::string err;
  EXPECT_FALSE(packDirectory(tmp.path() / "lesson", tmp.path() / "lesson.zip", &err, tmp.path() / "shared"));
  EXPECT_NE(err.find("scenes/lesson.json places prefab \"ghost\""), std::string::npos) << err;
  // A refused packing leaves no archive behind, not even a partial one.
  EXPECT_FALSE(fs::exists(tmp.path() / "lesson.zip"));
}

// A package as stored before prefabs: sprites, animators and clips in the scene, no prefabs,
// no sprite table of its own.
TEST_F(PrefabPackages, APackageStoredInTheEarlierFormatStillOpens) {
  // The scene carries its own tables and plain objects, with no placement anywhere, and the
  // archive has that single entry. Loading must manage without a prefabs folder or sprites.json.
  auto bytes = makeZip({{"scenes/game_9.json", R"({
    "sprites": {"g9_eye": {"shape": "ellipse", "color": "#2b2d42"}},
    "animators": {"g9_lips": {"default": "closed", "states": {"closed": {}}}},
    "objects": [{"name": "speaker charrecter", "children": [
      {"name": "eyeL", "components": [{"class": "SpriteRenderer", "sprite": "g9_eye"}]},
      {"name": "lips", "components": [{"class": "Animator", "controller": "g9_lips"}]}]}]})"}});
  std::string err;
  std::shared_ptr<Package> pkg(Package::openBytes(bytes, &err).release());
  ASSERT_TRUE(pkg) << err;
  ASSERT_EQ(open(pkg, "game_9"), "");
  EXPECT_EQ(world().scenes().activeSceneName(), "game_9");
  ASSERT_NE(world().findAny("lips"), nullptr);
  EXPECT_EQ(world().findAny("eyeL")->getComponent<SpriteRenderer>()->sprite, "g9_eye");
  // Nothing else in the test defines these names, so finding them shows that the tables written in
  // the scene were taken in.
  EXPECT_NE(world().assets().sprite("g9_eye"), nullptr);
  EXPECT_NE(world().assets().animation("animators", "g9_lips"), nullptr);
}

}  // namespace
