// The line renderer headless: its points (local or world), widths and colours along its length,
// the colour gradient, scene files setting it and copies keeping it; and the point query that
// finds the collider under a world point.
#include "platform/line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/layers.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace mv {
namespace {

::testing::AssertionResult near(Color a, Color b) {
  // An absolute tolerance per channel. A NaN makes its comparison false, so it counts as a
  // mismatch.
  const float tol = 1e-4f;
  if (std::fabs(a.r - b.r) < tol && std::fabs(a.g - b.g) < tol && std::fabs(a.b - b.b) < tol && std::fabs(a.a - b.a) < tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(Value(a)) << " is not " << describe(Value(b));
}

::testing::AssertionResult near(Vec3 a, Vec3 b) {
  if (std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(Value(a)) << " is not " << describe(Value(b));
}

// One sample of a gradient: the position `t` along it and the colour expected there; `name` labels
// a failure.
struct GradientCase {
  const char* name;
  Gradient g;
  float t;
  Color want;
};

TEST(Gradient, RunsLinearlyBetweenKeysAndHoldsItsEndKeysBeyondThem) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  Gradient two;
  // Colour and alpha have separate keys with their own times and are sampled apart. At 0.5 the
  // colour is halfway between its keys at 0.25 and 0.75, giving (0.5, 0, 0.5), while alpha has run
  // from 1 towards 0.2 and stands at 1 - 0.8 * 0.5 = 0.6.
  two.colorKeys = {{red, 0.25f}, {blue, 0.75f}};
  two.alphaKeys = {{1, 0}, {0.2f, 1}};
  Gradient three;
  // At 0.75 the sample lies halfway from white to blue, (0.5, 0.5, 1), which shows that the
  // segment is picked by the keys around `t` and not by the two ends.
  three.colorKeys = {{red, 0}, {white, 0.5f}, {blue, 1}};
  Gradient alphaOnly;
  // A single key holds for the whole range, so alpha is 0.5 even at 0.9; with no colour keys the
  // colour is white.
  alphaOnly.alphaKeys = {{0.5f, 0.5f}};
  const std::vector<GradientCase> cases = {
      {"before the first key", two, 0.1f, {1, 0, 0, 1 - 0.8f * 0.1f}},
      {"between two keys", two, 0.5f, {0.5f, 0, 0.5f, 0.6f}},
      {"after the last key", two, 0.9f, {0, 0, 1, 1 - 0.8f * 0.9f}},
      {"on a middle key", three, 0.5f, {1, 1, 1, 1}},
      {"past a middle key", three, 0.75f, {0.5f, 0.5f, 1, 1}},
      {"no keys at all", Gradient{}, 0.3f, white},
      {"alpha keys alone", alphaOnly, 0.9f, {1, 1, 1, 0.5f}},
  };
  for (const auto& c : cases) EXPECT_TRUE(near(c.g.evaluate(c.t), c.want)) << c.name;
}

class LineTest : public ::testing::Test {
 protected:
  LineRenderer* make(const std::string& name = "line") {
    return w.createObject(name)->addComponent<LineRenderer>();
  }
  World w;
};

TEST_F(LineTest, PointsAreSetAndReadWithinTheLineAndGrowAtTheOrigin) {
  LineRenderer* l = make();
  EXPECT_EQ(l->positionCount(), 0);
  // Only point 2 gets a value afterwards, so reading point 0 shows what growing fills in.
  l->setPositionCount(3);
  l->SetPosition(2, {1, 2, 3});
  l->SetPosition(3, {9, 9, 9});   // past the end: ignored
  l->SetPosition(-1, {9, 9, 9});
  ASSERT_EQ(l->positionCount(), 3);
  EXPECT_TRUE(near(l->GetPosition(0), {0, 0, 0}));
  EXPECT_TRUE(near(l->GetPosition(2), {1, 2, 3}));
  // Reading outside the line yields the origin, where writing outside it changes nothing.
  EXPECT_TRUE(near(l->GetPosition(7), {0, 0, 0}));
  l->setPositionCount(1);
  EXPECT_EQ(l->positionCount(), 1);
  // A negative count empties the line.
  l->setPositionCount(-4);
  EXPECT_EQ(l->positionCount(), 0);
}

TEST_F(LineTest, LocalPointsFollowTheirObjectAndWorldPointsStay) {
  LineRenderer* l = make();
  GameObject* parent = w.createObject("parent");
  // The parent is set before the local positions, so those are the final values relative to it,
  // whatever parenting does to the earlier pose.
  l->gameObject().setParent(parent);
  parent->setLocalPosition({1, 1, 0});
  l->gameObject().setLocalPosition({2, 0, 0});
  l->gameObject().setLocalScale({2, 3, 1});
  l->positions = {{1, 1, 0}, {-1, 0, 0}};
  l->useWorldSpace = false;
  std::vector<Vec3> world;
  l->worldPositions(world);
  ASSERT_EQ(world.size(), 2u);
  // Scale comes first, then the object's offset, then the parent's: (1, 1) becomes (2, 3), then
  // (4, 3), then (5, 4). The second point goes (-2, 0), (0, 0), (1, 1).
  EXPECT_TRUE(near(world[0], {5, 4, 0}));
  EXPECT_TRUE(near(world[1], {1, 1, 0}));
  l->useWorldSpace = true;
  // The same stored point is now returned untransformed, and an index past the end gives the
  // origin here too.
  EXPECT_TRUE(near(l->worldPosition(0), {1, 1, 0}));
  EXPECT_TRUE(near(l->worldPosition(5), {0, 0, 0}));
}

TEST_F(LineTest, ColourAlongTheLineIsStartToEndUntilAGradientIsSet) {
  LineRenderer* l = make();
  // A quarter along, red has fallen from 1 to 0.75, blue has risen to 0.25, and alpha has fallen
  // to 0.75.
  l->startColor = {1, 0, 0, 1};
  l->endColor = {0, 0, 1, 0};
  EXPECT_FALSE(l->hasGradient());
  EXPECT_TRUE(near(l->colorAt(0.25f), {0.75f, 0, 0.25f, 0.75f}));
  EXPECT_TRUE(near(l->colorAt(3), {0, 0, 1, 0})) << "clamped to the line";
  Gradient g;
  g.colorKeys = {{{0, 1, 0, 1}, 0}, {{1, 1, 0, 1}, 1}};
  g.alphaKeys = {{0.5f, 0}, {1, 1}};
  l->setColorGradient(g);
  EXPECT_TRUE(l->hasGradient());
  // Setting a gradient also overwrites the two end colours with its samples at 0 and 1, so the red
  // and blue set earlier are gone.
  EXPECT_TRUE(near(l->startColor, {0, 1, 0, 0.5f})) << "the ends read the gradient";
  EXPECT_TRUE(near(l->endColor, {1, 1, 0, 1}));
  EXPECT_TRUE(near(l->colorAt(0.5f), {0.5f, 1, 0, 0.75f}));
  // Reading the gradient back returns the keys themselves, with values and times, not a version
  // rebuilt from the end colours.
  const Gradient back = l->colorGradient();
  ASSERT_EQ(back.colorKeys.size(), 2u);
  ASSERT_EQ(back.alphaKeys.size(), 2u);
  EXPECT_EQ(back.alphaKeys[0].alpha, 0.5f);
  EXPECT_EQ(back.colorKeys[1].time, 1);
}

TEST_F(LineTest, AScenesLineAndItsCopiesKeepPointsGradientAndLook) {
  auto scenes = std::make_shared<MemoryScenes>();
  // A point may have two numbers or three, the third being z. The two colours carry no times,
  // while the alphas give theirs.
  scenes->texts["lines"] = R"({"objects": [{"name": "stroke", "components": [{"class": "LineRenderer",
      "positions": [[0, 0], [2, 1, 0.5]], "useWorldSpace": false, "startWidth": 0.2, "endWidth": 0.4,
      "gradientColors": ["#ff0000", "#0000ff"], "gradientAlphas": [1, 0.5], "gradientAlphaTimes": [0, 1],
      "sortingOrder": 10, "numCapVertices": 50, "material": "chalk"}]}]})";
  // loadScene gets only a name, so the source that holds the text under that name has to be
  // registered first.
  w.scenes().addSource(scenes);
  w.scenes().loadScene("lines");
  w.runFrame();
  GameObject* o = w.find("stroke");
  // On failure the last log line is shown; the empty check is needed because back() on an empty
  // list is undefined.
  ASSERT_NE(o, nullptr) << (w.log().lines().empty() ? "" : w.log().lines().back());
  LineRenderer* copy = w.instantiate(*o)->getComponent<LineRenderer>();
  // The loaded line and its copy pass the same checks, so a field dropped by either loading or
  // copying is caught.
  for (LineRenderer* l : {o->getComponent<LineRenderer>(), copy}) {
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->positionCount(), 2);
    EXPECT_TRUE(near(l->GetPosition(1), {2, 1, 0.5f}));
    EXPECT_FALSE(l->useWorldSpace);
    EXPECT_EQ(l->sortingOrder, 10);
    EXPECT_EQ(l->numCapVertices, 50);
    EXPECT_EQ(l->material, "chalk");
    EXPECT_FLOAT_EQ(l->endWidth, 0.4f);
    // Colour keys without times spread evenly over the line.
    EXPECT_TRUE(near(l->colorAt(0.5f), {0.5f, 0, 0.5f, 0.75f}));
  }
}

// ---- the collider under a world point

class PointQuery : public ::testing::Test {
 protected:
  GameObject* box(const std::string& name, Vec3 at, Vec2 size, int order = 0) {
    GameObject* o = w.createObject(name);
    o->setLocalPosition(at);
    o->addComponent<BoxCollider2D>()->size = size;
    // Order 0 adds no sprite at all, so some of the boxes compete with nothing but their collider
    // and position.
    if (order) o->addComponent<SpriteRenderer>()->sortingOrder = order;
    return o;
  }
  // Turns the query into a name, with "none" for no hit, so failures read plainly.
  std::string at(Vec2 p) {
    Collider2D* c = w.physics().colliderAt(p);
    return c ? c->gameObject().name() : "none";
  }
  World w;
};

TEST_F(PointQuery, FindsTheTopmostEnabledColliderContainingThePoint) {
  // With size 2 around their centres, a spans x from -1 to 1, b from 0 to 2 and c from -2 to 0. So
  // x = 0.5 lies in both a and b, and x = -0.5 in both a and c.
  GameObject* a = box("a", {0, 0, 0}, {2, 2});
  GameObject* b = box("b", {1, 0, 0}, {2, 2}, 5);   // over a by sorting order
  GameObject* c = box("c", {-1, 0, -1}, {2, 2});    // nearer the camera than both
  // The frame runs the physics step that puts the new colliders in place for the queries.
  w.runFrame();
  EXPECT_EQ(at({0.5f, 0}), "b");
  EXPECT_EQ(at({-0.5f, 0}), "c");
  // Just inside b's corner at (2, 1), and beyond a's right edge.
  EXPECT_EQ(at({1.9f, 0.9f}), "b");
  EXPECT_EQ(at({5, 5}), "none");
  // Disabled colliders, inactive objects and the layer rays ignore are passed through at once.
  c->getComponent<BoxCollider2D>()->setEnabled(false);
  EXPECT_EQ(at({-0.5f, 0}), "a");
  b->setActive(false);
  EXPECT_EQ(at({0.5f, 0}), "a");
  a->setLayer(NameToLayer("Ignore Raycast"));
  // All three are out now: c's collider is disabled, b is inactive, and a is on the ignored layer.
  EXPECT_EQ(at({0.5f, 0}), "none");
  // A collider switched on, or moved, is found where it stands once the physics step has posed it.
  a->setLayer(0);
  a->setLocalPosition({4, 0, 0});
  c->getComponent<BoxCollider2D>()->setEnabled(true);
  w.runFrame();
  EXPECT_EQ(at({4.5f, 0}), "a");
  // a now spans x from 3 to 5 and b is still inactive, so the old place must be empty.
  EXPECT_EQ(at({0.5f, 0}), "none");
  EXPECT_EQ(at({-1.5f, 0}), "c");
}

}  // namespace
}  // namespace mv
