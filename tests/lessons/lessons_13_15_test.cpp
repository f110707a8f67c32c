// Lessons 13 to 15 played on their own package scenes, for what the scenarios cannot see: how
// often a clip or a stage opening starts, the answers a number question sets, and the stage ends
// that act once however the reports come.
#include "lessons/lessons_13_15.h"

#include <cmath>

#include "lessons/lesson_harness.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace mv::testing {
namespace {

class Lessons13To15 : public LessonTest {
 protected:
  GameObject& obj(const char* name) {
    GameObject* o = world().findAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  bool colliderOn(const char* name) { return obj(name).getComponent<BoxCollider2D>()->enabled(); }
  bool spriteOn(const char* name) { return obj(name).getComponent<SpriteRenderer>()->enabled(); }
  double now() { return world().sceneTime(); }
};

// ------------------------------------------------------------------------------- lesson 13

TEST_F(Lessons13To15, Lesson13RightBasketTouchedTwiceOpensItsNextPictureTwiceFourSecondsAfterEach) {
  load("game_13");
  auto* gm = component<gamecontroller13>();
  until(6.1);
  ASSERT_TRUE(obj("game1").activeSelf());
  AudioSource* opening = gm->dialog[1].get();
  tap("game1_basket3");
  const double first = now();
  until(first + 1.5);
  tap("game1_basket3");
  const double second = now();
  until(first + 3.95);
  EXPECT_EQ(starts(opening), 0);
  until(first + 4.05);
  EXPECT_EQ(starts(opening), 1);
  EXPECT_TRUE(obj("game2").activeSelf());
  until(second + 3.95);
  EXPECT_EQ(starts(opening), 1);
  until(second + 4.05);
  EXPECT_EQ(starts(opening), 2) << "the second touch runs the opening again, clip and all";
  until(second + 20);
  EXPECT_EQ(starts(opening), 2);
  EXPECT_EQ(starts(gm->dialog[2].get()), 0) << "no touch of the second picture yet";
}

TEST_F(Lessons13To15, Lesson13KittensCountOnlyOnceTheirStageOpensEachOnceAndTheSixthWinsOnce) {
  load("game_13");
  world().prefs().setInt("coins", 4);
  auto* gm = component<gamecontroller13>();
  until(4.5);  // before the first picture, whose baskets stand where the kittens do
  // Shown early, the kittens still cannot be touched: their colliders wait for their stage.
  for (auto& k : gm->charrecter) k->setActive(true);
  tap("kitten2");
  EXPECT_EQ(gm->counter, 0);
  EXPECT_FALSE(obj("number1").activeSelf());
  EXPECT_TRUE(obj("kitten2").getComponent<touchgame_13>()->cheshm1->activeSelf()) << "still asleep";

  gm->game4();
  frames(1);
  for (const char* k : {"kitten2", "kitten5", "kitten5", "kitten2", "kitten1"}) tap(k);
  EXPECT_EQ(gm->counter, 3) << "a woken kitten counts no more";
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(gm->numbers[n - 1]->activeSelf(), n <= 3) << "number " << n;
  for (const char* k : {"kitten3", "kitten4", "kitten6"}) tap(k);
  EXPECT_EQ(gm->counter, 0);
  EXPECT_EQ(world().prefs().getInt("coins"), 14);
  EXPECT_EQ(starts(gm->narition[3].get()), 1);
  frames(30);
  EXPECT_EQ(world().prefs().getInt("coins"), 14) << "the win runs once";
  EXPECT_EQ(starts(gm->narition[3].get()), 1);
}

}  // namespace
}  // namespace mv::testing
