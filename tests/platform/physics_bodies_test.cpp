// Rigid bodies: falling under the world's gravity in fixed steps, the stopped state, kinematic
// bodies following their transforms, solid colliders and trigger sensors, landing on a trigger
// ground at the same step whatever the frame rate, and bodies in scene files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace {

using namespace mv;

constexpr float kG = 9.81f;
constexpr double kDt = 1.0 / 60;

// Where a body let go at rest from y0 stands after n fixed steps: Box2D integrates velocity
// first, then position (semi-implicit Euler).
float fallenTo(float y0, int n, float g = kG) { return y0 - g * static_cast<float>(kDt * kDt) * n * (n + 1) / 2; }

// Stops its body while it stays in a trigger of an object named "zamin", as a falling piece does,
// and notes the fixed step and place of the landing.
class GroundStop : public Component {
  MV_CLASS(GroundStop)
 public:
  int64_t landedAt = -1;
  int64_t enteredAt = -1;
  Vec3 landedPos{};
  void onTriggerEnter(Collider2D& other) override {
    if (other.gameObject().name() == "zamin" && enteredAt < 0) enteredAt = world().physics().stepCount();
  }
  void onTriggerStay(Collider2D& other) override {
    auto* rb = getComponent<Rigidbody2D>();
    if (other.gameObject().name() != "zamin" || rb->bodyType != RigidbodyType2D::Dynamic) return;
    rb->stop();
    landedAt = world().physics().stepCount();
    landedPos = gameObject().position();
  }
};
MV_REGISTER(GroundStop, c) {}

class Bodies : public ::testing::Test {
 protected:
  World world;
  GameObject* body(const std::string& name, Vec2 at, RigidbodyType2D type = RigidbodyType2D::Dynamic,
                   bool trigger = true) {
    GameObject* o = world.createObject(name);
    o->setPosition({at.x, at.y, 0});
    auto* box = o->addComponent<BoxCollider2D>();
    box->isTrigger = trigger;
    o->addComponent<Rigidbody2D>()->setBodyType(type);
    return o;
  }
  GameObject* ground(const std::string& name, float top, bool trigger) {
    GameObject* o = world.createObject(name);
    o->setPosition({0, top - 0.5f, 0});
    auto* box = o->addComponent<BoxCollider2D>();
    box->size = {20, 1};
    box->isTrigger = trigger;
    return o;
  }
  void frames(int n, double dt = kDt) {
    for (int i = 0; i < n; ++i) world.runFrame(dt);
  }
};

TEST_F(Bodies, FallUnderTheWorldsGravityScaledPerBody) {
  struct Case {
    const char* what;
    RigidbodyType2D type;
    float gravityScale;
    bool settings;  // the scene sets gravity (0, -2)
    float expectedY;
  };
  const Case cases[] = {
      {"dynamic, default gravity", RigidbodyType2D::Dynamic, 1, false, fallenTo(10, 30)},
      {"half the gravity", RigidbodyType2D::Dynamic, 0.5f, false, fallenTo(10, 30, kG / 2)},
      {"no gravity", RigidbodyType2D::Dynamic, 0, false, 10},
      {"the scene's gravity", RigidbodyType2D::Dynamic, 1, true, fallenTo(10, 30, 2)},
      {"kinematic", RigidbodyType2D::Kinematic, 1, false, 10},
      {"static", RigidbodyType2D::Static, 1, false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.clearAll();
    if (c.settings) world.createObject("physics")->addComponent<Physics2DSettings>()->gravity = {0, -2};
    GameObject* o = body("piece", {3, 10}, c.type);
    o->getComponent<Rigidbody2D>()->gravityScale = c.gravityScale;
    frames(30);
    EXPECT_NEAR(o->position().y, c.expectedY, 1e-3);
    EXPECT_FLOAT_EQ(o->position().x, 3);
    const float vy = c.type == RigidbodyType2D::Dynamic ? -(c.settings ? 2 : kG) * c.gravityScale * 0.5f : 0;
    EXPECT_NEAR(o->getComponent<Rigidbody2D>()->velocity.y, vy, 1e-3);
  }
}

TEST_F(Bodies, TheWorldsGravityIsItsOwnOnceTheSceneSettingsAreGone) {
  GameObject* settings = world.createObject("physics");
  settings->addComponent<Physics2DSettings>()->gravity = {1, 0};
  EXPECT_EQ(world.physics().gravity(world), (Vec2{1, 0}));
  world.destroy(settings);
  EXPECT_EQ(world.physics().gravity(world), Physics::kDefaultGravity);
  world.physics().setGravity({0, -3});
  EXPECT_EQ(world.physics().gravity(world), (Vec2{0, -3}));
}

TEST_F(Bodies, AStoppedBodyStandsStillWhereItWasAndFallsAgainWhenLetGo) {
  GameObject* o = body("piece", {0, 10});
  auto* rb = o->getComponent<Rigidbody2D>();
  frames(20);
  ASSERT_LT(rb->velocity.y, -1);
  const Vec3 at = o->position();
  rb->stop();
  EXPECT_EQ(rb->bodyType, RigidbodyType2D::Kinematic);
  EXPECT_EQ(rb->velocity, (Vec2{}));
  frames(30);
  EXPECT_EQ(o->position().x, at.x);
  EXPECT_EQ(o->position().y, at.y);
  EXPECT_EQ(rb->velocity, (Vec2{}));

  rb->letGo();
  frames(10);
  EXPECT_NEAR(o->position().y, fallenTo(at.y, 10), 1e-3);
}

TEST_F(Bodies, AKinematicBodyKeepsTheVelocityItHasSoOnlyStaticFirstStopsIt) {
  GameObject* o = body("piece", {0, 10});
  auto* rb = o->getComponent<Rigidbody2D>();
  frames(20);
  const float vy = rb->velocity.y;
  rb->bodyType = RigidbodyType2D::Kinematic;  // no stop: it drifts on at the speed it had
  frames(6);
  EXPECT_NEAR(rb->velocity.y, vy, 1e-4);
  EXPECT_LT(o->position().y, fallenTo(10, 20) + vy * 0.09f);
}

TEST_F(Bodies, KinematicBodiesFollowTheirTransformAndDynamicOnesAreTeleported) {
  GameObject* held = body("held", {0, 5}, RigidbodyType2D::Kinematic);
  GameObject* falling = body("falling", {4, 10});
  frames(10);
  // A finger drags the held piece; the falling one is put back up by code.
  for (int i = 1; i <= 5; ++i) {
    held->setPosition({static_cast<float>(i), 5, 0});
    frames(1);
    EXPECT_EQ(held->position().x, static_cast<float>(i));
    EXPECT_EQ(held->position().y, 5);
  }
  const float v = falling->getComponent<Rigidbody2D>()->velocity.y;
  falling->setPosition({4, 20, 0});
  frames(1);
  EXPECT_NEAR(falling->position().y, 20 + (v - kG * static_cast<float>(kDt)) * static_cast<float>(kDt), 1e-4);

  held->getComponent<Rigidbody2D>()->letGo();
  frames(10);
  EXPECT_NEAR(held->position().x, 5, 1e-5);
  EXPECT_NEAR(held->position().y, fallenTo(5, 10), 1e-3);
}

// Bodies left alone fall asleep in Box2D (half a second at rest); whatever code changes next
// must still reach them at the next step.
TEST_F(Bodies, BodiesLongAtRestMoveAtTheFirstStepAfterCodeChangesThem) {
  struct Case {
    const char* what;
    RigidbodyType2D type;
    bool onGround;
    void (*change)(GameObject& piece, GameObject& ground);
    Vec2 movedBy;  // after 30 steps
  };
  const Case cases[] = {
      {"a kinematic piece given a velocity", RigidbodyType2D::Kinematic, false,
       [](GameObject& p, GameObject&) { p.getComponent<Rigidbody2D>()->velocity = {2, 0}; }, {1, 0}},
      {"a kinematic piece let go", RigidbodyType2D::Kinematic, false,
       [](GameObject& p, GameObject&) { p.getComponent<Rigidbody2D>()->letGo(); },
       {0, fallenTo(0, 30)}},
      {"a resting piece thrown up", RigidbodyType2D::Dynamic, true,
       [](GameObject& p, GameObject&) { p.getComponent<Rigidbody2D>()->velocity = {0, 6}; },
       {0, 6 * 0.5f + fallenTo(0, 30)}},
      {"a resting piece whose ground goes", RigidbodyType2D::Dynamic, true,
       [](GameObject&, GameObject& g) { g.setActive(false); }, {0, fallenTo(0, 30)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.clearAll();
    GameObject* g = ground("ground", 0, false);
    GameObject* piece = body("piece", {0, c.onGround ? 0.5f : 3}, c.type, false);
    frames(180);
    const Vec3 rest = piece->position();
    frames(60);
    ASSERT_EQ(piece->position().y, rest.y) << "at rest";
    c.change(*piece, *g);
    frames(30);
    EXPECT_NEAR(piece->position().x - rest.x, c.movedBy.x, 2e-3);
    EXPECT_NEAR(piece->position().y - rest.y, c.movedBy.y, 2e-2);
  }
}

TEST_F(Bodies, SolidCollidersHoldBodiesAndTriggersLetThemThrough) {
  struct Case {
    const char* what;
    bool pieceTrigger, groundTrigger;
    bool rests;
  };
  const Case cases[] = {
      {"solid piece on solid ground", false, false, true},
      {"solid piece into trigger ground", false, true, false},
      {"trigger piece onto solid ground", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.clearAll();
    ground("ground", 0, c.groundTrigger);
    GameObject* o = body("piece", {0, 3}, RigidbodyType2D::Dynamic, c.pieceTrigger);
    frames(180);
    if (c.rests) {
      // Box2D keeps polygons a skin apart (0.01 each).
      EXPECT_NEAR(o->position().y, 0.5f, 0.03);
      EXPECT_NEAR(o->getComponent<Rigidbody2D>()->velocity.y, 0, 1e-2);
    } else {
      EXPECT_LT(o->position().y, -10);
    }
  }
}

TEST_F(Bodies, ABodyLandsOnATriggerGroundAtTheSameStepAndPlaceAtAnyFrameRate) {
  struct Run {
    int64_t landedAt, enteredAt;
    Vec3 at;
  };
  auto drop = [&](double dt, bool fixed) {
    world.clearAll();
    world.setFixedStep(fixed);
    ground("zamin", 0, true);
    GameObject* o = body("piece", {0, 4});
    auto* stop = o->addComponent<GroundStop>();
    const int64_t first = world.physics().stepCount();
    for (int i = 0; i < 2000 && stop->landedAt < 0; ++i) world.runFrame(dt);
    frames(12, dt);  // it stays where it landed
    EXPECT_EQ(o->position().y, stop->landedPos.y);
    return Run{stop->landedAt - first, stop->enteredAt - first, stop->landedPos};
  };
  const Run fixed = drop(kDt, true);
  // 4 units down to the ground's top (the box's bottom starts 3.5 above it): at step n the
  // bottom is fallenTo(3.5, n); the first step past 0 lands.
  int n = 1;
  while (fallenTo(3.5f, n) > 0) ++n;
  EXPECT_EQ(fixed.landedAt, n);
  EXPECT_EQ(fixed.enteredAt, n);  // the enter and the stay of the landing come in the same step
  EXPECT_NEAR(fixed.at.y, fallenTo(4, n), 1e-3);
  for (double dt : {0.1, 1.0 / 120, 1.0 / 30, 1.0 / 60, 0.037}) {
    SCOPED_TRACE(dt);
    const Run r = drop(dt, false);
    EXPECT_EQ(r.landedAt, fixed.landedAt);
    EXPECT_EQ(r.enteredAt, fixed.enteredAt);
    EXPECT_EQ(r.at.x, fixed.at.x);
    EXPECT_EQ(r.at.y, fixed.at.y);
  }
}

TEST_F(Bodies, FramesRunAsManyFixedStepsAsTheirTimeHasRoomFor) {
  struct Case {
    double dt;
    int frames;
    int64_t steps;
  };
  const Case cases[] = {{0.1, 3, 18}, {1.0 / 120, 10, 5}, {1.0 / 60, 7, 7}, {1.0 / 30, 4, 8}, {0.025, 4, 6}, {0, 5, 0}};
  world.setFixedStep(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    world.clearAll();
    frames(c.frames, c.dt);
    EXPECT_EQ(world.physics().stepCount(), c.steps);
  }
  // Headless frames are one step each, however long the run.
  world.clearAll();
  world.setFixedStep(true);
  frames(100000);
  EXPECT_EQ(world.physics().stepCount(), 100000);
}

TEST_F(Bodies, BodiesOfInactiveOrDestroyedObjectsTakeNoPart) {
  GameObject* a = body("a", {0, 10});
  GameObject* b = body("b", {2, 10});
  frames(5);
  const float y = a->position().y;
  a->setActive(false);
  world.destroy(b);
  frames(10);
  EXPECT_EQ(a->position().y, y);
  a->setActive(true);
  frames(1);
  EXPECT_LT(a->position().y, y);
}

TEST_F(Bodies, ABodyOutOfTheSimulationStaysWhereItIsAndHoldsNothingUp) {
  GameObject* shelf = body("shelf", {0, 0}, RigidbodyType2D::Dynamic, false);
  shelf->getComponent<BoxCollider2D>()->size = {4, 1};
  shelf->getComponent<Rigidbody2D>()->simulated = false;
  GameObject* piece = body("piece", {0, 3}, RigidbodyType2D::Dynamic, false);
  frames(90);
  EXPECT_EQ(shelf->position().y, 0);
  EXPECT_LT(piece->position().y, -5);  // through the shelf, not resting on it

  // Back in the simulation, the shelf falls onto the stopped piece and rests on it.
  piece->setPosition({0, -20, 0});
  piece->getComponent<Rigidbody2D>()->stop();
  shelf->getComponent<Rigidbody2D>()->simulated = true;
  frames(120);
  EXPECT_NEAR(shelf->position().y, -19, 0.05);
}

TEST_F(Bodies, ChildCollidersAreFixturesOfTheBodyAbove) {
  // A solid child rides on its parent's body instead of standing as ground under it.
  ground("ground", 0, false);
  GameObject* o = body("piece", {0, 3}, RigidbodyType2D::Dynamic, true);
  GameObject* foot = world.createObject("foot", o);
  foot->setLocalPosition({0, -1, 0});
  foot->addComponent<BoxCollider2D>()->isTrigger = false;
  frames(180);
  EXPECT_NEAR(o->position().y, 1.5f, 0.03);
  EXPECT_NEAR(foot->position().y, 0.5f, 0.03);
}

// Steps in which no object, component or parent changes take over what the last step found. A
// body out of the simulation while its child collider was added, and back after steps in a
// still world, carries that collider (switched on meanwhile) and rests on it on the ground.
TEST_F(Bodies, ABodyRejoiningAStillWorldWearsTheChildColliderAddedMeanwhile) {
  ground("ground", 0, false);
  GameObject* o = body("piece", {0, 3}, RigidbodyType2D::Dynamic, true);
  auto* rb = o->getComponent<Rigidbody2D>();
  frames(1);
  rb->simulated = false;
  frames(5);
  const float y = o->position().y;
  GameObject* foot = world.createObject("foot", o);
  foot->setLocalPosition({0, -1, 0});
  auto* footBox = foot->addComponent<BoxCollider2D>();
  footBox->isTrigger = false;
  footBox->setEnabled(false);
  frames(30);
  footBox->setEnabled(true);
  frames(30);
  EXPECT_EQ(o->position().y, y) << "out of the simulation";

  rb->simulated = true;
  frames(180);
  EXPECT_NEAR(o->position().y, 1.5f, 0.03);
  EXPECT_NEAR(foot->position().y, 0.5f, 0.03);
}

TEST(BodyScenes, BodyFieldsComeFromSceneFiles) {
  World world;
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["drop"] = R"({"objects": [
    {"name": "physics", "components": [{"class": "Physics2DSettings", "gravity": [0, -4]}]},
    {"name": "held", "position": [0, 5], "components": [{"class": "BoxCollider2D"},
      {"class": "Rigidbody2D", "bodyType": "Kinematic", "gravityScale": 2, "mass": 3}]}]})";
  scenes->texts["bad"] = R"({"objects": [{"name": "x", "components": [{"class": "Rigidbody2D", "bodyType": "Falling"}]}]})";
  world.scenes().addSource(scenes);
  world.scenes().loadScene("drop");
  world.runFrame();
  GameObject* held = world.find("held");
  ASSERT_NE(held, nullptr);
  auto* rb = held->getComponent<Rigidbody2D>();
  EXPECT_EQ(rb->bodyType, RigidbodyType2D::Kinematic);
  EXPECT_EQ(rb->mass, 3);
  world.runFrame();
  EXPECT_EQ(held->position().y, 5);
  const std::string err = rb->call("letGo");
  EXPECT_EQ(err, "");
  for (int i = 0; i < 10; ++i) world.runFrame();
  EXPECT_NEAR(held->position().y, fallenTo(5, 10, 8), 1e-3);
  EXPECT_EQ(std::get<std::string>(rb->classInfo()->field("bodyType")->get(*rb, 0)), "Dynamic");

  world.scenes().loadScene("bad");
  world.runFrame();
  EXPECT_TRUE(world.log().contains("Falling")) << world.log().lines().back();
  EXPECT_NE(world.find("held"), nullptr);
}

}  // namespace
