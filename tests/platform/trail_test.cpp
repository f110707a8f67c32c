// Trails headless: which points a moving object records, when they go, what a scene file sets and
// what a copy keeps.
#include "platform/trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace mv {
namespace {

// Moves its object in the step it is told to, by a fixed step per frame.
class TrailMover : public Component {
  MV_CLASS(TrailMover)
 public:
  enum When { InUpdate, InRoutine, InLateUpdate };
  When when = InUpdate;
  Vec3 step{0.2f, 0, 0};

  void start() override {
    if (when == InRoutine) startRoutine(walk());
  }
  void update() override {
    if (when == InUpdate) move();
  }
  void lateUpdate() override {
    if (when == InLateUpdate) move();
  }

 private:
  void move() { gameObject().setLocalPosition(gameObject().localPosition() + step); }
  Routine walk() {
    for (;;) {
      co_await NextFrame{};
      move();
    }
  }
};
MV_REGISTER(TrailMover, c) {}

class Trail : public ::testing::Test {
 protected:
  TrailRenderer* trailOn(GameObject* o, float time, float minDistance) {
    auto* t = o->addComponent<TrailRenderer>();
    t->time = time;
    t->minVertexDistance = minDistance;
    return t;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  static std::vector<float> xs(const TrailRenderer& t) {
    std::vector<float> out;
    for (auto& p : t.points()) out.push_back(p.position.x);
    return out;
  }

  World world;
};

void expectXs(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "point " << i;
}

TEST_F(Trail, RecordsTheWorldPositionOnceItHasMovedTheLeastDistance) {
  // 0.2 a frame with points at least 0.5 apart: every third frame's position (0.6 from the
  // last), starting with the first frame's.
  GameObject* holder = world.createObject("holder");
  holder->setLocalPosition({10, 5, 0});
  GameObject* pen = world.createObject("pen", holder);
  pen->addComponent<TrailMover>();
  TrailRenderer* t = trailOn(pen, 0, 0.5f);
  frames(7);
  expectXs(xs(*t), {10.2f, 10.8f, 11.4f});
  for (auto& p : t->points()) EXPECT_FLOAT_EQ(p.position.y, 5);  // world, not local

  // Standing still adds nothing; the trail keeps (time 0) and its points age.
  pen->getComponent<TrailMover>()->step = {0, 0, 0};
  frames(60);
  EXPECT_EQ(t->pointCount(), 3u);
  EXPECT_NEAR(t->points().front().age, 66.0 / 60, 1e-5);
  EXPECT_NEAR(t->points().back().age, 60.0 / 60, 1e-5);

  // Once its points have aged out, a pen standing still leaves no new dot; moving on, it draws
  // again from where it stood.
  t->time = 0.5f;
  frames(30);
  EXPECT_EQ(t->pointCount(), 0u);
  pen->getComponent<TrailMover>()->step = {0.3f, 0, 0};
  frames(2);
  expectXs(xs(*t), {12.0f});
}

TEST_F(Trail, TheFramesMovementLandsWhenMadeInAnUpdateOrARoutineButALateUpdateShowsNextFrame) {
  struct Case {
    TrailMover::When when;
    std::vector<float> afterTwoFrames;
  };
  // Points at least 0.1 apart, so every frame's position shows.
  for (const Case& c : {Case{TrailMover::InUpdate, {0.2f, 0.4f}},
                        // The routine's first step is in the frame after it starts.
                        Case{TrailMover::InRoutine, {0.0f, 0.2f}},
                        Case{TrailMover::InLateUpdate, {0.0f, 0.2f}}}) {
    SCOPED_TRACE(static_cast<int>(c.when));
    World w;
    GameObject* pen = w.createObject("pen");
    pen->addComponent<TrailMover>()->when = c.when;
    auto* t = pen->addComponent<TrailRenderer>();
    t->minVertexDistance = 0.1f;
    w.runFrame();
    w.runFrame();
    std::vector<float> got;
    for (auto& p : t->points()) got.push_back(p.position.x);
    expectXs(got, c.afterTwoFrames);
  }
}

TEST_F(Trail, APointLastsItsTimeAndAVeryLongTimeOrNoneKeepsIt) {
  struct Case {
    float time;
    int lastFrameOfTheFirstPoint;  // 0: still there after 20 seconds
  };
  // Recorded in frame 1 at time 1/60: half a second is 30 frames, gone in frame 31.
  for (const Case& c : {Case{0.5f, 30}, Case{1.0f, 60}, Case{1000, 0}, Case{0, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.time);
    World w;
    GameObject* pen = w.createObject("pen");
    pen->addComponent<TrailMover>();
    auto* t = pen->addComponent<TrailRenderer>();
    t->time = c.time;
    t->minVertexDistance = 0.1f;
    const int until = c.lastFrameOfTheFirstPoint ? c.lastFrameOfTheFirstPoint + 1 : 1200;
    for (int f = 1; f <= until; ++f) {
      w.runFrame();
      ASSERT_FALSE(t->points().empty());
      const bool firstStays = std::abs(t->points().front().position.x - 0.2f) < 1e-4f;
      if (f < until || !c.lastFrameOfTheFirstPoint) {
        ASSERT_TRUE(firstStays) << "frame " << f;
      } else {
        EXPECT_FALSE(firstStays) << "frame " << f;
        // Every point left is younger than the trail's time; one a frame.
        EXPECT_EQ(t->pointCount(), static_cast<size_t>(c.lastFrameOfTheFirstPoint));
        for (auto& p : t->points()) EXPECT_LT(p.age, c.time);
      }
    }
  }
}

TEST_F(Trail, NotEmittingRecordsNothingWhileOldPointsAgeOutAndClearEmptiesIt) {
  GameObject* pen = world.createObject("pen");
  pen->addComponent<TrailMover>();
  TrailRenderer* t = trailOn(pen, 0.5f, 0.1f);
  frames(10);
  EXPECT_EQ(t->pointCount(), 10u);
  t->emitting = false;
  frames(25);
  EXPECT_EQ(t->pointCount(), 5u) << "the last five of the first ten are younger than half a second";
  frames(5);
  EXPECT_EQ(t->pointCount(), 0u);

  // A disabled trail is not advanced, yet its expired points do not read as live.
  t->emitting = true;
  t->time = 0.1f;
  frames(3);
  EXPECT_EQ(t->pointCount(), 3u);
  t->setEnabled(false);
  frames(10);
  EXPECT_EQ(t->pointCount(), 0u);
  t->setEnabled(true);
  t->time = 0;

  // Clear, by name as a button or a timed call would: the next point is wherever the pen is,
  // however near the last one it stands.
  frames(3);
  ASSERT_EQ(t->call("Clear"), "");
  EXPECT_TRUE(t->points().empty());
  pen->getComponent<TrailMover>()->step = {0, 0, 0};
  frames(2);
  ASSERT_EQ(t->pointCount(), 1u);
  EXPECT_EQ(t->points()[0].position, pen->position());
}

TEST_F(Trail, FadesLinearlyOverItsTimeAndNotAtAllWhenItKeeps) {
  GameObject* pen = world.createObject("pen");
  TrailRenderer* t = trailOn(pen, 2, 0.1f);
  EXPECT_FLOAT_EQ(t->fadeAt(0), 1);
  EXPECT_FLOAT_EQ(t->fadeAt(0.5f), 0.75f);
  EXPECT_FLOAT_EQ(t->fadeAt(2), 0);
  EXPECT_FLOAT_EQ(t->fadeAt(3), 0);
  t->time = 0;
  EXPECT_FLOAT_EQ(t->fadeAt(100), 1);
}

TEST_F(Trail, SceneFilesSetEveryFieldAndACopyKeepsThemUnderACloneName) {
  auto scenes = std::make_shared<MemoryScenes>();
  scenes->texts["draw"] = R"({"objects": [{"name": "pen", "position": [1, 2],
     "components": [{"class": "TrailRenderer", "time": 1000, "minVertexDistance": 0.05,
                     "startWidth": 0.4, "endWidth": 0.1, "startColor": "#ff0000",
                     "endColor": [0, 0, 1, 0.5], "sortingOrder": 7, "emitting": false}],
     "children": [{"name": "tip"}]}]})";
  world.scenes().addSource(scenes);
  ASSERT_EQ(world.scenes().loadNow("draw"), "");
  GameObject* pen = world.find("pen");
  ASSERT_NE(pen, nullptr);
  auto* t = pen->getComponent<TrailRenderer>();
  ASSERT_NE(t, nullptr);
  auto same = [](const TrailRenderer& a) {
    EXPECT_FLOAT_EQ(a.time, 1000);
    EXPECT_FLOAT_EQ(a.minVertexDistance, 0.05f);
    EXPECT_FLOAT_EQ(a.startWidth, 0.4f);
    EXPECT_FLOAT_EQ(a.endWidth, 0.1f);
    EXPECT_EQ(a.startColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(a.endColor, (Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(a.sortingOrder, 7);
    EXPECT_FALSE(a.emitting);
  };
  same(*t);
  world.runFrame();
  EXPECT_EQ(t->pointCount(), 0u) << "not emitting";

  t->emitting = true;
  world.runFrame();
  ASSERT_EQ(t->pointCount(), 1u);
  GameObject* copy = world.instantiate(*pen);
  EXPECT_EQ(copy->name(), "pen(Clone)");
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_EQ(copy->child(0)->name(), "tip");
  auto* ct = copy->getComponent<TrailRenderer>();
  ASSERT_NE(ct, nullptr);
  ASSERT_NE(ct, t);
  t->emitting = false;
  EXPECT_TRUE(ct->emitting) << "the value when copied";
  ct->emitting = false;
  same(*ct);
  // A copy's stroke is its own: it starts with none and records where the copy goes.
  EXPECT_EQ(ct->pointCount(), 0u);
  ct->emitting = true;
  copy->setLocalPosition({-3, 0, 0});
  world.runFrame();
  ASSERT_EQ(ct->pointCount(), 1u);
  EXPECT_EQ(ct->points()[0].position, (Vec3{-3, 0, 0}));
  EXPECT_EQ(t->pointCount(), 1u);
}

}  // namespace
}  // namespace mv
