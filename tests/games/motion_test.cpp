// The motion components on a bare world with 1/60 s frames: the path and scale of `animate`,
// the pointer following of `MouseFollower` with its hiding at rest, and `SmoothCamRot` turning
// with the pointer's movement axes.
#include "games/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lessons/lesson_world.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace mv::testing {
namespace {

// Drives single components frame by frame in a world that holds only what a test creates. As
// frames have a fixed length, expected positions follow from speed and frame count, and small
// tolerances absorb the rounding.
class Motion : public LessonWorld {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.runFrame();
  }
  // The fields are filled in before any frame runs, because the component takes its start
  // position, length and start time in its first frame. The object starts at scale 1 and grows
  // towards 3 in x and y.
  animate* mover(Vec3 from, Vec3 to, float speed, bool loop) {
    GameObject* o = w.createObject("fruit");
    o->setPosition(from);
    auto* a = o->addComponent<animate>();
    a->FinPos = to;
    a->scale = {3, 3, 1};
    a->Speed = speed;
    a->Loop = loop;
    return a;
  }
  static void expectNear(Vec3 got, Vec3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
  }
};

TEST_F(Motion, AnimateTravelsAtItsSpeedAndScalesInStepWithTheDistance) {
  // The path is 4 long at speed 2, so a pass takes 2 seconds. After 1 second the object is at x =
  // 2 and its scale is 1 + (3 - 1) * 0.5 = 2.
  animate* a = mover({0, 0, 0}, {4, 0, 0}, 2, false);
  w.runFrame();  // starts: the pass begins now
  const double begun = a->startTime;
  EXPECT_FLOAT_EQ(a->lenght, 4);
  expectNear(a->StartPos, {0, 0, 0});
  while (w.time() < begun + 1 - 1e-9) w.runFrame();
  expectNear(a->gameObject().position(), {2, 0, 0}, 0.02f);
  {
    SCOPED_TRACE("half the way, half the growth");
    expectNear(a->gameObject().localScale(), {2, 2, 1}, 0.01f);
  }
  while (w.time() < begun + 2.5) w.runFrame();
  // Read 2.5 seconds after the start, past the end of the pass: position and scale stop at their
  // final values and do not overshoot.
  expectNear(a->gameObject().position(), {4, 0, 0});
  expectNear(a->gameObject().localScale(), {3, 3, 1});
  frames(30);
  {
    SCOPED_TRACE("without Loop it rests at the end");
    expectNear(a->gameObject().position(), {4, 0, 0});
  }
}

// The arrival frame shows the end point itself, and only the frame after it puts position and
// scale back. The exact comparison in the loop works because the object lands precisely on FinPos.
TEST_F(Motion, WithLoopTheArrivalStartsAFreshPassFromTheStart) {
  animate* a = mover({1, 1, 0}, {2, 1, 0}, 4, true);  // a pass of 0.25 s
  w.runFrame();
  while (a->gameObject().position() != a->FinPos) w.runFrame();
  const float arrived = static_cast<float>(w.time());
  w.runFrame();
  expectNear(a->gameObject().position(), {1, 1, 0});
  expectNear(a->gameObject().localScale(), {1, 1, 1});
  EXPECT_GT(a->startTime, arrived - 1e-4f);
  w.runFrame();
  EXPECT_GT(a->gameObject().position().x, 1.0f) << "and moves on";
}

// With no distance to cover, every frame counts as an arrival, so startTime keeps moving along
// with the clock.
TEST_F(Motion, AnEndPointAtTheStartNeverMovesAndWithLoopRestartsEveryFrame) {
  animate* a = mover({3, -2, 0}, {3, -2, 0}, 1, true);
  frames(2);
  for (int i = 0; i < 5; ++i) {
    w.runFrame();
    expectNear(a->gameObject().position(), {3, -2, 0});
    EXPECT_FLOAT_EQ(a->startTime, static_cast<float>(w.time())) << "a new pass in every frame";
  }
}

// Time goes on while the component is off: 600 frames are 10 seconds, ten times the length of the
// pass. Enabling it again does not take a new start, so the first frame lands on the end and the
// loop then returns to the old StartPos.
TEST_F(Motion, SwitchedOnLongAfterItsStartItJumpsToTheEndThenBeginsAgain) {
  animate* a = mover({0, 0, 0}, {1, 0, 0}, 1, true);
  w.runFrame();  // first start: StartPos, startTime taken now
  a->setEnabled(false);
  frames(600);
  a->setEnabled(true);
  w.runFrame();
  {
    SCOPED_TRACE("t is far above 1");
    expectNear(a->gameObject().position(), {1, 0, 0});
  }
  w.runFrame();
  {
    SCOPED_TRACE("the values of the first start are kept");
    expectNear(a->gameObject().position(), {0, 0, 0});
  }
}

// Progress is a share of the path length, and dividing by a length of zero can yield NaN, which
// would spread into the position. The object is moved away first so that a jump back to the end
// point can be seen.
TEST_F(Motion, APathOfNoLengthLeavesAnObjectMovedOffItAtTheEndInsteadOfNowhere) {
  animate* a = mover({2, 2, 0}, {2, 2, 0}, 1, false);
  w.runFrame();
  a->gameObject().setPosition({5, 5, 0});
  w.runFrame();
  const Vec3 p = a->gameObject().position();
  EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
  expectNear(p, {2, 2, 0});
}

// Puts the follower under a canvas, which it needs for placing itself, and shortens the rest
// before hiding to half a second.
class Follower : public Motion {
 protected:
  void SetUp() override {
    Motion::SetUp();
    GameObject* canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
    GameObject* o = w.createObject("sparkle");
    o->setParent(canvas);
    follower = o->addComponent<MouseFollower>();
    follower->HideAfter = 0.5f;
  }
  void pointerAt(float x, float y) { w.input().setPointerPosition({x, y}); }
  MouseFollower* follower = nullptr;
};

// The canvas has its origin in the middle of a 1920 by 1080 screen, so the pointer at (1440, 270)
// becomes (1440 - 960, 270 - 540) = (480, -270). A visible follower has z = -9.
TEST_F(Follower, SitsUnderThePointerInCanvasUnits) {
  struct Case {
    Vec2 screen;
    Vec3 at;
  } cases[] = {{{960, 540}, {0, 0, -9}}, {{0, 0}, {-960, -540, -9}}, {{1920, 1080}, {960, 540, -9}}, {{1440, 270}, {480, -270, -9}}};
  for (const auto& c : cases) {
    pointerAt(c.screen.x, c.screen.y);
    w.runFrame();
    expectNear(follower->gameObject().position(), c.at, 0.01f);
  }
}

TEST_F(Follower, HidesBehindTheViewAfterRestingAndShowsAgainInTheFirstFrameOfMovement) {
  pointerAt(600, 300);
  w.runFrame();
  int frames = 1;
  while (follower->gameObject().position().z == -9) {
    w.runFrame();
    // Ends the test after two seconds of game time if the follower never hides.
    ASSERT_LT(++frames, 120);
  }
  EXPECT_FLOAT_EQ(follower->gameObject().position().z, -11);
  EXPECT_GE(follower->Counter, follower->HideAfter);
  // One frame in which the pointer moves, then 30 frames of 1/60 second that add up to 0.5. One
  // frame either way is allowed for rounding in the sum.
  EXPECT_NEAR(frames, 31, 1) << "half a second of rest at 60 frames a second";
  pointerAt(610, 300);
  w.runFrame();
  EXPECT_FLOAT_EQ(follower->gameObject().position().z, -9);
  EXPECT_FLOAT_EQ(follower->Counter, 0);
}

// The missing canvas is reported in the log, and the object keeps its position, z included.
TEST_F(Motion, AFollowerWithoutACanvasStaysWhereItIs) {
  GameObject* o = w.createObject("sparkle");
  o->setPosition({1, 2, 3});
  o->addComponent<MouseFollower>();
  frames(3);
  expectNear(o->position(), {1, 2, 3});
  EXPECT_TRUE(w.log().contains("MouseFollower"));
}

// An axis is the pixels moved in the frame divided by 10: 30 to the right gives 3 and 20 down
// gives -2. The first frame only settles the pointer, so that the jump to (100, 100) is not
// measured.
TEST_F(Motion, TheMouseAxesAreThePointersMovementInTheFrame) {
  Input& in = w.input();
  in.setPointerPosition({100, 100});
  w.runFrame();
  in.setPointerPosition({130, 80});
  w.runFrame();
  EXPECT_FLOAT_EQ(in.axis("Mouse X"), 3.0f);
  EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -2.0f);
  EXPECT_FLOAT_EQ(in.axis("Horizontal"), 0);
  w.runFrame();
  EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0) << "no movement in this frame";
}

// The 60 frames make one second, so 3 * 60 gives 180 degrees about y and 1.5 * 60 gives 90 about
// x. The tilt is shown through scale: width 2 * cos(180) = -2, a mirrored object, and height 2 *
// cos(90) = 0, seen edge-on.
TEST_F(Motion, SmoothCamRotTurnsWithThePointerAndShowsTheTiltForeshortened) {
  w.input().setPointerPosition({500, 500});
  w.runFrame();  // the pointer arrives: no movement is counted from here on but its own
  GameObject* o = w.createObject("globe");
  // A base scale other than 1 shows that the cosine multiplies the object's own size and does not
  // replace it.
  o->setLocalScale({2, 2, 1});
  auto* rot = o->addComponent<SmoothCamRot>();
  rot->SmoothRotval = 60;  // degrees per unit of movement per second
  // 60 frames, each moving 30 pixels right and 15 down: axes 3 and -1.5.
  for (int i = 1; i <= 60; ++i) {
    w.input().setPointerPosition({500.0f + 30 * i, 500.0f - 15 * i});
    w.runFrame();
  }
  EXPECT_NEAR(rot->eulerAngles.y, 60 * 3.0, 0.05);   // X movement turns about y
  EXPECT_NEAR(rot->eulerAngles.x, 60 * 1.5, 0.05);   // -(Y movement) about x
  EXPECT_FLOAT_EQ(rot->eulerAngles.z, 0);
  EXPECT_NEAR(o->localScale().x, 2 * std::cos(180.0 * M_PI / 180), 1e-3);
  EXPECT_NEAR(o->localScale().y, 2 * std::cos(90.0 * M_PI / 180), 1e-3);
}

}  // namespace
}  // namespace mv::testing
