// Trigger contacts (enter, stay, exit and their order), pointer events on the topmost collider,
// input latching between frames, and the camera's conversions between world, screen and viewport.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/layers.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/world.h"

namespace {

using namespace mv;
using Events = std::vector<std::string>;

// Shared by the three probes and set only for the length of a test. Being global, it also collects
// events from a World other than the fixture's own, and while it is null the probes record
// nothing.
Events* gEvents = nullptr;

class ContactProbe : public Component {
  MV_CLASS(ContactProbe)
 public:
  bool destroyOtherOnEnter = false;
  // The receiver's name comes first, so "a enter b" means a was told about b. A contact that both
  // sides hear of therefore gives two entries.
  void rec(const std::string& what, Collider2D& other) {
    if (gEvents) gEvents->push_back(gameObject().name() + " " + what + " " + other.gameObject().name());
  }
  // Recording comes before destroying, so the entry is written while the other object is still
  // intact.
  void onTriggerEnter(Collider2D& other) override {
    rec("enter", other);
    if (destroyOtherOnEnter) world().destroy(&other.gameObject());
  }
  void onTriggerStay(Collider2D& other) override { rec("stay", other); }
  void onTriggerExit(Collider2D& other) override { rec("exit", other); }
};
MV_REGISTER(ContactProbe, c) {}

class PointerProbe : public Component {
  MV_CLASS(PointerProbe)
 public:
  void rec(const char* what) {
    if (gEvents) gEvents->push_back(gameObject().name() + " " + what);
  }
  void onPointerDown() override { rec("down"); }
  void onPointerDrag() override { rec("drag"); }
  void onPointerUp() override { rec("up"); }
  void onPointerUpAsButton() override { rec("click"); }
  void onPointerEnter() override { rec("enter"); }
  void onPointerExit() override { rec("exit"); }
};
MV_REGISTER(PointerProbe, c) {}

// Records what the input showed in each frame.
class InputProbe : public Component {
  MV_CLASS(InputProbe)
 public:
  // The frame number leads each entry, so a test can tell which frame saw a flag. A frame with no
  // flag set still records a bare "4:".
  void update() override {
    const Input& in = input();
    std::string s = std::to_string(world().frame()) + ":";
    if (in.pointerDown()) s += " down";
    if (in.pointerHeld()) s += " held";
    if (in.pointerUp()) s += " up";
    if (gEvents) gEvents->push_back(s);
  }
};
MV_REGISTER(InputProbe, c) {}

class PhysicsWorld : public ::testing::Test {
 protected:
  Events events;
  World world;
  void SetUp() override { gEvents = &events; }
  // Runs before the fixture's members are destroyed, so callbacks fired while the world is torn
  // down write nothing and no pointer to a dead list is left behind.
  void TearDown() override { gEvents = nullptr; }

  // The position is local, so it equals the world position only for a piece without a parent or
  // below an untransformed one.
  GameObject* piece(const std::string& name, Vec3 at, bool trigger = true, GameObject* parent = nullptr) {
    GameObject* o = world.createObject(name, parent);
    o->setLocalPosition(at);
    o->addComponent<ContactProbe>();
    o->addComponent<BoxCollider2D>()->isTrigger = trigger;
    return o;
  }
  // Clears before running, so the result holds this frame's events alone and whatever was recorded
  // between frames is dropped. The list is returned as a copy, while `events` keeps the same
  // content until the next clear.
  Events frame() {
    events.clear();
    world.runFrame();
    return events;
  }
};

TEST_F(PhysicsWorld, EnterOnceStayEveryFrameOfContactIncludingTheFirstExitWhenShapesPart) {
  GameObject* a = piece("a", {0, 0, 0});
  GameObject* b = world.createObject("b");
  b->setLocalPosition({5, 0, 0});
  b->addComponent<ContactProbe>();
  b->addComponent<CircleCollider2D>()->radius = 0.5f;
  EXPECT_EQ(frame(), Events{});
  b->setLocalPosition({0.8f, 0, 0});
  // The frame that makes the contact already sends a stay, after both enters. Within each kind, a
  // is told first because it comes earlier in the scene.
  EXPECT_EQ(frame(), (Events{"a enter b", "b enter a", "a stay b", "b stay a"}));
  EXPECT_EQ(frame(), (Events{"a stay b", "b stay a"}));
  a->setLocalPosition({0.2f, 0.1f, 0});  // moving inside the contact is no new enter
  EXPECT_EQ(frame(), (Events{"a stay b", "b stay a"}));
  b->setLocalPosition({3, 0, 0});
  EXPECT_EQ(frame(), (Events{"a exit b", "b exit a"}));
  EXPECT_EQ(frame(), Events{});
  // After an exit the pair is forgotten, so touching again starts with a new enter.
  b->setLocalPosition({0, 0, 0});
  EXPECT_EQ(frame(), (Events{"a enter b", "b enter a", "a stay b", "b stay a"}));
}

// Frames in which nothing moves keep the shapes of the step before; a collider that grows,
// shrinks or changes its outline where it stands must still be seen as it is now.
TEST_F(PhysicsWorld, AColliderThatChangesItsShapeWithoutMovingMeetsWhatItNowReaches) {
  piece("a", {0, 0, 0});
  GameObject* b = world.createObject("b");
  b->setLocalPosition({2, 0, 0});
  b->addComponent<ContactProbe>();
  auto* circle = b->addComponent<CircleCollider2D>();
  circle->radius = 0.5f;
  // The first frame builds the shapes and the second finds nothing moved, so the radius change
  // below meets shapes that were kept, not freshly built.
  EXPECT_EQ(frame(), Events{});
  EXPECT_EQ(frame(), Events{});
  // The circle is centred at x = 2, so its left edge goes from 1.5 to 0.2 and reaches into a.
  circle->radius = 1.8f;
  EXPECT_EQ(frame(), (Events{"a enter b", "b enter a", "a stay b", "b stay a"}));
  // The offset puts the centre at 2 + 3 = 5. With radius 1.8 the left edge is at 3.2, clear of a,
  // although the object itself has not moved.
  circle->offset = {3, 0};
  EXPECT_EQ(frame(), (Events{"a exit b", "b exit a"}));
  // Puts b back to its small circle, out of reach of a and of the new c, so only the pair a and c
  // can report.
  circle->offset = {};
  circle->radius = 0.5f;
  GameObject* c = world.createObject("c");
  c->setLocalPosition({0.5f, 0, 0});
  c->addComponent<ContactProbe>();
  auto* box = c->addComponent<BoxCollider2D>();
  // Only a is a trigger in this pair, which shows that one trigger is enough for both sides to be
  // told.
  box->isTrigger = false;
  box->size = {0.1f, 0.1f};
  EXPECT_EQ(frame(), (Events{"a enter c", "c enter a", "a stay c", "c stay a"})) << "a collider added";
  box->setEnabled(false);
  EXPECT_EQ(frame(), (Events{"a exit c", "c exit a"})) << "a collider taken away";
}

TEST_F(PhysicsWorld, APairExitsWhenAColliderIsDisabledItsObjectDeactivatedOrEitherIsDestroyed) {
  struct Case {
    const char* how;
    void (*act)(World&, GameObject* b);
    // When only the collider goes, b is still active and hears its own exit. When b is deactivated
    // or destroyed, its probe is told nothing and a alone reports.
    Events exit;
    bool comesBack;  // undone by the opposite action
  };
  const Case cases[] = {
      {"collider disabled", [](World&, GameObject* b) { b->getComponent<Collider2D>()->setEnabled(false); },
       {"a exit b", "b exit a"}, true},
      {"object deactivated", [](World&, GameObject* b) { b->setActive(false); }, {"a exit b"}, true},
      {"parent deactivated", [](World&, GameObject* b) { b->parent()->setActive(false); }, {"a exit b"}, true},
      {"object destroyed", [](World& w, GameObject* b) { w.destroy(b); }, {"a exit b"}, false},
      {"collider destroyed", [](World& w, GameObject* b) { w.destroy(b->getComponent<Collider2D>()); },
       {"a exit b", "b exit a"}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.how);
    // A new world for each case keeps a deactivated or destroyed b from leaking into the next one.
    // Its probes still write to the fixture's list.
    World w;
    GameObject* a = w.createObject("a");
    a->addComponent<ContactProbe>();
    // Neither box sets isTrigger, so the contact expected here relies on a new collider being a
    // trigger by default.
    a->addComponent<BoxCollider2D>();
    GameObject* holder = w.createObject("holder");
    GameObject* b = w.createObject("b", holder);
    b->setLocalPosition({0.5f, 0, 0});
    b->addComponent<ContactProbe>();
    b->addComponent<BoxCollider2D>();
    w.runFrame();
    events.clear();
    k.act(w, b);
    w.runFrame();
    EXPECT_EQ(events, k.exit);
    events.clear();
    w.runFrame();
    w.runFrame();
    EXPECT_EQ(events, Events{}) << "no stay or second exit after the exit";
    // After a destroying case b or its collider is gone and must not be touched. Otherwise all
    // three undo calls run; each reverses one of the actions, and the other two set what is
    // already set.
    if (k.comesBack) {
      b->getComponent<Collider2D>()->setEnabled(true);
      b->setActive(true);
      holder->setActive(true);
      events.clear();
      w.runFrame();
      EXPECT_EQ(events, (Events{"a enter b", "b enter a", "a stay b", "b stay a"}));
    }
    (void)a;
  }
}

TEST_F(PhysicsWorld, PairsWithoutATriggerAndCollidersOfTheSameObjectGiveNothing) {
  piece("solid1", {0, 0, 0}, false);
  piece("solid2", {0.5f, 0, 0}, false);
  // The twin carries a box and a circle on one object, overlapping each other. It stands at x = 10
  // so that no other piece can touch it.
  GameObject* twin = piece("twin", {10, 0, 0});
  twin->addComponent<CircleCollider2D>();
  EXPECT_EQ(frame(), Events{});
  EXPECT_EQ(frame(), Events{});
  piece("sensor", {0.2f, 0, 0});
  // The overlapping solids still form no pair with each other; each only pairs with the sensor.
  // Both pairs finish their enters before the first stay is sent.
  EXPECT_EQ(frame(), (Events{"solid1 enter sensor", "sensor enter solid1", "solid2 enter sensor",
                             "sensor enter solid2", "solid1 stay sensor", "sensor stay solid1",
                             "solid2 stay sensor", "sensor stay solid2"}));
}

TEST_F(PhysicsWorld, ExitsThenEntersThenStaysEachInSceneOrderOfThePairs) {
  // Made in the reverse of their scene order, so no order of creation can pass for scene order.
  GameObject* hub = piece("hub", {0, 0, 0});
  GameObject* holder = world.createObject("holder");
  std::vector<GameObject*> made;
  for (const char* n : {"q3", "q2", "q1"}) made.push_back(piece(n, {0.5f, 0, 0}));
  // Walking the list backwards hands q1, q2, q3 to the holder in that order, the opposite of how
  // they were made.
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->setParent(holder);
  // Four overlapping pieces make six pairs, so twelve enters and then twelve stays. Pairs are
  // ordered by their earlier member, then by the later one, and the earlier member is told first.
  EXPECT_EQ(frame(), (Events{"hub enter q1", "q1 enter hub", "hub enter q2", "q2 enter hub", "hub enter q3",
                             "q3 enter hub", "q1 enter q2", "q2 enter q1", "q1 enter q3", "q3 enter q1",
                             "q2 enter q3", "q3 enter q2", "hub stay q1", "q1 stay hub", "hub stay q2",
                             "q2 stay hub", "hub stay q3", "q3 stay hub", "q1 stay q2", "q2 stay q1",
                             "q1 stay q3", "q3 stay q1", "q2 stay q3", "q3 stay q2"}));
  // The hub leaves all three while a newcomer arrives.
  hub->setLocalPosition({-5, 0, 0});
  piece("late", {-5.5f, 0, 0});
  // Three pairs exit, one enters, four stay. The hub's new pair leads the stays although it is the
  // youngest contact, because the hub comes first in the scene.
  EXPECT_EQ(frame(), (Events{"hub exit q1", "q1 exit hub", "hub exit q2", "q2 exit hub", "hub exit q3",
                             "q3 exit hub", "hub enter late", "late enter hub", "hub stay late", "late stay hub",
                             "q1 stay q2", "q2 stay q1", "q1 stay q3", "q3 stay q1", "q2 stay q3",
                             "q3 stay q2"}));
}

TEST_F(PhysicsWorld, DestroyingTheOtherInsideEnterSendsTheRestOfItsContactsAsExits) {
  GameObject* eater = piece("eater", {0, 0, 0});
  eater->getComponent<ContactProbe>()->destroyOtherOnEnter = true;
  GameObject* food = piece("food", {0.5f, 0, 0});
  // The raw pointer cannot tell that its object is gone; the Ref tests false once it is.
  Ref<GameObject> rFood(food);
  // Destroying food inside the first callback cancels the rest of the pair's messages for this
  // frame: food gets no enter and neither side gets a stay.
  EXPECT_EQ(frame(), Events{"eater enter food"});
  EXPECT_FALSE(rFood);
  // The exit arrives a frame after the destruction, and the probe reads the other object's name in
  // it. The destroyed collider and its object must therefore stay readable until the exit is
  // delivered.
  EXPECT_EQ(frame(), Events{"eater exit food"});
  EXPECT_EQ(frame(), Events{});
}

// ---- pointer -----------------------------------------------------------------------------------

class Pointer : public PhysicsWorld {
 protected:
  Camera* cam = nullptr;
  void SetUp() override {
    // The base version must run too, since it connects the event list that the probes write to.
    PhysicsWorld::SetUp();
    GameObject* c = world.createObject("Main Camera");
    c->setTag("MainCamera");
    // Standing at z = -10 puts the plane z = 0 at depth 10, the value used as z in the conversions
    // below.
    c->setLocalPosition({0, 0, -10});
    cam = c->addComponent<Camera>();
  }
  // The 2 by 2 box reaches one unit to each side of the position. There is no ContactProbe, so
  // overlapping targets record pointer events only.
  GameObject* target(const std::string& name, Vec3 at, int order, bool ignore = false) {
    GameObject* o = world.createObject(name);
    o->setLocalPosition(at);
    o->addComponent<SpriteRenderer>()->sortingOrder = order;
    o->addComponent<BoxCollider2D>()->size = {2, 2};
    o->addComponent<PointerProbe>();
    if (ignore) o->setLayer(NameToLayer("Ignore Raycast"));
    return o;
  }
  Vec2 screenOf(Vec3 w) const {
    Vec3 s = cam->worldToScreen(w);
    return {s.x, s.y};
  }
  // The leading space ties the match to the event word after the name. Hover events are left out
  // because they depend on where the pointer rested before, which differs between cases sharing
  // one world.
  Events presses() {
    // Events other than hovering.
    Events out;
    for (auto& e : events)
      if (e.find(" enter") == std::string::npos && e.find(" exit") == std::string::npos) out.push_back(e);
    return out;
  }
};

TEST_F(Pointer, PressDragAndReleaseGoToTheTopmostCollider) {
  struct Case {
    const char* what;
    // A smaller z is nearer here, as the camera looks from z = -10 towards larger values.
    float z[3];
    int order[3];
    int ignored;  // index on "Ignore Raycast", -1 for none
    const char* winner;
  };
  const Case cases[] = {
      {"all alike: the last in scene order", {0, 0, 0}, {0, 0, 0}, -1, "t2"},
      {"nearest the camera", {1, 0, 2}, {0, 0, 0}, -1, "t1"},
      {"same depth: higher sorting order", {0, 0, 0}, {1, 5, 3}, -1, "t1"},
      {"depth before sorting order", {0, 1, 1}, {0, 9, 9}, -1, "t0"},
      {"same depth and order: later wins", {0, 0, 0}, {2, 2, 1}, -1, "t1"},
      {"the would-be winner ignores rays", {0, 0, 0}, {0, 0, 0}, 2, "t1"},
      {"the nearest ignores rays", {-1, 0, 0}, {0, 0, 0}, 0, "t2"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Loops over a copy of the roots, so destroying objects cannot disturb the iteration. The
    // camera is spared because `cam` is used in every case.
    for (auto* o : std::vector<GameObject*>(world.roots()))
      if (o != &cam->gameObject()) world.destroy(o);
    std::vector<GameObject*> t;
    for (int i = 0; i < 3; ++i)
      t.push_back(target("t" + std::to_string(i), {0.1f * i, 0, k.z[i]}, k.order[i], k.ignored == i));
    // The targets are 0.1 apart and two units wide, spanning -1 to 1, -0.9 to 1.1 and -0.8 to 1.2
    // in x. All three cover this point, so only the ranking decides.
    Vec2 at = screenOf({0.5f, 0.5f, 0});
    world.input().setPointer(at, true);
    events.clear();
    world.runFrame();
    // Holding at the same spot for a second frame is enough for a drag; the pointer need not move.
    world.input().setPointer(at, true);
    world.runFrame();
    world.input().setPointer(at, false);
    world.runFrame();
    world.runFrame();
    const std::string w = k.winner;
    EXPECT_EQ(presses(), (Events{w + " down", w + " drag", w + " up", w + " click"}));
  }
}

TEST_F(Pointer, DragFollowsThePressedObjectAndAReleaseElsewhereIsNoClick) {
  target("left", {-3, 0, 0}, 0);
  target("right", {3, 0, 0}, 0);
  world.input().setPointer(screenOf({-3, 0, 0}), true);
  world.runFrame();
  world.input().setPointer(screenOf({0, 0, 0}), true);  // over nothing
  world.runFrame();
  world.input().setPointer(screenOf({3, 0, 0}), true);
  world.runFrame();
  world.input().setPointer(screenOf({3, 0, 0}), false);
  world.runFrame();
  world.runFrame();
  // Hovering follows the pointer while the drag stays with left, and in each frame the hover
  // change is recorded before the drag. Right is entered but gets neither the down nor the up of a
  // press that began elsewhere.
  EXPECT_EQ(events, (Events{"left enter", "left down", "left exit", "left drag", "right enter", "left drag",
                            "left up"}));
}

TEST_F(Pointer, TheLetterboxBarsOfTheMainCameraTouchNothing) {
  // A 4:3 screen with the camera's view letterboxed to 16:9: bars of 135 pixels above and below.
  world.input().setScreenSize({1440, 1080});
  // A 16:9 view 1440 pixels wide is 810 high, which is 0.75 of 1080. The remaining 270 pixels
  // split into two bars of 135, or 0.125 each.
  cam->rect = {0, 0.125f, 1, 0.75f};
  // Reaching from inside the view to 2 units above it, into the upper bar.
  GameObject* tall = target("tall", {0, 5, 0}, 0);
  tall->getComponent<BoxCollider2D>()->size = {2, 4};
  const float barTop = 1080 - 135;
  // Both heights lie over the tall collider. The view shows 10 units in 810 pixels, so 20 pixels
  // into the bar is only about 0.25 units past the edge, and only the bar can stop the press.
  for (float y : {barTop - 20, barTop + 20}) {
    events.clear();
    world.input().setPointer({720, y}, true);
    world.runFrame();
    world.input().setPointer({720, y}, false);
    world.runFrame();
    world.runFrame();
    if (y < barTop)
      EXPECT_EQ(presses(), (Events{"tall down", "tall up", "tall click"})) << "inside the view";
    else
      EXPECT_EQ(presses(), Events{}) << "in the bar";
  }
}

TEST_F(Pointer, APressAndReleaseFedBetweenTwoFramesShowAsDownThenUp) {
  target("button", {0, 0, 0}, 0);
  world.createObject("reader")->addComponent<InputProbe>();
  // Uses up frame 1, so the press and release below are both fed before frame 2.
  world.runFrame();
  events.clear();
  Vec2 at = screenOf({0, 0, 0});
  world.input().setPointer(at, true);
  world.input().setPointer(at, false);
  world.runFrame();
  world.runFrame();
  world.runFrame();
  // The release is held back until frame 3, so neither edge is lost. Pointer callbacks come before
  // update in the same frame, which is why "button down" precedes "2: down held".
  EXPECT_EQ(events, (Events{"button enter", "button down", "2: down held", "button up", "button click", "3: up",
                            "4:"}));
}

TEST_F(Pointer, TheMainCameraIsTheFirstEnabledOneTaggedMainCameraElseTheOneNamedMainCamera) {
  GameObject* other = world.createObject("second");
  other->setTag("MainCamera");
  auto* tagged = other->addComponent<Camera>();
  // This camera loses its tag but keeps the object name "Main Camera", so it can only be found by
  // the fallback once the tagged one is disabled.
  cam->gameObject().setTag("Untagged");
  EXPECT_EQ(world.mainCamera(), tagged);
  tagged->setEnabled(false);
  EXPECT_EQ(world.mainCamera(), cam);
  cam->gameObject().setName("Camera");
  EXPECT_EQ(world.mainCamera(), nullptr);
  // Without a camera the pointer hits nothing, and nothing breaks.
  target("lonely", {0, 0, 0}, 0);
  world.input().setPointer({960, 540}, true);
  world.runFrame();
  EXPECT_EQ(events, Events{});
}

void expectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(Pointer, CameraConversionsRoundTripAndFollowTheViewportRectangle) {
  world.input().setScreenSize({1280, 720});
  cam->gameObject().setLocalPosition({3, -2, -10});
  cam->orthographicSize = 4;
  // orthographicSize is half the view's height in world units; times the aspect it gives half the
  // width, 4 * 16 / 9, about 7.11. In y the view runs from -6 to 2.
  const float hx = 4 * 1280.0f / 720.0f;
  expectNear(cam->worldToViewport({3, -2, 0}), {0.5f, 0.5f, 10});
  expectNear(cam->viewportToWorld({0, 0, 10}), {3 - hx, -6, 0});
  expectNear(cam->viewportToWorld({1, 1, 10}), {3 + hx, 2, 0});
  expectNear(cam->worldToScreen({3, 2, 0}), {640, 720, 10});
  expectNear(cam->screenToWorld({0, 0, 10}), {3 - hx, -6, 0});
  // The last point lies outside the view and at the camera's own depth, so the conversions must
  // neither clamp nor divide by depth. The same numbers serve as screen and viewport points in the
  // last two checks.
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{-7.5f, 3.25f, 4}, Vec3{12, -9, -10}}) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << "," << p.z);
    expectNear(cam->screenToWorld(cam->worldToScreen(p)), p);
    expectNear(cam->viewportToWorld(cam->worldToViewport(p)), p);
    expectNear(cam->viewportToScreen(cam->screenToViewport(p)), p);
    expectNear(cam->screenToViewport(cam->viewportToScreen(p)), p);
  }

  // Letterboxed: the camera draws into the middle three quarters of the width.
  cam->rect = {0.125f, 0, 0.75f, 1};
  EXPECT_FLOAT_EQ(cam->aspect(), 4.0f / 3.0f);
  const float lx = 4 * 4.0f / 3.0f;
  expectNear(cam->screenToViewport({160, 0, 0}), {0, 0, 0});
  expectNear(cam->screenToWorld({160, 0, 10}), {3 - lx, -6, 0});
  expectNear(cam->screenToWorld({640, 360, 10}), {3, -2, 0});
  expectNear(cam->worldToScreen({3 + lx, 2, 0}), {1120, 720, 10});
  // (100 - 160) / 960 is -0.0625: points outside the rectangle give values beyond 0 to 1 instead
  // of being clamped.
  EXPECT_LT(cam->screenToViewport({100, 360, 0}).x, 0);  // in the bar
  for (Vec3 p : {Vec3{1, 1, 0}, Vec3{-4, 0.5f, 2}}) expectNear(cam->screenToWorld(cam->worldToScreen(p)), p);

  // A screen point onto a plane: the world point under it, at the plane's depth, wherever the
  // camera stands.
  expectNear(cam->screenPointToRayOnPlane({640, 360}, 0), {3, -2, 0});
  expectNear(cam->screenPointToRayOnPlane({160, 0}, 4.5f), {3 - lx, -6, 4.5f});
  // The plane at z = -20 lies behind the camera at -10, yet x and y come out as for any other
  // depth.
  expectNear(cam->screenPointToRayOnPlane({1120, 720}, -20), {3 + lx, 2, -20});
  for (Vec3 p : {Vec3{1, 1, 0}, Vec3{-4, 0.5f, 2}, Vec3{5, -5, -3}}) {
    Vec3 s = cam->worldToScreen(p);
    expectNear(cam->screenPointToRayOnPlane({s.x, s.y}, p.z), p);
  }

  // The pointer goes through the same conversion.
  target("corner", {3 + lx - 0.5f, 1.5f, 0}, 0);
  // At 90 pixels per unit this is about pixel (1075, 675), inside the narrowed view. A pointer
  // conversion that ignored the rectangle would land elsewhere in the world.
  world.input().setPointer(screenOf({3 + lx - 0.5f, 1.5f, 0}), true);
  world.runFrame();
  EXPECT_EQ(events, (Events{"corner enter", "corner down"}));
}

}  // namespace
