// Scene files: broken files are refused whole with an error naming the file and the object, and
// the old scene stays; references forwards and to components; the timing of direct, asynchronous
// and held loads; unknown scene names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace {

using namespace mv;
using Events = std::vector<std::string>;

// Points at the running test's event list, so probes that the loader creates can reach it without
// being handed anything. The fixture sets it in SetUp and clears it in TearDown; while it is null,
// probes record nothing.
Events* gEvents = nullptr;

// A component with one registered field for each kind of value the tests feed the loader: number,
// text, bool, vector, object and component references, and lists. Its callbacks log themselves
// through `rec`, and `awake` also notes what its references led to at that moment, which is how
// the tests tell that fields were set first.
class SceneProbe : public Component {
  MV_CLASS(SceneProbe)
 public:
  int32_t count = 0;
  float speed = 0;
  std::string label;
  bool on = false;
  Vec3 spot{};
  Ref<GameObject> target;
  Ref<SceneProbe> peer;
  Ref<SpriteRenderer> look;
  std::vector<Ref<GameObject>> items;
  std::vector<bool> marks;
  // Stays -1 if `awake` has not run or `peer` was unset then, so a real count of 0 can be told
  // apart from both.
  int32_t peerCountAtAwake = -1;
  std::string targetAtAwake;

  // Writes entries such as "awake first@0": callback, object name, then the world's frame number.
  // The expected lists in the tests spell out this exact form, so a change here touches them all.
  void rec(const std::string& what) {
    if (gEvents) gEvents->push_back(what + " " + gameObject().name() + "@" + std::to_string(world().frame()));
  }
  void awake() override {
    // Read here rather than in the test, because by the time the test looks, a reference filled in
    // late would seem to have been there from the start.
    peerCountAtAwake = peer ? peer->count : -1;
    targetAtAwake = target ? target->name() : "";
    rec("awake");
  }
  void start() override { rec("start"); }
  void update() override { rec("update"); }
  void onDestroy() override { rec("destroy"); }
};
// These names are the keys a scene file may use. The two `...AtAwake` members are left out on
// purpose of the list, as they are results that the probe writes itself.
MV_REGISTER(SceneProbe, c) {
  c.field("count", &SceneProbe::count)
      .field("speed", &SceneProbe::speed)
      .field("label", &SceneProbe::label)
      .field("on", &SceneProbe::on)
      .field("spot", &SceneProbe::spot)
      .field("target", &SceneProbe::target)
      .field("peer", &SceneProbe::peer)
      .field("look", &SceneProbe::look)
      .field("items", &SceneProbe::items)
      .field("marks", &SceneProbe::marks);
}

// Waits for an asynchronous load from an object that survives it.
class LoadWatcher : public Component {
  MV_CLASS(LoadWatcher)
 public:
  // Has to be set before `watch` is started, since the routine awaits whatever this holds.
  std::shared_ptr<AsyncLoad> load;
  // Remains -1 until the awaited load is over and the routine has resumed.
  int64_t doneFrame = -1;
  // Stores the frame of its resumption, which may be later than the frame in which the load
  // finished: in the progress test the load is done in frame 10 and this notes 11.
  Routine watch() {
    co_await load;
    doneFrame = world().frame();
  }
};
MV_REGISTER(LoadWatcher, c) {}

// The green circle "dot" doubles as a marker: `withChild` and the checked scene below define a
// "dot" of another shape, so a refused or merely checked file that leaked its sprites would change
// this one.
const char* kGood = R"({"sprites": {"dot": {"shape": "circle", "color": "#00ff00"}},
  "objects": [{"name": "keeper", "components": [{"class": "SceneProbe", "count": 1}]}]})";
const char* kNext = R"({"objects": [{"name": "newcomer", "components": [{"class": "SceneProbe"}]}]})";

// Gives each test a fresh world whose scenes come from texts in memory. Tests add or replace
// entries in `scenes->texts` and then load them by key; the world reads them through the shared
// source.
class SceneFiles : public ::testing::Test {
 protected:
  // Declared before `world`, so it is destroyed after it; members go in reverse order of
  // declaration.
  Events events;
  World world;
  std::shared_ptr<MemoryScenes> scenes = std::make_shared<MemoryScenes>();
  void SetUp() override {
    gEvents = &events;
    scenes->texts["good"] = kGood;
    scenes->texts["next"] = kNext;
    world.scenes().addSource(scenes);
  }
  // The list dies with the fixture, so the global must not keep pointing at it when the next test
  // begins.
  void TearDown() override { gEvents = nullptr; }
  void runFrames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  // Events other than updates.
  Events marks() const {
    Events out;
    // `rfind` with position 0 can match only at the very start, so this is a prefix test: "update
    // keeper@2" is dropped, while an event of an object whose name merely contains "update" stays.
    for (auto& e : events)
      if (e.rfind("update", 0) != 0) out.push_back(e);
    return out;
  }
};

// A scene with a root "Root" and a child "Child" whose object or component entry is `child`.
std::string withChild(const std::string& child) {
  // The root carries what the broken cases need to collide with: the id "root" for a duplicate,
  // the renderer "paint" for a reference of the wrong class, and no SceneProbe for an object
  // reference that cannot supply one. `child` is pasted in as raw text, so it must bring its own
  // braces.
  return R"({"sprites": {"dot": {"shape": "star"}}, "objects": [{"name": "Root", "ref": "root",
      "components": [{"class": "SpriteRenderer", "ref": "paint"}],
      "children": [)" +
         child + "]}]}";
}

// `levels` objects, each the only child of the one before.
std::string nestedChildren(int levels) {
  // Openings first, then as many closings, built by loops so that the helper itself needs no deep
  // recursion. Two levels give an "n" whose only child is an "n" with an empty list.
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

// A JSON value of `levels` arrays inside one another.
std::string nestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// One refused file: a label for the trace, the text itself, and pieces of the expected message.
// Pieces rather than whole messages let the wording around them change.
struct BrokenCase {
  const char* what;
  std::string text;
  std::vector<std::string> fragments;  // all in the error
};

// `n` counts pieces, not bytes. The Arabic letters passed in take two bytes each in UTF-8, so 2000
// of them are 4000 bytes, which shows that the text bound is counted in letters.
std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// "[x, y]" pairs of a polygon, comma-separated.
std::string points(int n) {
  // The remainders keep coordinates small however many points are asked for; three points give
  // "[0, 0], [1, 1], [2, 2]". The caller adds the outer brackets.
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", [" : "[") + std::to_string(i % 7) + ", " + std::to_string(i % 5) + "]";
  return out;
}

// Shared by the load test and the check test, so both are held to the same messages. A new case
// has to give a file that is refused, with pieces that appear whichever way it is read.
std::vector<BrokenCase> brokenCases() {
  // Objects are named by their path from the root, hence "Root/Child" for whatever `withChild`
  // nests.
  const std::string at = "broken.json: object \"Root/Child\"";
  // `fields` follows directly after the class entry, so it must start with a comma, as in `,
  // "count": "three"`, or be empty.
  auto probe = [](const std::string& fields) {
    return R"({"name": "Child", "components": [{"class": "SceneProbe")" + fields + "}]}";
  };
  return {
      {"bad JSON", R"({"objects": [{"name": "a",)", {"broken.json", "not valid JSON"}},
      {"number beyond a double", R"({"objects": [{"name": "a", "position": [1e400, 0]}]})",
       {"broken.json", "not valid JSON", "1e400"}},
      {"not an object", "[1, 2]", {"broken.json", "JSON object"}},
      {"no objects list", R"({"objects": 5})", {"broken.json", "\"objects\""}},
      {"object without a name", withChild(R"({"components": []})"), {"broken.json", "Root", "no name"}},
      {"unknown component class", withChild(R"({"name": "Child", "components": [{"class": "Nope"}]})"),
       {at, "unknown component class \"Nope\""}},
      {"component without class", withChild(R"({"name": "Child", "components": [{"count": 1}]})"),
       {at, "\"class\""}},
      {"field of the wrong type", withChild(probe(R"(, "count": "three")")), {at, "SceneProbe", "'count'", "integer"}},
      {"float field given a text", withChild(probe(R"(, "speed": "fast")")), {at, "'speed'", "number"}},
      {"vector of the wrong size", withChild(probe(R"(, "spot": [1])")), {at, "'spot'"}},
      {"integer out of range", withChild(probe(R"(, "count": 18446744073709551615)")), {at, "'count'", "range"}},
      {"reference to nothing", withChild(probe(R"(, "target": "ghost")")), {at, "'target'", "\"ghost\""}},
      {"component reference to nothing", withChild(probe(R"(, "peer": "ghost")")), {at, "'peer'", "\"ghost\""}},
      {"component reference of another class", withChild(probe(R"(, "peer": "paint")")),
       {at, "'peer'", "\"paint\"", "SpriteRenderer", "not a SceneProbe"}},
      {"object reference without that component", withChild(probe(R"(, "peer": "root")")),
       {at, "'peer'", "has no SceneProbe"}},
      {"list given a text", withChild(probe(R"(, "items": "root")")), {at, "'items'", "list"}},
      {"list item to nothing", withChild(probe(R"(, "items": ["root", "ghost"])")), {at, "items[1]", "\"ghost\""}},
      {"unknown field", withChild(probe(R"(, "colour": "red")")), {at, "SceneProbe", "no field 'colour'"}},
      {"unknown key", withChild(R"({"name": "Child", "colour": "red"})"), {at, "unknown key \"colour\""}},
      {"enabled given a text", withChild(probe(R"(, "enabled": "yes")")), {at, "\"enabled\""}},
      {"active given a number", withChild(R"({"name": "Child", "active": 1})"), {at, "\"active\"", "bool"}},
      {"layer not in the layer table", withChild(R"({"name": "Child", "layer": "Floor"})"), {at, "\"layer\"", "\"Floor\""}},
      {"numbered layer past the table", withChild(R"({"name": "Child", "layer": "21"})"), {at, "\"layer\"", "\"21\""}},
      {"layer given a number", withChild(R"({"name": "Child", "layer": 7})"), {at, "\"layer\""}},
      {"position of texts", withChild(R"({"name": "Child", "position": ["a", "b"]})"), {at, "\"position\""}},
      {"children not a list", withChild(R"({"name": "Child", "children": {}})"), {at, "\"children\""}},
      {"ref used twice", withChild(R"({"name": "Child", "ref": "root"})"), {at, "\"root\"", "twice"}},
      {"sprites not an object", R"({"sprites": [], "objects": []})", {"broken.json", "\"sprites\""}},
      {"text past its bound", withChild(probe(R"(, "label": ")" + repeated("م", 2001) + "\"")),
       {at, "SceneProbe", "'label'", "a text of 2001 letters, at most 2000"}},
      {"polygon past its bound",
       R"({"sprites": {"many": {"shape": "polygon", "points": [)" + points(1001) + R"(]}}, "objects": []})",
       {"broken.json: sprite \"many\"", "has 1001 points, at most 1000"}},
      {"glyph text past its bound",
       R"({"sprites": {"line": {"shape": "glyph", "text": ")" + repeated("ب", 10000) + R"("}}, "objects": []})",
       {"broken.json: sprite \"line\"", "text is a text of 10000 letters, at most 2000"}},
      // Far beyond what the parser's or the loader's stack would take.
      {"children nested 10,000 deep", R"({"objects": [)" + nestedChildren(10000) + "]}",
       {"broken.json: object \"n/n/n/", "nested deeper than 256 levels"}},
      {"children nested 10,000 deep, names after them",
       R"({"objects": [)" + [] {
         // With the name after the children, the depth limit is hit before any name has been read,
         // which is why the expected path shows "?" for the levels instead of "late".
         std::string text;
         for (int i = 0; i < 10000; ++i) text += R"({"children": [)";
         for (int i = 0; i < 10000; ++i) text += R"(], "name": "late"})";
         return text;
       }() + "]}",
       {"broken.json: object \"?/?/?/", "nested deeper than 256 levels"}},
      {"sprite nested 200,000 deep", R"({"sprites": {"deep": {"points": )" + nestedArrays(200000) + R"(}}, "objects": []})",
       {"broken.json: \"sprites\" \"deep\": ", "nested deeper than 256 levels"}},
      {"animator nested 200,000 deep", R"({"animators": {"deep": )" + nestedArrays(200000) + R"(}, "objects": []})",
       {"broken.json: \"animators\" \"deep\": ", "nested deeper than 256 levels"}},
      {"clip nested 200,000 deep", R"({"objects": [], "clips": {"deep": {"curves": )" + nestedArrays(200000) + "}}}",
       {"broken.json: \"clips\" \"deep\": ", "nested deeper than 256 levels"}},
      {"field value nested 200,000 deep", withChild(probe(", \"items\": " + nestedArrays(200000))),
       {"broken.json: object \"Root/Child\": ", "nested deeper than 256 levels"}},
  };
}

// The accepting side of the bounds: exactly 1000 points and 2000 letters load, where the broken
// cases use 1001 and 2001 and are refused.
TEST_F(SceneFiles, ContentUpToTheRenderersBoundsLoads) {
  const std::string label = repeated("م", 2000);
  scenes->texts["edge"] = R"({"sprites": {"many": {"shape": "polygon", "points": [)" + points(1000) +
                          R"(]}, "line": {"shape": "glyph", "text": ")" + label + R"("}},
      "objects": [{"name": "Child", "components": [{"class": "SceneProbe", "label": ")" + label + R"("}]}]})";
  ASSERT_EQ(world.scenes().loadNow("edge"), "");
  ASSERT_NE(world.assets().sprite("many"), nullptr);
  EXPECT_EQ((*world.assets().sprite("many"))["points"].size(), 1000u);
  ASSERT_NE(world.assets().sprite("line"), nullptr);
  GameObject* child = world.find("Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getComponent<SceneProbe>()->label, label);
}

TEST_F(SceneFiles, ABrokenFileIsRefusedWithItsFileAndObjectAndTheOldSceneStays) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  runFrames(2);
  GameObject* keeper = world.find("keeper");
  ASSERT_NE(keeper, nullptr);
  // A Ref follows this one object, so it would turn false if the scene were replaced, even by a
  // scene with another object called "keeper".
  Ref<GameObject> rKeeper(keeper);
  // A copy, not a pointer into the table, so that a later change to the table shows up in the
  // comparison.
  const nlohmann::json goodDot = *world.assets().sprite("dot");

  for (const auto& k : brokenCases()) {
    // The three ways in differ in when the file is applied and in how the error comes back, but
    // have to leave the same single log line and the same untouched world.
    for (const char* how : {"at once", "at the end of the frame", "asynchronously"}) {
      SCOPED_TRACE(std::string(k.what) + ", " + how);
      scenes->texts["broken"] = k.text;
      // Log and events are emptied every round, as the checks below expect exactly one line and no
      // event from this round alone.
      world.log().clear();
      events.clear();
      const size_t loads = static_cast<size_t>(world.scenes().loadsCompleted());
      std::string err;
      std::shared_ptr<AsyncLoad> load;
      // Compared as a string because `==` on two `const char*` compares addresses, not letters.
      if (std::string(how) == "at once") {
        err = world.scenes().loadNow("broken");
      } else if (std::string(how) == "at the end of the frame") {
        world.scenes().loadScene("broken");
        runFrames(1);
      } else {
        load = world.scenes().loadSceneAsync("broken");
        // A sound asynchronous load takes over in its seventh frame, so eight frames are enough
        // for a wrongly accepted one to show.
        runFrames(8);
        EXPECT_TRUE(load->isDone);
        EXPECT_TRUE(load->failed);
      }
      // One more frame for every way in, so that a late callback or a second log line would still
      // be caught.
      runFrames(1);
      ASSERT_EQ(world.log().lines().size(), 1u) << "one error line";
      const std::string& line = world.log().lines().front();
      EXPECT_EQ(line.rfind("error: scene \"broken\" not loaded: ", 0), 0u) << line;
      for (const auto& f : k.fragments) {
        EXPECT_NE(line.find(f), std::string::npos) << "missing '" << f << "' in: " << line;
        // Filled only by the direct `loadNow`; the other two ways report through the log, and the
        // last also through `failed`.
        if (!err.empty()) {
          EXPECT_NE(err.find(f), std::string::npos) << err;
        }
      }
      // Nothing changed: the old scene, its name, its sprites; no callback ran on the new objects.
      EXPECT_TRUE(rKeeper);
      EXPECT_EQ(world.roots(), std::vector<GameObject*>{keeper});
      EXPECT_EQ(world.scenes().activeSceneName(), "good");
      EXPECT_EQ(static_cast<size_t>(world.scenes().loadsCompleted()), loads);
      EXPECT_EQ(*world.assets().sprite("dot"), goodDot);
      EXPECT_EQ(marks(), Events{});
      EXPECT_EQ(world.findAny("Root"), nullptr);
    }
  }
  // And a good scene still loads after all that.
  EXPECT_EQ(world.scenes().loadNow("next"), "");
  EXPECT_NE(world.find("newcomer"), nullptr);
  // The keeper goes only now, with the first load that succeeds, so the Ref was really tracking
  // the scene during the rounds above.
  EXPECT_FALSE(rKeeper);
}

// A check runs the whole load and keeps nothing of it: a downloaded package is checked this way
// before it is stored.
TEST_F(SceneFiles, ACheckFindsWhatALoadWouldAndLeavesTheWorldAsItWas) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  runFrames(1);
  const std::vector<GameObject*> roots = world.roots();
  const nlohmann::json goodDot = *world.assets().sprite("dot");
  const int loads = world.scenes().loadsCompleted();
  events.clear();
  for (const auto& k : brokenCases()) {
    std::string err = world.scenes().check(SceneText{k.text, "broken.json", nullptr});
    for (const auto& f : k.fragments) EXPECT_NE(err.find(f), std::string::npos) << k.what << ": " << err;
  }
  // Sound, and made to leave traces if anything were kept: it redefines "dot", adds an animator,
  // has a probe that would wake, and an object marked to survive loads.
  const std::string sound = R"({"sprites": {"dot": {"shape": "heart"}}, "animators": {"a": {"default": "s", "states": {}}},
      "objects": [{"name": "checked", "components": [{"class": "SceneProbe", "target": "other", "count": 3}]},
                  {"name": "other", "survives": true}]})";
  EXPECT_EQ(world.scenes().check(SceneText{sound, "sound.json", nullptr}), "");
  // Two frames, so that objects wrongly kept would have had the chance to wake and start.
  runFrames(2);
  EXPECT_EQ(marks(), Events{}) << "nothing of a checked scene wakes";
  EXPECT_EQ(world.roots(), roots);
  EXPECT_EQ(world.findAny("checked"), nullptr);
  EXPECT_EQ(world.findAny("other"), nullptr);
  EXPECT_EQ(*world.assets().sprite("dot"), goodDot) << "the shared tables stay as they were";
  EXPECT_EQ(world.assets().animation("animators", "a"), nullptr);
  EXPECT_EQ(world.scenes().loadsCompleted(), loads);
  EXPECT_EQ(world.scenes().activeSceneName(), "good");
}

TEST_F(SceneFiles, ReferencesMayPointForwardsAndFieldsAreSetBeforeAnyAwake) {
  // "third" also has the ref "last", and the scene uses both: the first object's list reaches it
  // by name, the second's `target` by ref. A null list item keeps its place as an empty reference.
  scenes->texts["forward"] = R"({"objects": [
    {"name": "first", "components": [{"class": "SceneProbe", "target": "second", "peer": "secondProbe",
                                      "items": ["third", "second", null], "label": "one", "on": true,
                                      "spot": [1, 2], "speed": 0.25}]},
    {"name": "second", "components": [{"class": "SceneProbe", "ref": "secondProbe", "count": 5, "target": "last"}]},
    {"name": "third", "ref": "last", "active": false}
  ]})";
  ASSERT_EQ(world.scenes().loadNow("forward"), "");
  auto* first = world.find("first")->getComponent<SceneProbe>();
  auto* second = world.find("second")->getComponent<SceneProbe>();
  // Fetched with `findAny` because the object is inactive.
  GameObject* third = world.findAny("third");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->target.get(), &second->gameObject());
  EXPECT_EQ(first->peer.get(), second);
  ASSERT_EQ(first->items.size(), 3u);
  EXPECT_EQ(first->items[0].get(), third);
  EXPECT_EQ(first->items[1].get(), &second->gameObject());
  EXPECT_EQ(first->items[2].get(), nullptr);
  EXPECT_EQ(first->label, "one");
  EXPECT_TRUE(first->on);
  // Two numbers are enough for a vector; z is left at 0.
  EXPECT_EQ(first->spot, (Vec3{1, 2, 0}));
  // Exact comparison works here because 0.25 has an exact binary form.
  EXPECT_EQ(first->speed, 0.25f);
  EXPECT_EQ(second->target.get(), third);
  // The first object's awake already saw the second's fields.
  EXPECT_EQ(first->peerCountAtAwake, 5);
  EXPECT_EQ(second->targetAtAwake, "third");
  // Frame 0 because no frame has run yet; `start` therefore has not come either.
  EXPECT_EQ(events, (Events{"awake first@0", "awake second@0"}));
}

// `std::vector<bool>` packs its items and hands out proxies instead of `bool&`, so access to its
// items by reference or pointer, as with other lists, does not work for it.
TEST_F(SceneFiles, AListOfBoolsIsSetReadAndCopiedItemByItem) {
  scenes->texts["marks"] = R"({"objects": [
    {"name": "marked", "components": [{"class": "SceneProbe", "marks": [true, false, true, true]}]}
  ]})";
  ASSERT_EQ(world.scenes().loadNow("marks"), "");
  GameObject* marked = world.find("marked");
  auto* p = marked->getComponent<SceneProbe>();
  EXPECT_EQ(p->marks, (std::vector<bool>{true, false, true, true}));
  const FieldInfo* f = p->classInfo()->field("marks");
  ASSERT_NE(f, nullptr);
  // For a list, `kind` is that of the items; the count comes from `size`, and the last argument of
  // `get` and `set` is the item's index.
  EXPECT_EQ(f->kind, FieldKind::Bool);
  EXPECT_EQ(f->size(*p), 4u);
  EXPECT_FALSE(std::get<bool>(f->get(*p, 1)));
  EXPECT_TRUE(std::get<bool>(f->get(*p, 2)));
  ASSERT_TRUE(f->set(*p, Value{true}, 1));
  EXPECT_TRUE(p->marks[1]);
  GameObject* copy = world.instantiate(*marked);
  ASSERT_NE(copy, nullptr);
  // The second item is true although the file said false: the copy is taken from the live
  // component after the `set` above, not from the scene text.
  EXPECT_EQ(copy->getComponent<SceneProbe>()->marks, (std::vector<bool>{true, true, true, true}));

  scenes->texts["badMark"] = R"({"objects": [
    {"name": "marked", "components": [{"class": "SceneProbe", "marks": [true, 3]}]}
  ]})";
  const std::string err = world.scenes().loadNow("badMark");
  EXPECT_NE(err.find("'marks[1]'"), std::string::npos) << err;
}

TEST_F(SceneFiles, ComponentReferencesResolveByComponentRefOrByObjectIdWithTheFieldsType) {
  // The first user names the object "both" in two fields and gets a different component for each,
  // chosen by the field's type. The second user names the components directly; both must end at
  // the same two.
  scenes->texts["refs"] = R"({"objects": [
    {"name": "user", "components": [{"class": "SceneProbe", "peer": "both", "look": "both"}]},
    {"name": "user2", "components": [{"class": "SceneProbe", "peer": "probeOfBoth", "look": "paint"}]},
    {"name": "both", "components": [{"class": "SpriteRenderer", "ref": "paint"},
                                     {"class": "SceneProbe", "ref": "probeOfBoth", "count": 9}]}
  ]})";
  ASSERT_EQ(world.scenes().loadNow("refs"), "");
  GameObject* both = world.find("both");
  auto* probeOfBoth = both->getComponent<SceneProbe>();
  auto* paint = both->getComponent<SpriteRenderer>();
  for (const char* user : {"user", "user2"}) {
    SCOPED_TRACE(user);
    auto* p = world.find(user)->getComponent<SceneProbe>();
    EXPECT_EQ(p->peer.get(), probeOfBoth);
    EXPECT_EQ(p->look.get(), paint);
    EXPECT_EQ(p->peerCountAtAwake, 9);
  }
}

TEST_F(SceneFiles, AnAsyncLoadReportsProgressFrameByFrameAndTakesOverAtTheEndOfTheNextFrame) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  GameObject* watcherObj = world.createObject("watcher");
  // Without this the watcher would go with the old scene, and its routine would not be there to
  // see the load finish.
  watcherObj->setSurvivesLoads(true);
  auto* watcher = watcherObj->addComponent<LoadWatcher>();
  runFrames(3);
  auto load = world.scenes().loadSceneAsync("next");
  watcher->load = load;
  watcher->startRoutine(watcher->watch());
  EXPECT_FLOAT_EQ(load->progress, 0.0f);
  // Progress grows by 0.15 a frame and reaches 0.9 after six frames; the rest comes with the
  // take-over in the seventh.
  const float expected[] = {0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f};
  for (float p : expected) {
    world.runFrame();
    EXPECT_NEAR(load->progress, p, 1e-5) << "frame " << world.frame();
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(world.scenes().activeSceneName(), "good");
  }
  ASSERT_EQ(world.frame(), 9);
  events.clear();
  world.runFrame();  // frame 10: the old scene's last frame, then the take-over
  EXPECT_TRUE(load->isDone);
  EXPECT_FALSE(load->failed);
  EXPECT_FLOAT_EQ(load->progress, 1.0f);
  EXPECT_EQ(world.scenes().activeSceneName(), "next");
  // The order inside the take-over frame: the old scene still gets its update, then is destroyed,
  // and then the new one wakes. Its `start` waits for the next frame.
  EXPECT_EQ(events, (Events{"update keeper@10", "destroy keeper@10", "awake newcomer@10"}));
  events.clear();
  world.runFrame();
  EXPECT_EQ(events, (Events{"start newcomer@11", "update newcomer@11"}));
  // Scene time is still 0 in the new scene's first full frame.
  EXPECT_EQ(world.sceneTime(), 0.0);
  EXPECT_EQ(watcher->doneFrame, 11);
}

TEST_F(SceneFiles, AHeldTakeOverWaitsAtNinetyPercentUntilAllowed) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  auto load = world.scenes().loadSceneAsync("next");
  load->allowSceneActivation = false;
  // Far more than the six frames that reach 0.9, so the load is waiting on the flag alone.
  runFrames(30);
  EXPECT_FLOAT_EQ(load->progress, 0.9f);
  EXPECT_FALSE(load->isDone);
  EXPECT_NE(world.find("keeper"), nullptr);
  EXPECT_EQ(world.find("newcomer"), nullptr);
  load->allowSceneActivation = true;
  events.clear();
  world.runFrame();
  EXPECT_TRUE(load->isDone);
  // Frame 31 is the first one after the release: a load that is ready takes over at the end of
  // that very frame.
  EXPECT_EQ(marks(), (Events{"destroy keeper@31", "awake newcomer@31"}));

  // Allowed again before it reached 0.9: the usual timing.
  auto again = world.scenes().loadSceneAsync("good");
  again->allowSceneActivation = false;
  // Three held frames and three released ones make the usual six, so the load is not done yet and
  // the seventh completes it. Holding early costs no time.
  runFrames(3);
  again->allowSceneActivation = true;
  runFrames(3);
  EXPECT_FALSE(again->isDone);
  world.runFrame();
  EXPECT_TRUE(again->isDone);
  EXPECT_EQ(world.scenes().activeSceneName(), "good");
}

TEST_F(SceneFiles, ADirectLoadReplacesTheSceneAtTheEndOfTheFrame) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  runFrames(1);
  world.scenes().loadScene("next");
  // The call only notes the request; the keeper lives on until the frame ends.
  EXPECT_NE(world.find("keeper"), nullptr);
  events.clear();
  runFrames(2);
  EXPECT_EQ(events, (Events{"update keeper@2", "destroy keeper@2", "awake newcomer@2", "start newcomer@3",
                            "update newcomer@3"}));
}

TEST_F(SceneFiles, AnUnknownSceneNameIsLoggedAndChangesNothing) {
  ASSERT_EQ(world.scenes().loadNow("good"), "");
  Ref<GameObject> keeper(world.find("keeper"));
  world.log().clear();
  world.scenes().loadScene("nowhere");
  // An unknown name still gives a handle, already usable by a waiter: it ends as done and failed
  // rather than staying pending.
  auto load = world.scenes().loadSceneAsync("nowhere");
  std::string err = world.scenes().loadNow("nowhere");
  runFrames(10);
  // Three equal lines, one from each way of loading.
  EXPECT_EQ(world.log().lines(), (std::vector<std::string>(3, "scene not found: nowhere")));
  EXPECT_EQ(err, "scene not found: nowhere");
  EXPECT_TRUE(load->isDone);
  EXPECT_TRUE(load->failed);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(world.scenes().activeSceneName(), "good");
  EXPECT_EQ(world.roots().size(), 1u);
}

}  // namespace
