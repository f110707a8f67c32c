// Lifecycle and objects: when awake, onEnable, onDisable, start and onDestroy run, destroying in
// the middle of a step, handles, finding objects, copies, objects that survive loads, world
// transforms, and the order of the steps of one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/layers.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace {

using namespace mv;
using Events = std::vector<std::string>;

// Where the probes write; each test points it at its own list.
Events* gEvents = nullptr;
// Does nothing without a list. The world of the fixture is destroyed after TearDown has cleared
// the pointer, so callbacks that run that late are dropped.
void record(const std::string& e) {
  if (gEvents) gEvents->push_back(e);
}

// Writes one entry for each callback it gets, such as "enable child", so a test can compare the
// whole sequence with an expected list. A test can also hang its own action on the update.
class LifeProbe : public Component {
  MV_CLASS(LifeProbe)
 public:
  int32_t number = 0;
  float speed = 0;
  std::string label;
  Ref<GameObject> target;
  Ref<LifeProbe> peer;
  std::vector<Ref<GameObject>> list;
  // Holds the value of number when awake ran, which shows whether the fields were filled in before
  // that. It stays at -1 while the component has not woken.
  int32_t numberAtAwake = -1;
  bool withFrame = false;  // add "@frame" to the record
  std::function<void(LifeProbe&)> onUpdate;
  // With callbacks in proper pairs, enables minus disables is 1 while the component is active and
  // enabled, and 0 otherwise.
  int enables = 0, disables = 0;

  void rec(const char* what) {
    std::string e = std::string(what) + " " + gameObject().name();
    // Gives entries such as "update a@2". Between two frames the number is that of the last frame
    // run, and before the first frame it is 0.
    if (withFrame) e += "@" + std::to_string(world().frame());
    record(e);
  }
  void awake() override {
    numberAtAwake = number;
    rec("awake");
  }
  void onEnable() override {
    ++enables;
    rec("enable");
  }
  void onDisable() override {
    ++disables;
    rec("disable");
  }
  void start() override { rec("start"); }
  void update() override {
    rec("update");
    // Runs after the entry is written, so whatever the action causes comes later in the list than
    // the update itself.
    if (onUpdate) onUpdate(*this);
  }
  void lateUpdate() override { rec("late"); }
  void onDestroy() override { rec("destroy"); }
};

// Only these six members are registered by name. The copy test depends on them, since it expects
// number, speed, label and the references to reach the clone.
MV_REGISTER(LifeProbe, c) {
  c.field("number", &LifeProbe::number)
      .field("speed", &LifeProbe::speed)
      .field("label", &LifeProbe::label)
      .field("target", &LifeProbe::target)
      .field("peer", &LifeProbe::peer)
      .field("list", &LifeProbe::list);
}

class Lifecycle : public ::testing::Test {
 protected:
  // Declared before the world, so the list is still there while the world is being destroyed.
  Events events;
  World world;
  void SetUp() override { gEvents = &events; }
  void TearDown() override { gEvents = nullptr; }

  LifeProbe* probeOn(GameObject* o, bool withFrame = false) {
    // The flag must be set before awake runs, so it is set on a fresh object of its own class.
    auto c = std::make_unique<LifeProbe>();
    c->withFrame = withFrame;
    // On an active object attach runs awake and onEnable before it returns, so a probe's settings
    // have to be in place by now. Tests that clear the list after probeOn drop these two entries.
    return static_cast<LifeProbe*>(o->attach(std::move(c), "LifeProbe"));
  }
  void runFrames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
};

TEST_F(Lifecycle, AwakeIsDeferredUntilTheObjectIsFirstActiveInTheHierarchy) {
  GameObject* parent = world.createObject("parent");
  // Switched off before the child gets its probe; otherwise the probe would wake as soon as it is
  // attached.
  parent->setActive(false);
  GameObject* child = world.createObject("child", parent);
  probeOn(child);
  GameObject* lone = world.createObject("lone");
  lone->setActive(false);
  probeOn(lone);
  // A second probe on the same object, so lone can give the same entry twice, once for each of its
  // probes.
  LifeProbe* off = probeOn(lone);
  off->setEnabled(false);
  EXPECT_TRUE(events.empty());

  parent->setActive(true);
  EXPECT_EQ(events, (Events{"awake child", "enable child"}));
  events.clear();
  lone->setActive(true);
  // A disabled component wakes with its object, but is not enabled.
  EXPECT_EQ(events, (Events{"awake lone", "enable lone", "awake lone"}));
  events.clear();
  // The object is active by now, so onEnable comes at once. The two lines after it then turn both
  // probes off and on again, which gives the four entries that follow.
  off->setEnabled(true);
  lone->setActive(false);
  lone->setActive(true);
  EXPECT_EQ(events, (Events{"enable lone", "disable lone", "disable lone", "enable lone", "enable lone"}));

  // Created on an active object: awake and onEnable at once.
  events.clear();
  probeOn(world.createObject("now"));
  EXPECT_EQ(events, (Events{"awake now", "enable now"}));
}

TEST_F(Lifecycle, OnEnableAndOnDisableComeInPairsWithComponentAndAncestorActivation) {
  GameObject* a = world.createObject("a");
  GameObject* b = world.createObject("b", a);
  GameObject* c = world.createObject("c", b);
  LifeProbe* pb = probeOn(b);
  LifeProbe* pc = probeOn(c);
  events.clear();

  struct Step {
    const char* what;
    std::function<void()> act;
    Events expected;
  };
  // Each step starts from the state the one before it left. Turning off the root gives only
  // "disable c", because the component on b was already off; switching that one on under the
  // inactive root gives nothing until the root is active again.
  const std::vector<Step> steps = {
      {"disable b's component", [&] { pb->setEnabled(false); }, {"disable b"}},
      {"disable it again", [&] { pb->setEnabled(false); }, {}},
      {"deactivate the root", [&] { a->setActive(false); }, {"disable c"}},
      {"enable b's component under an inactive root", [&] { pb->setEnabled(true); }, {}},
      {"activate the root", [&] { a->setActive(true); }, {"enable b", "enable c"}},
      {"deactivate c", [&] { c->setActive(false); }, {"disable c"}},
      {"deactivate the root", [&] { a->setActive(false); }, {"disable b"}},
      {"activate the root while c is off", [&] { a->setActive(true); }, {"enable b"}},
      {"activate c", [&] { c->setActive(true); }, {"enable c"}},
      {"move c under the root", [&] { c->setParent(a); }, {}},
      {"deactivate b, no longer c's parent", [&] { b->setActive(false); }, {"disable b"}},
      {"move c under the inactive b", [&] { c->setParent(b); }, {"disable c"}},
      {"activate b", [&] { b->setActive(true); }, {"enable b", "enable c"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    events.clear();
    s.act();
    EXPECT_EQ(events, s.expected);
    // Checked after each step, so a missing or doubled callback is caught at the step that caused
    // it.
    for (LifeProbe* p : {pb, pc}) EXPECT_EQ(p->enables - p->disables, p->isActiveAndEnabled() ? 1 : 0);
  }

  events.clear();
  world.destroy(b);
  // Sorted because this test asks only that each probe gets both callbacks once, not in which
  // order the objects are taken down.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (Events{"destroy b", "destroy c", "disable b", "disable c"}));
}

TEST_F(Lifecycle, OnDestroyRunsOnlyForComponentsThatWokeUp) {
  GameObject* sleeper = world.createObject("sleeper");
  sleeper->setActive(false);
  probeOn(sleeper);
  GameObject* woken = world.createObject("woken");
  LifeProbe* p = probeOn(woken);
  // This probe woke when it was attached and is then disabled. Destroying it therefore gives
  // onDestroy but no second onDisable, while the sleeper gives nothing at all.
  p->setEnabled(false);
  events.clear();
  world.destroy(sleeper);
  world.destroy(woken);
  EXPECT_EQ(events, Events{"destroy woken"});
}

TEST_F(Lifecycle, StartRunsOnceBeforeTheFirstUpdateOfAnEnabledActiveComponent) {
  GameObject* a = world.createObject("a");
  LifeProbe* pa = probeOn(a, true);
  GameObject* late = world.createObject("late");
  LifeProbe* pl = probeOn(late, true);
  // Disabled only after it woke, so start is still to come and has to wait until the component is
  // enabled again.
  pl->setEnabled(false);
  pa->onUpdate = [this](LifeProbe& self) {
    // The object is made in the middle of the update step. Its probe wakes and is enabled within
    // frame 2 but gets neither start nor an update there; both come in frame 3.
    if (self.world().frame() == 2) probeOn(world.createObject("added"), true);
  };
  events.clear();
  runFrames(2);
  EXPECT_EQ(events, (Events{"start a@1", "update a@1", "late a@1", "update a@2", "awake added@2", "enable added@2",
                            "late a@2"}));
  events.clear();
  pl->setEnabled(true);
  // Turning a off and on again must not run its start a second time.
  pa->setEnabled(false);
  pa->setEnabled(true);
  runFrames(1);
  // In frame 3 both pending starts run before the first update, even before that of a, which
  // started long ago.
  EXPECT_EQ(events, (Events{"enable late@2", "disable a@2", "enable a@2", "start late@3", "start added@3",
                            "update a@3", "update late@3", "update added@3", "late a@3", "late late@3",
                            "late added@3"}));
}

// After frames in which nothing changed, a component that waited (disabled, or on an inactive
// object) still starts in the first frame after it is enabled or its object is activated, with
// nothing else made or changed meanwhile.
TEST_F(Lifecycle, AComponentThatWaitedThroughQuietFramesStartsOnceEnabledOrActivated) {
  GameObject* off = world.createObject("off");
  LifeProbe* disabled = probeOn(off, true);
  disabled->setEnabled(false);
  GameObject* parent = world.createObject("parent");
  GameObject* child = world.createObject("child", parent);
  probeOn(child, true);
  // The child woke and was enabled when its probe was attached, but no frame has run yet, so its
  // start is still pending when the parent goes inactive.
  parent->setActive(false);
  runFrames(3);
  events.clear();
  disabled->setEnabled(true);
  runFrames(1);
  EXPECT_EQ(events, (Events{"enable off@3", "start off@4", "update off@4", "late off@4"}));
  // Frames 5 and 6 pass with the child still waiting. Activating the parent enables it at once,
  // still marked @6, and its start follows in frame 7.
  runFrames(2);
  events.clear();
  parent->setActive(true);
  runFrames(1);
  EXPECT_EQ(events, (Events{"enable child@6", "start child@7", "update off@7", "update child@7",
                            "late off@7", "late child@7"}));
}

TEST_F(Lifecycle, DestroyingAnotherObjectInsideAnUpdateTakesEffectAtOnce) {
  GameObject* a = world.createObject("a");
  GameObject* b = world.createObject("b");
  GameObject* c = world.createObject("c");
  LifeProbe* pa = probeOn(a, true);
  probeOn(b, true);
  LifeProbe* pc = probeOn(c, true);
  // Object a updates before b, so b is gone before its turn in frame 2 and gets no update. c must
  // still get its own, although the set of components changed during the step.
  pa->onUpdate = [&](LifeProbe& self) {
    if (self.world().frame() == 2) self.world().destroy(b);
  };
  // c then destroys the object before it in this step, and itself.
  pc->onUpdate = [&](LifeProbe& self) {
    if (self.world().frame() == 3) {
      // a has already updated in frame 3 when c destroys it. Neither of the two may get lateUpdate
      // in that frame.
      self.world().destroy(a);
      self.world().destroy(&self.gameObject());
    }
  };
  runFrames(1);
  events.clear();
  // Covers frames 2 to 4. Both remaining objects go in frame 3, so frame 4 must add no entry.
  runFrames(3);
  EXPECT_EQ(events, (Events{"update a@2", "disable b@2", "destroy b@2", "update c@2", "late a@2", "late c@2",
                            "update a@3", "update c@3", "disable a@3", "destroy a@3", "disable c@3", "destroy c@3"}));
  EXPECT_TRUE(world.roots().empty());
}

TEST_F(Lifecycle, HandlesReadNoneFromTheMomentOfDestroying) {
  GameObject* holder = world.createObject("holder");
  GameObject* child = world.createObject("child", holder);
  LifeProbe* pc = probeOn(child);
  GameObject* other = world.createObject("other");
  LifeProbe* po = probeOn(other);
  LifeProbe* second = probeOn(other);
  Ref<GameObject> rHolder(holder), rChild(child), rOther(other);
  Ref<LifeProbe> rpc(pc), rpo(po);
  // A handle of the base type to the same component, which must be cleared along with the one of
  // its own type.
  Ref<Component> rAsComponent(pc);
  ASSERT_TRUE(rHolder && rChild && rpc && rAsComponent);

  // Only the parent is destroyed by name; the child and its component go with it, and their
  // handles must read none before any frame runs.
  world.destroy(holder);
  EXPECT_FALSE(rHolder);
  EXPECT_FALSE(rChild);
  EXPECT_EQ(rpc.get(), nullptr);
  EXPECT_EQ(rAsComponent.get(), nullptr);

  world.destroy(po);  // one component alone: the object and its other component stay
  EXPECT_EQ(rpo.get(), nullptr);
  EXPECT_TRUE(rOther);
  // With the first probe gone, the search by type finds the second one.
  EXPECT_EQ(other->getComponent<LifeProbe>(), second);
  EXPECT_EQ(other->components().size(), 1u);

  runFrames(2);  // memory released; the handles must still read none
  EXPECT_FALSE(rHolder);
  EXPECT_FALSE(rChild);
  EXPECT_EQ(rpc.get(), nullptr);
  EXPECT_EQ(rpo.get(), nullptr);
  EXPECT_TRUE(rOther);
  EXPECT_EQ(world.findAny("holder"), nullptr);
  EXPECT_EQ(world.findAny("child"), nullptr);
}

TEST_F(Lifecycle, FindByNameSeesActiveObjectsInSceneOrderAndFindByTagToo) {
  GameObject* r1 = world.createObject("r1");
  GameObject* hidden = world.createObject("box");
  hidden->setActive(false);
  GameObject* x2 = world.createObject("x");
  GameObject* x1 = world.createObject("x", r1);  // made later, but first in scene order
  GameObject* shelf = world.createObject("shelf");
  shelf->setActive(false);
  GameObject* shelved = world.createObject("jar", shelf);  // active itself, inactive in the hierarchy
  GameObject* boxToo = world.createObject("box", r1);
  GameObject* p1 = world.createObject("p1");
  p1->setTag("Player");
  p1->setActive(false);
  GameObject* p2 = world.createObject("p2", r1);
  p2->setTag("Player");
  GameObject* p3 = world.createObject("p3");
  p3->setTag("Player");

  // Scene order goes root by root in the order they were made, with the children of each right
  // after it. Inactive objects are included.
  EXPECT_EQ(world.sceneOrder(),
            (std::vector<GameObject*>{r1, x1, boxToo, p2, hidden, x2, shelf, shelved, p1, p3}));
  EXPECT_EQ(world.find("x"), x1);
  EXPECT_EQ(world.find("box"), boxToo);
  // Even with inactive objects allowed, the box under r1 wins, because the hidden box is a later
  // root.
  EXPECT_EQ(world.findAny("box"), boxToo);
  EXPECT_EQ(world.find("jar"), nullptr);
  EXPECT_EQ(world.findAny("jar"), shelved);
  EXPECT_EQ(world.find("nothing"), nullptr);
  // p1 has the tag but is inactive, so the search goes on to p2, which as a child of r1 also comes
  // before p3.
  EXPECT_EQ(world.findWithTag("Player"), p2);
  EXPECT_EQ(world.findAllWithTag("Player"), (std::vector<GameObject*>{p2, p3}));
  EXPECT_EQ(world.activeObjects(), (std::vector<GameObject*>{r1, x1, boxToo, p2, x2, p3}));
  world.destroy(x1);
  // The next object of that name takes over at once, so a search must not answer from results it
  // found before the destroy.
  EXPECT_EQ(world.find("x"), x2);
  shelf->setActive(true);
  EXPECT_EQ(world.find("jar"), shelved);
  // Activating the shelf adds both the shelf and the jar inside it, each at its place in scene
  // order.
  EXPECT_EQ(world.activeObjects(), (std::vector<GameObject*>{r1, boxToo, p2, x2, shelf, shelved, p3}));
}

TEST_F(Lifecycle, InstantiateCopiesFieldsAndRemapsReferencesInsideTheCopiedTreeOnly) {
  GameObject* board = world.createObject("board");
  GameObject* piece = world.createObject("piece");
  piece->setTag("Piece");
  piece->setLayer(NameToLayer("UI"));
  GameObject* shadow = world.createObject("shadow", piece);
  shadow->setLocalPosition({0, -1, 0});
  LifeProbe* pp = probeOn(piece);
  LifeProbe* ps = probeOn(shadow);
  pp->number = 7;
  pp->speed = 1.5f;
  pp->label = "seven";
  pp->target = Ref<GameObject>(shadow);
  pp->peer = Ref<LifeProbe>(ps);
  // Mixes references into the copied tree with one to an object outside it, so each element has to
  // be judged by itself and not the list as a whole.
  pp->list = {Ref<GameObject>(shadow), Ref<GameObject>(board), Ref<GameObject>(piece)};
  ps->number = 3;
  // Points from the child back up to its parent, and the probes refer to each other. References
  // can be redirected only when the whole copied tree is known.
  ps->target = Ref<GameObject>(piece);
  ps->peer = Ref<LifeProbe>(pp);
  ps->setEnabled(false);
  events.clear();

  GameObject* copy = world.instantiate(*piece);
  ASSERT_NE(copy, piece);
  // Only the root of the copy gets the suffix; the child keeps its plain name.
  EXPECT_EQ(copy->name(), "piece(Clone)");
  EXPECT_EQ(copy->tag(), "Piece");
  EXPECT_EQ(copy->layer(), piece->layer());
  ASSERT_EQ(copy->children().size(), 1u);
  GameObject* copyShadow = copy->child(0);
  EXPECT_NE(copyShadow, shadow);
  EXPECT_EQ(copyShadow->name(), "shadow");
  EXPECT_EQ(copyShadow->localPosition(), (Vec3{0, -1, 0}));
  auto* cp = copy->getComponent<LifeProbe>();
  auto* cs = copyShadow->getComponent<LifeProbe>();
  ASSERT_TRUE(cp && cs);
  EXPECT_EQ(cp->number, 7);
  EXPECT_EQ(cp->speed, 1.5f);
  EXPECT_EQ(cp->label, "seven");
  EXPECT_EQ(cp->target.get(), copyShadow);
  EXPECT_EQ(cp->peer.get(), cs);
  ASSERT_EQ(cp->list.size(), 3u);
  EXPECT_EQ(cp->list[0].get(), copyShadow);
  EXPECT_EQ(cp->list[1].get(), board);  // outside the copied tree: the same object
  EXPECT_EQ(cp->list[2].get(), copy);
  EXPECT_EQ(cs->target.get(), copy);
  EXPECT_EQ(cs->peer.get(), cp);
  EXPECT_FALSE(cs->enabled());
  // Awake sees the copied values; the disabled copy wakes but is not enabled.
  EXPECT_EQ(cp->numberAtAwake, 7);
  // The disabled state is copied before the callbacks run, which is why the shadow wakes without
  // being enabled.
  EXPECT_EQ(events, (Events{"awake piece(Clone)", "enable piece(Clone)", "awake shadow"}));
  // The original is untouched.
  EXPECT_EQ(pp->target.get(), shadow);
  EXPECT_EQ(ps->peer.get(), pp);
  // Changing the copy must not reach the original, so the two share no field storage.
  cp->number = 8;
  EXPECT_EQ(pp->number, 7);
}

TEST_F(Lifecycle, InstantiateKeepsAnInactiveOriginalAsleepAndPlacesARootCopyWhereTheOriginalIs) {
  GameObject* holder = world.createObject("holder");
  holder->setLocalPosition({10, 5, 0});
  GameObject* sleeping = world.createObject("sleeping", holder);
  sleeping->setLocalPosition({1, 2, 0});
  sleeping->setActive(false);
  probeOn(sleeping);
  events.clear();
  // No parent is given, so the copy becomes a root and takes the original's world position as its
  // own: (10, 5) of the holder plus (1, 2) gives (11, 7).
  GameObject* copy = world.instantiate(*sleeping);
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(copy->position(), (Vec3{11, 7, 0}));
  copy->setActive(true);
  EXPECT_EQ(events, (Events{"awake sleeping(Clone)", "enable sleeping(Clone)"}));

  // With a parent given the local position is kept instead, so the copy lies at the same place
  // under the holder as the original.
  GameObject* under = world.instantiate(*sleeping, holder);
  EXPECT_EQ(under->parent(), holder);
  EXPECT_EQ(under->localPosition(), (Vec3{1, 2, 0}));
}

TEST_F(Lifecycle, ObjectsThatSurviveLoadsAreKeptWithTheirChildrenAcrossASceneLoad) {
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["one"] = R"({"objects": [{"name": "level", "components": [{"class": "LifeProbe"}]},
                                         {"name": "music", "survives": true,
                                          "children": [{"name": "speaker", "components": [{"class": "LifeProbe"}]}]}]})";
  scenes->texts["two"] = R"({"objects": [{"name": "next", "components": [{"class": "LifeProbe"}]}]})";
  world.scenes().addSource(scenes);
  // An empty string means that the load succeeded; otherwise it carries an error text.
  ASSERT_EQ(world.scenes().loadNow("one"), "");
  GameObject* music = world.find("music");
  ASSERT_NE(music, nullptr);
  // Handles rather than plain pointers, because the load destroys some of these objects and a
  // handle can still be asked afterwards.
  Ref<GameObject> rMusic(music), rLevel(world.find("level"));
  GameObject* loose = world.createObject("made at run time");
  Ref<GameObject> rLoose(loose);
  int seen = 0;
  auto* speaker = world.find("speaker")->getComponent<LifeProbe>();
  speaker->onUpdate = [&seen](LifeProbe&) { ++seen; };
  runFrames(2);
  events.clear();

  // Only asks for the load, which happens within the next frame. The speaker still updates in that
  // frame, and two more follow, so 2 + 1 + 2 gives the 5 counted at the end.
  world.scenes().loadScene("two");
  runFrames(1);
  EXPECT_TRUE(rMusic);
  EXPECT_FALSE(rLevel);
  // An object made at run time belongs to the scene it was made in and goes with it unless it is
  // marked to survive.
  EXPECT_FALSE(rLoose);
  EXPECT_NE(world.find("speaker"), nullptr);
  EXPECT_NE(world.find("next"), nullptr);
  EXPECT_EQ(world.scenes().activeSceneName(), "two");
  EXPECT_EQ(std::count(events.begin(), events.end(), "destroy speaker"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "destroy level"), 1);
  runFrames(2);
  EXPECT_EQ(seen, 5);  // frames 1 to 5: the survivor kept updating
}

// Counts its frames in a routine from its start; what it does when destroyed is up to the test.
class Ticking : public Component {
  MV_CLASS(Ticking)
 public:
  int ticks = 0;
  RoutineHandle routine;
  std::function<void(Ticking&)> whenDestroyed;
  void start() override { routine = startRoutine(count()); }
  // Never ends by itself: it counts once when started and once in each later frame. It stops only
  // when its component is destroyed, which the handle then reports as done.
  Routine count() {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }
  void onDestroy() override {
    // Written before the hook runs, so "destroy r3" stands ahead of the entries for r7, which the
    // hook of r3 destroys.
    record("destroy " + gameObject().name());
    if (whenDestroyed) whenDestroyed(*this);
  }
};
// No fields to register, but the scene texts below name the class, so it must be known by that
// name.
MV_REGISTER(Ticking, c) {}

TEST_F(Lifecycle, UnloadingAManyRootSceneDestroysEachRootInOrderEndsTheirRoutinesAndKeepsSurvivors) {
  // Roots r0..r9 with a ticking child each; "keep" survives loads. From their destroy callbacks,
  // r2 makes r5 survive (it is spared when its turn comes), r3 destroys r7 at once, and r4 makes
  // a new root, which belongs to no old scene and stays.
  std::string objects = R"({"name": "keep", "survives": true, "components": [{"class": "Ticking"}]})";
  for (int i = 0; i < 10; ++i)
    objects += R"(, {"name": "r)" + std::to_string(i) + R"(", "components": [{"class": "Ticking"}],
                   "children": [{"name": "c)" + std::to_string(i) + R"(", "components": [{"class": "Ticking"}]}]})";
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["many"] = R"({"objects": [)" + objects + "]}";
  scenes->texts["next"] = R"({"objects": [{"name": "n0"}, {"name": "n1"}]})";
  world.scenes().addSource(scenes);
  ASSERT_EQ(world.scenes().loadNow("many"), "");
  runFrames(2);
  // Searches again on each call and includes inactive objects. The name must exist, because the
  // result of the search is used without a check.
  auto ticking = [&](const std::string& name) { return world.findAny(name)->getComponent<Ticking>(); };
  std::map<std::string, RoutineHandle> routines;
  for (const char* n : {"keep", "r0", "c0", "r5", "c5", "r7", "c7", "r9", "c9"}) {
    // The handles are taken before the load, since r0, r7 and the others cannot be found by name
    // afterwards.
    routines[n] = ticking(n)->routine;
    ASSERT_FALSE(routines[n].done()) << n;
  }
  ticking("r2")->whenDestroyed = [&](Ticking&) { world.findAny("r5")->setSurvivesLoads(true); };
  ticking("r3")->whenDestroyed = [&](Ticking&) { world.destroy(world.findAny("r7")); };
  ticking("r4")->whenDestroyed = [&](Ticking&) { world.createObject("made while unloading"); };
  events.clear();

  ASSERT_EQ(world.scenes().loadNow("next"), "");
  // Children go before their parent, the roots in scene order, r7 from inside r3's callback.
  Events expected;
  // Builds the expected list: each pair is child then root. r5 is spared and left out, and r7 does
  // not come at its own turn but right after r3, giving c3, r3, c7, r7, c4, r4.
  for (int i = 0; i < 10; ++i) {
    if (i == 5 || i == 7) continue;
    const std::string n = std::to_string(i);
    expected.push_back("destroy c" + n);
    expected.push_back("destroy r" + n);
    if (i == 3) expected.insert(expected.end(), {"destroy c7", "destroy r7"});
  }
  EXPECT_EQ(events, expected);
  std::vector<std::string> roots;
  for (GameObject* r : world.roots()) roots.push_back(r->name());
  // The spared roots come first, then those of the new scene, and the object made while unloading
  // comes last.
  EXPECT_EQ(roots, (std::vector<std::string>{"keep", "r5", "n0", "n1", "made while unloading"}));
  for (const char* n : {"r0", "c0", "r7", "c7", "r9", "c9"}) EXPECT_TRUE(routines[n].done()) << n;
  for (const char* n : {"keep", "r5", "c5"}) EXPECT_FALSE(routines[n].done()) << n;
  // The routines left are those of keep, r5 and c5; the child survives because its root does.
  EXPECT_EQ(world.scheduler().runningRoutines(), 3u);

  // The survivors' routines go on frame by frame; nothing of the unloaded scene runs.
  const int before = ticking("keep")->ticks, childBefore = ticking("c5")->ticks;
  runFrames(3);
  EXPECT_EQ(ticking("keep")->ticks, before + 3);
  EXPECT_EQ(ticking("c5")->ticks, childBefore + 3);
  EXPECT_EQ(world.scheduler().runningRoutines(), 3u);
}

// Frames run by the window backend: real frame times, each capped at 0.1 s.
struct SceneClockCase {
  std::vector<double> frames;  // frame times after the frame in which the scene starts
  double expected;             // the scene time after them
};

TEST_F(Lifecycle, WithRealFrameTimesTheSceneTimeIsTheSumOfTheFramesSinceTheSceneStarted) {
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["one"] = R"({"objects": [{"name": "level"}]})";
  scenes->texts["two"] = R"({"objects": [{"name": "next"}]})";
  // Frames longer than 0.1 s count as 0.1 s, so four of 0.5 s add up to 0.4. In the last row 0.3
  // is cut as well: 0.02 + 0.1 + 0.07 + 0.1 + 0 = 0.29.
  const SceneClockCase cases[] = {
      {std::vector<double>(10, 0.05), 0.5},
      {std::vector<double>(10, 0.1), 1.0},
      {std::vector<double>(4, 0.5), 0.4},
      {{0.02, 0.3, 0.07, 0.1, 0.0}, 0.29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames.size() << " frames, first " << c.frames[0] << " s");
    // A fresh world for each case, so no time or scene carries over from the case before.
    World w;
    w.setFixedStep(false);
    w.scenes().addSource(scenes);
    for (int i = 0; i < 7; ++i) w.runFrame(0.03);  // time before the scene does not count
    ASSERT_EQ(w.scenes().loadNow("one"), "");
    w.runFrame(0.08);  // the scene's components start: its time is 0
    EXPECT_EQ(w.sceneTime(), 0.0);
    const double startedAt = w.time();
    for (double dt : c.frames) w.runFrame(dt);
    EXPECT_NEAR(w.sceneTime(), c.expected, 1e-12);
    EXPECT_NEAR(w.time() - startedAt, c.expected, 1e-12);

    // A load asked for during a frame starts the clock again in the frame after it.
    w.scenes().loadScene("two");
    // The scene is replaced during this frame, and its time of 0 belongs to the following one.
    // Neither 0.05 nor 0.04 may therefore show up in the scene time.
    w.runFrame(0.05);
    w.runFrame(0.04);
    EXPECT_EQ(w.sceneTime(), 0.0);
    for (double dt : c.frames) w.runFrame(dt);
    EXPECT_NEAR(w.sceneTime(), c.expected, 1e-12);
  }
}

TEST_F(Lifecycle, WithFixedStepsTheSceneTimeIsTheFrameCountSinceTheSceneStartedOverSixty) {
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["one"] = R"({"objects": [{"name": "level"}]})";
  world.scenes().addSource(scenes);
  // Puts the start of the scene well after frame 0, so a scene time taken from the total frame
  // count would be wrong by 37 frames or more.
  runFrames(37);
  ASSERT_EQ(world.scenes().loadNow("one"), "");
  world.runFrame(0.5);  // the frame time asked for is ignored with fixed steps
  const int64_t start = world.frame();
  EXPECT_EQ(world.sceneTime(), 0.0);
  // Up to an hour of play: a sum of 1/60 s steps would be off by far more than a rounding.
  int64_t n = 0;
  // The marks are totals, not additions: n carries on from one to the next, so the loop runs
  // 216000 frames in all, which is 3600 s at 60 frames a second.
  for (int64_t mark : {1, 23, 59, 60, 3601, 216000}) {
    while (n < mark) {
      world.runFrame(0.05);
      ++n;
    }
    ASSERT_EQ(world.frame() - start, n);
    // An exact comparison, which holds only if the time is worked out as one division of the frame
    // count, such as 59 / 60, and not by adding up steps.
    EXPECT_EQ(world.sceneTime(), static_cast<double>(n) / 60) << n << " frames";
  }
}

// Holds values and not calls, so each actual value is read when the table is built, before the
// test moves the objects further down.
struct TransformCase {
  const char* what;
  Vec3 actual, expected;
};

TEST_F(Lifecycle, WorldTransformsComposeThroughRotatedAndScaledParents) {
  GameObject* p = world.createObject("p");
  p->setLocalPosition({10, 5, 1});
  p->setLocalRotation(90);
  p->setLocalScale({2, 3, 1});
  GameObject* c = world.createObject("c", p);
  c->setLocalPosition({1, 0, 0});
  c->setLocalRotation(30);
  c->setLocalScale({0.5f, 0.5f, 1});
  GameObject* g = world.createObject("g", c);
  g->setLocalPosition({0, 1, 0});

  // Sine and cosine of the child's 30 degrees. A point is scaled, then turned, then moved, parent
  // by parent. The child's (1, 0) becomes (2, 0) by scale and (0, 2) by the turn of 90, which
  // lands at (10, 7). The grandchild ends near (8.70, 6.5).
  const float s30 = 0.5f, c30 = 0.8660254f;
  const TransformCase cases[] = {
      {"child position", c->position(), {10, 7, 1}},
      {"grandchild position", g->position(), {10 - 3 * (0.5f * c30), 5 + 2 * (1 - 0.5f * s30), 1}},
      {"child lossy scale", c->lossyScale(), {1, 1.5f, 1}},
      {"point of the child's space", c->localToWorld({2, 0, 0}), {10 - 3 * s30, 5 + 2 * (1 + c30), 1}},
      {"and back", c->worldToLocal(c->localToWorld({2, 0, 0})), {2, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_NEAR(k.actual.x, k.expected.x, 1e-4);
    EXPECT_NEAR(k.actual.y, k.expected.y, 1e-4);
    EXPECT_NEAR(k.actual.z, k.expected.z, 1e-4);
  }
  // Angles add up along the parents: 90 + 30 = 120. The grandchild has no turn of its own and
  // shows the same.
  EXPECT_NEAR(c->rotation(), 120, 1e-4);
  EXPECT_NEAR(g->rotation(), 120, 1e-4);

  // Setting a world position under a rotated, scaled parent.
  c->setPosition({12, 5, 1});
  // The way back: (12, 5) lies (2, 0) from the parent. Undoing the turn of 90 gives (0, -2), and
  // dividing by the scale (2, 3) gives (0, -2/3).
  EXPECT_NEAR(c->localPosition().x, 0, 1e-5);
  EXPECT_NEAR(c->localPosition().y, -2.0f / 3.0f, 1e-5);
  EXPECT_NEAR(c->position().x, 12, 1e-4);
  EXPECT_NEAR(c->position().y, 5, 1e-4);
  g->setPosition({-4, 2.5f, 0});
  EXPECT_NEAR(g->position().x, -4, 1e-4);
  EXPECT_NEAR(g->position().y, 2.5f, 1e-4);
  EXPECT_NEAR(g->position().z, 0, 1e-4);

  // Re-parenting that keeps the world position.
  GameObject* d = world.createObject("d");
  d->setLocalPosition({3, 4, 0});
  // The second argument asks to keep the world position, so the local one has to be worked out
  // anew under the turned and scaled parent, and again when the object returns to the top level.
  d->setParent(c, true);
  EXPECT_NEAR(d->position().x, 3, 1e-4);
  EXPECT_NEAR(d->position().y, 4, 1e-4);
  d->setParent(nullptr, true);
  EXPECT_NEAR(d->localPosition().x, 3, 1e-4);
  EXPECT_NEAR(d->localPosition().y, 4, 1e-4);
}

// Destroys something from inside one of its callbacks.
class Saboteur : public Component {
  MV_CLASS(Saboteur)
 public:
  std::string when, action;  // action: "self", "next" (the component after it), "object"
  void act(const char* where) {
    // Recorded before anything is destroyed, so the callback that acts always stands ahead of
    // those it sets off.
    record(std::string("sab ") + where);
    if (when != where) return;
    // Cleared before acting, because destroying can run further callbacks of this same component,
    // and none of them may act again.
    when.clear();  // once
    World& w = world();
    if (action == "self") w.destroy(this);
    if (action == "object") w.destroy(&gameObject());
    if (action == "next") {
      auto& list = gameObject().components();
      for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].get() == this) {
          w.destroy(list[i + 1].get());
          // Destroying can change the list being walked, so the loop must not go on with its old
          // index.
          break;
        }
    }
  }
  void awake() override { act("awake"); }
  void onEnable() override { act("enable"); }
  void onDisable() override { act("disable"); }
  void onDestroy() override { act("destroy"); }
};
MV_REGISTER(Saboteur, c) {}

TEST_F(Lifecycle, DestroyingFromInsideALifecycleCallbackLeavesTheOtherCallbacksWhole) {
  struct Case {
    const char* when;
    const char* action;
    const char* trigger;  // "activate", "deactivate", "disable", "destroy", "destroy component"
    Events expected;
  };
  // Each row gives the moment, the action and what sets it off. With "awake" and "next" the probe
  // goes before it ever woke and leaves no entry. With "disable" and "object" the object is
  // already being destroyed, so asking again must add nothing: each component still gets each
  // callback once.
  const Case cases[] = {
      {"awake", "self", "activate", {"sab awake", "sab destroy", "awake x", "enable x"}},
      {"awake", "next", "activate", {"sab awake", "sab enable"}},
      {"enable", "self", "activate", {"sab awake", "sab enable", "sab disable", "sab destroy", "awake x", "enable x"}},
      {"disable", "self", "deactivate", {"sab disable", "sab destroy", "disable x"}},
      {"disable", "next", "deactivate", {"sab disable", "disable x", "destroy x"}},
      {"disable", "self", "disable", {"sab disable", "sab destroy"}},
      {"disable", "self", "destroy component", {"sab disable", "sab destroy"}},
      {"destroy", "self", "destroy component", {"sab disable", "sab destroy"}},
      {"disable", "object", "destroy", {"sab disable", "disable x", "sab destroy", "destroy x"}},
      {"destroy", "next", "destroy", {"sab disable", "disable x", "sab destroy", "destroy x"}},
      {"destroy", "object", "destroy", {"sab disable", "disable x", "sab destroy", "destroy x"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.action) + " in " + k.when + " on " + k.trigger);
    Events ev;
    gEvents = &ev;
    {
      World w;
      GameObject* o = w.createObject("x");
      // Kept inactive while both components are attached; otherwise the first would wake before
      // there is a next one for it to destroy.
      o->setActive(false);
      auto sab = std::make_unique<Saboteur>();
      sab->when = k.when;
      sab->action = k.action;
      Saboteur* s = static_cast<Saboteur*>(o->attach(std::move(sab), "Saboteur"));
      o->attach(std::make_unique<LifeProbe>(), "LifeProbe");
      std::string trigger = k.trigger;
      // The other triggers need components that are awake and enabled, and the entries from
      // getting there are not part of the case.
      if (trigger != "activate") {
        o->setActive(true);
        ev.clear();
      }
      if (trigger == "activate") o->setActive(true);
      if (trigger == "deactivate") o->setActive(false);
      if (trigger == "disable") s->setEnabled(false);
      if (trigger == "destroy") w.destroy(o);
      if (trigger == "destroy component") w.destroy(s);
      // Two frames after the trigger, so a callback that was left pending would still turn up in
      // the list.
      w.runFrame();
      w.runFrame();
      auto filtered = ev;
      // Drops the entries of those frames that have to do with running, which are not the subject
      // here. The entries of the other component start with "sab " and are not touched by this.
      std::erase_if(filtered, [](const std::string& e) {
        return e.rfind("start", 0) == 0 || e.rfind("update", 0) == 0 || e.rfind("late", 0) == 0;
      });
      EXPECT_EQ(filtered, k.expected);
    }
    // Points back to the fixture's list before ev goes out of scope at the end of this round.
    gEvents = &events;
  }
}

// Adds a child and a component to its own object from onDisable.
class Grower : public Component {
  MV_CLASS(Grower)
 public:
  Ref<GameObject> child;
  Ref<Component> extra;
  // Called while the object is already being destroyed, so both additions arrive after the
  // destruction has begun.
  void onDisable() override {
    child = Ref<GameObject>(world().createObject("sprout", &gameObject()));
    extra = Ref<Component>(gameObject().addComponent<LifeProbe>());
  }
};
MV_REGISTER(Grower, c) {}

TEST_F(Lifecycle, ChildrenAndComponentsAddedWhileAnObjectIsBeingDestroyedGoWithIt) {
  GameObject* o = world.createObject("dying");
  auto* g = o->addComponent<Grower>();
  world.destroy(o);
  // Both handles must read none as soon as destroy() returns. They are read through g before the
  // next frame runs, while the destroyed component still has its memory.
  EXPECT_FALSE(g->child);
  EXPECT_FALSE(g->extra);
  world.runFrame();
  EXPECT_TRUE(world.sceneOrder().empty());
}

// ---- the order of the steps of one frame -------------------------------------------------------

class StepProbe : public Component {
  MV_CLASS(StepProbe)
 public:
  StepProbe() { advances_ = true; }
  std::shared_ptr<AsyncLoad> load;
  void onApplicationFocus(bool focused) override {
    // Prints -1 when the test has set no load. Otherwise the progress is rounded to whole percent,
    // so 0.15 becomes 15.5 and is cut to 15.
    record(std::string("focus ") + (focused ? "on" : "off") + " with load at " +
           std::to_string(static_cast<int>(load ? load->progress * 100 + 0.5f : -1)) + "%");
  }
  void onTriggerEnter(Collider2D& other) override { record("trigger enter " + other.gameObject().name()); }
  void onTriggerStay(Collider2D& other) override { record("trigger stay " + other.gameObject().name()); }
  void onPointerEnter() override { record("pointer enter"); }
  void onPointerDown() override { record("pointer down"); }
  void start() override { record("start " + gameObject().name()); }
  void update() override { record("update " + gameObject().name()); }
  void lateUpdate() override { record("late " + gameObject().name()); }
  void engineAdvance(float dt) override { record("advance " + gameObject().name()); }
  void awake() override { record("awake " + gameObject().name()); }
  void timed() { record("timed call"); }
  // Has one wait of each kind, so its two entries show where in a frame routines go on and where
  // the end-of-frame step comes.
  Routine steps() {
    co_await NextFrame{};
    record("routine");
    co_await EndOfFrame{};
    record("end of frame");
  }
};
// Registers the method under a name, which is how the invoke call in the test below refers to it.
MV_REGISTER(StepProbe, c) { c.op("timed", &StepProbe::timed); }

TEST_F(Lifecycle, OneFrameRunsItsStepsInTheDocumentedOrder) {
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["after"] = R"({"objects": [{"name": "newcomer", "components": [{"class": "StepProbe"}]}]})";
  scenes->texts["later"] = R"({"objects": []})";
  world.scenes().addSource(scenes);

  GameObject* cam = world.createObject("Main Camera");
  cam->setTag("MainCamera");
  cam->setLocalPosition({0, 0, -10});
  cam->addComponent<Camera>();
  GameObject* a = world.createObject("a");
  auto* probe = a->addComponent<StepProbe>();
  a->addComponent<BoxCollider2D>();
  GameObject* b = world.createObject("b");
  b->addComponent<BoxCollider2D>();
  b->setLocalPosition({0.5f, 0, 1});  // overlaps a, behind it for the pointer

  // Started before the frame, so the progress read in the focus callback shows that loading has
  // already moved on when the focus change is delivered.
  probe->load = world.scenes().loadSceneAsync("later");
  world.queueFocus(false);
  // Puts the pointer in the middle of the screen with the button down. The camera looks at the
  // origin, where both boxes lie, and the nearer a is the one to get the pointer callbacks.
  world.input().setPointer(world.input().screenSize() * 0.5f, true);
  world.queueUi([] { record("ui event"); });
  probe->invoke("timed", 0);
  probe->startRoutine(probe->steps());
  // Asked for before the frame but carried out late in it: the newcomer wakes after the
  // end-of-frame step and before the render, and its start has to wait for the next frame.
  world.scenes().loadScene("after");
  world.setRenderHook([] { record("render"); });
  // Attaching the probe has already recorded its awake, which is not part of the frame.
  events.clear();

  world.runFrame();
  EXPECT_EQ(events, (Events{"focus off with load at 15%", "trigger enter b", "trigger stay b", "pointer enter",
                            "pointer down", "ui event", "start a", "update a", "timed call", "routine",
                            "advance a", "late a", "end of frame", "awake newcomer", "render"}));
}

// ---- which components get update and lateUpdate ----------------------------------------------

class BaseMover : public Component {
  MV_CLASS(BaseMover)
 public:
  void update() override { record("update " + gameObject().name()); }
};
MV_REGISTER(BaseMover, c) {}
class DerivedMover : public BaseMover {  // registered, its update comes from the base
  MV_CLASS(DerivedMover)
};
MV_REGISTER(DerivedMover, c) {}
class Quiet : public Component {
  MV_CLASS(Quiet)
};
MV_REGISTER(Quiet, c) {}
class SecretlyLoud : public Quiet {  // not registered: borrows the name "Quiet"
 public:
  void update() override { record("update " + gameObject().name()); }
  // Because the class reports the name "Quiet", a choice of callbacks made by registered name
  // would miss this override and the update above.
  void lateUpdate() override { record("late " + gameObject().name()); }
};
class HiddenUpdate : public Component {
  MV_CLASS(HiddenUpdate)
 private:
  // Private here, yet still reached through the virtual call on the base class, so access must not
  // decide whether it runs.
  void lateUpdate() override { record("late " + gameObject().name()); }
};
MV_REGISTER(HiddenUpdate, c) {}

TEST_F(Lifecycle, EveryOverriddenUpdateRunsWhateverTheClassRegistration) {
  world.createObject("derived")->addComponent<DerivedMover>();
  world.createObject("quiet")->addComponent<Quiet>();
  world.createObject("loud")->addComponent<SecretlyLoud>();
  world.createObject("hidden")->addComponent<HiddenUpdate>();
  world.createObject("by name")->addComponent("DerivedMover");
  ASSERT_EQ(world.findAny("loud")->components().front()->className(), "Quiet");
  world.runFrame();
  // All updates run before the first lateUpdate, each step in the order the objects were made. The
  // plain Quiet object leaves no entry.
  EXPECT_EQ(events, (Events{"update derived", "update loud", "update by name", "late loud", "late hidden"}));
}

// ---- callbacks that throw ----------------------------------------------------------------------

class Thrower : public Component {
  MV_CLASS(Thrower)
 public:
  std::string when;
  void fail(const char* where) {
    // Throws only in the one chosen callback, so the rest of the component's callbacks run through
    // without error.
    if (when == where) throw std::runtime_error(std::string("failed in ") + where);
  }
  void awake() override { fail("awake"); }
  void onEnable() override { fail("onEnable"); }
  void start() override { fail("start"); }
  void update() override { fail("update"); }
  void lateUpdate() override { fail("lateUpdate"); }
  void onDisable() override { fail("onDisable"); }
  void onDestroy() override { fail("onDestroy"); }
};
MV_REGISTER(Thrower, c) {}

TEST_F(Lifecycle, AThrowingCallbackIsLoggedWithClassObjectAndPlaceAndTheFrameGoesOn) {
  for (const char* where : {"awake", "onEnable", "start", "update", "lateUpdate", "onDisable", "onDestroy"}) {
    SCOPED_TRACE(where);
    World w;
    GameObject* o = w.createObject("thrower");
    o->setActive(false);
    auto t = std::make_unique<Thrower>();
    t->when = where;
    // Attached before the probe, so the exception comes while the probe's own callback of that
    // step is still outstanding.
    o->attach(std::move(t), "Thrower");
    probeOn(o, true);
    events.clear();
    o->setActive(true);
    w.runFrame();
    w.destroy(o);
    // For "update" the line reads: error: Thrower on "thrower": update: failed in update.
    EXPECT_TRUE(w.log().contains(std::string("error: Thrower on \"thrower\": ") + where + ": failed in " + where))
        << (w.log().lines().empty() ? "(no log line)" : w.log().lines().front());
    // One frame is run, so even the callbacks that repeat each frame fail only once.
    EXPECT_EQ(w.log().lines().size(), 1u);
    // The probe on the same object gets its full set of seven callbacks, whichever one failed in
    // its neighbour.
    EXPECT_EQ(events, (Events{"awake thrower@0", "enable thrower@0", "start thrower@1", "update thrower@1",
                              "late thrower@1", "disable thrower@1", "destroy thrower@1"}));
  }
}

}  // namespace
