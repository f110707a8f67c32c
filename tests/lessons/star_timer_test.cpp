// The star timer on a headless world: the clock, the grading at its edges, and the order and
// delays in which the stars light.
#include "lessons/star_timer.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace mv {
namespace {

class StarTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      stars[i] = w.createObject("star" + std::to_string(i + 1));
      stars[i]->setActive(false);
    }
    clock = w.createObject("clock")->addComponent<timer>();
    clock->Onestar = stars[0];
    clock->Twostar = stars[1];
    clock->Threestar = stars[2];
    w.runFrame();  // starts the clock
  }

  int lit() const {
    int n = 0;
    for (auto* s : stars) n += s->activeSelf() ? 1 : 0;
    return n;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.runFrame();
  }

  World w;
  GameObject* stars[3] = {};
  timer* clock = nullptr;
};

TEST_F(StarTimer, CountsFrameTimesUntilStopped) {
  frames(59);
  EXPECT_NEAR(clock->time, 1.0f, 1e-4);
  EXPECT_TRUE(clock->counter);
  clock->StopTimer();
  EXPECT_FALSE(clock->counter);
  const float stopped = clock->time;
  frames(200);
  EXPECT_EQ(clock->time, stopped);
  EXPECT_EQ(w.log().lines().back(), "timer stop");
}

struct Grade {
  float seconds;
  int stars;
};

class StarGrades : public StarTimer, public ::testing::WithParamInterface<Grade> {};

TEST_P(StarGrades, EarnsTheStarsOfItsTime) {
  clock->time = GetParam().seconds;
  clock->StopTimer();
  frames(200);
  EXPECT_EQ(lit(), GetParam().stars) << "after " << GetParam().seconds << " s";
  // Lit from the first on: a second star never shows without the first.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stars[i]->activeSelf(), i < GetParam().stars) << "star " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Edges, StarGrades,
                         ::testing::Values(Grade{0, 3}, Grade{34.99f, 3}, Grade{35, 3}, Grade{35.01f, 2},
                                           Grade{75, 2}, Grade{75.01f, 1}, Grade{600, 1}));

TEST_F(StarTimer, StarsLightOneByOneAfterTheGrading) {
  clock->StopTimer();
  // Frames of 1/60 s: the grading is due 12 frames on, the stars 60, 72 and 96 frames after it.
  const int due[3] = {12 + 60, 12 + 72, 12 + 96};
  for (int star = 0; star < 3; ++star) {
    frames(due[star] - 1 - (star ? due[star - 1] : 0));
    EXPECT_EQ(lit(), star) << "one frame before star " << star + 1;
    frames(1);
    EXPECT_EQ(lit(), star + 1) << "star " << star + 1 << " on time";
  }
}

TEST_F(StarTimer, ASecondStopGradesTheSameTimeAgainAndSwitchesNoStarOff) {
  clock->time = 50;
  clock->StopTimer();
  frames(200);
  ASSERT_EQ(lit(), 2);
  clock->StopTimer();
  frames(200);
  EXPECT_EQ(lit(), 2);
  EXPECT_EQ(clock->time, 50);
  // A star switched on by the scene stays on through a later grading.
  stars[2]->setActive(true);
  clock->StopTimer();
  frames(200);
  EXPECT_EQ(lit(), 3);
}

}  // namespace
}  // namespace mv
