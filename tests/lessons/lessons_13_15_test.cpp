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

// Plays each lesson's scene through the whole app and checks its controller against the recorded
// play calls, the colliders, the sprites and the stored coins. A test loads its scene first, then
// fetches the controller from it. It moves on with until or frames, and either taps objects, which
// needs live colliders under the finger, or calls the controller directly to reach a late stage
// without playing up to it. Delays are bracketed from now(), with one check just before the due
// time and one just after.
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
  // Read after the tap's two frames, so the touch itself came slightly earlier; the 0.05 second
  // margins below absorb that. With the second touch about 1.5 seconds later, the openings fall
  // near first + 4 and first + 5.5.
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
  // Five taps reach three different kittens: 2 and 5 count, their repeats do not, and 1 makes
  // three, so the first three entries of numbers show and the rest stay hidden.
  for (const char* k : {"kitten2", "kitten5", "kitten5", "kitten2", "kitten1"}) tap(k);
  EXPECT_EQ(gm->counter, 3) << "a woken kitten counts no more";
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(gm->numbers[n - 1]->activeSelf(), n <= 3) << "number " << n;
  // These bring the count from 3 to 6, which wins and puts the counter back to 0; the win adds ten
  // coins, 4 to 14.
  for (const char* k : {"kitten3", "kitten4", "kitten6"}) tap(k);
  EXPECT_EQ(gm->counter, 0);
  EXPECT_EQ(world().prefs().getInt("coins"), 14);
  EXPECT_EQ(starts(gm->narition[3].get()), 1);
  frames(30);
  EXPECT_EQ(world().prefs().getInt("coins"), 14) << "the win runs once";
  EXPECT_EQ(starts(gm->narition[3].get()), 1);
}

// ------------------------------------------------------------------------------- lesson 14

TEST_F(Lessons13To15, Lesson14EachNumberQuestionMakesExactlyItsNumberRight) {
  load("game_14");
  auto* gm = component<gamecontroller14>();
  frames(1);
  struct Case {
    void (gamecontroller14::*open)();
    int32_t stage;
    int answer;  // index in the row
  };
  // The index counts from 0 and the messages from 1: index 8 is the ninth number, 4 the fifth and
  // 1 the second.
  const Case cases[] = {{&gamecontroller14::game3, 3, 8}, {&gamecontroller14::game4, 4, 4},
                        {&gamecontroller14::game5, 5, 1}};
  // All three questions open on the same controller, so each must also clear the answer before it:
  // once game4 has run, index 8 has to be wrong again and only index 4 right.
  for (const Case& c : cases) {
    (gm->*c.open)();
    ASSERT_EQ(gm->numbers.size(), 9u);
    for (size_t i = 0; i < gm->numbers.size(); ++i) {
      auto* piece = gm->numbers[i]->getComponent<touchGame_14>();
      EXPECT_EQ(piece->isTrue, static_cast<int>(i) == c.answer) << "question " << c.stage << ", number " << i + 1;
      EXPECT_EQ(piece->witchGame, c.stage);
      EXPECT_TRUE(gm->numbers[i]->getComponent<BoxCollider2D>()->enabled());
    }
  }
}

TEST_F(Lessons13To15, Lesson14NumberFoundShowsItselfLocksAndTheChickLandsTwoSecondsLater) {
  load("game_14");
  auto* gm = component<gamecontroller14>();
  until(19.1);
  ASSERT_TRUE(obj("picture").activeSelf());
  gm->game3();
  frames(1);
  tap("number4");
  EXPECT_FALSE(spriteOn("number4")) << "a wrong number shows nothing";
  EXPECT_TRUE(colliderOn("number4"));
  EXPECT_EQ(starts(gm->narition[1].get()), 0);
  tap("number9");
  const double t = now();
  EXPECT_TRUE(spriteOn("number9"));
  EXPECT_EQ(starts(gm->narition[1].get()), 1);
  // The whole row locks, not just the found number, so no second answer can come in while
  // gm->jooje moves.
  for (auto& n : gm->numbers) EXPECT_FALSE(n->getComponent<BoxCollider2D>()->enabled());
  until(t + 1.95);
  EXPECT_NEAR(gm->jooje->position().x, gm->jojePos->position().x, 1e-4);
  until(t + 2.05);
  EXPECT_NEAR(gm->jooje->position().x, obj("number9").position().x, 1e-4);
  EXPECT_NEAR(gm->jooje->position().y, obj("number9").position().y, 1e-4);
  until(t + 5.05);
  EXPECT_NEAR(gm->jooje->position().x, gm->jojePos->position().x, 1e-4) << "back at its start for the next question";
  EXPECT_TRUE(colliderOn("number9"));
  EXPECT_TRUE(spriteOn("number9")) << "a number found earlier stays shown";
}

TEST_F(Lessons13To15, Lesson14OrderedObjectsAnswerOnlyInTurnAndTheFirstStageEndsOnce) {
  load("game_14");
  auto* gm = component<gamecontroller14>();
  frames(1);
  gm->game6();
  frames(1);
  AudioSource* next = gm->dialog[6].get();
  // Out of turn: the biggest first, then the second; neither counts.
  tap("balloon4");
  tap("balloon2");
  EXPECT_EQ(gm->counter, 0);
  EXPECT_TRUE(colliderOn("balloon4"));
  const char* order[] = {"balloon1", "balloon2", "balloon3", "balloon4"};
  // The turn passes along the row: before the first touch only balloon1 has win set, after it only
  // balloon2, and so on. Each object keeps the count it was touched at, so balloon3 holds 3, and
  // locks itself.
  for (int k = 0; k < 4; ++k) {
    // Before the k-th touch only the k-th object holds the turn.
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(obj(order[j]).getComponent<touchGame_14_2>()->win, j == k) << "before touch " << k + 1;
    tap(order[k]);
    EXPECT_EQ(obj(order[k]).getComponent<touchGame_14_2>()->mycount, k + 1);
    EXPECT_FALSE(colliderOn(order[k]));
  }
  // The fourth touch completes the count and the ending resets it, so the zero here is a reset and
  // not a lack of touches.
  EXPECT_EQ(gm->counter, 0) << "the fourth touch ends the stage";
  EXPECT_FALSE(gm->win);
  EXPECT_EQ(starts(gm->narition[4].get()), 1);
  gm->counter = 4;  // the second stage's fourth touch reaches four again
  frames(5);
  EXPECT_EQ(starts(gm->narition[4].get()), 1) << "the first ordered stage cannot end twice";
  until(now() + 3.1);
  EXPECT_EQ(starts(next), 1);
}

// ------------------------------------------------------------------------------- lesson 15

TEST_F(Lessons13To15, Lesson15EveryStageEndsOnItsNeedWithItsPraiseAndOpensTheNextOnce) {
  load("game_15");
  world().prefs().setInt("coins", 1);
  auto* gm = component<gamecontroller15>();
  until(4.1);
  ASSERT_TRUE(gm->games[0]->activeSelf());
  struct Case {
    int32_t need;
    int praise;
  };
  // Entry k - 1 belongs to stage k: stage 2 ends on its fourth report and praises with
  // narition[1].
  const Case cases[] = {{5, 0}, {4, 1}, {5, 0}, {2, 0}, {4, 1}, {3, 1}, {3, 2}};
  for (int k = 1; k <= 7; ++k) {
    const Case& c = cases[k - 1];
    AudioSource* praise = gm->narition[c.praise].get();
    // Stages 1, 3 and 4 share narition[0], so only the rise in its starts says anything: stage 4
    // begins with two already recorded.
    const int before = starts(praise);
    // Starts at 1 to send one report fewer than needed, so stage 1 gets four here and its fifth
    // just below.
    for (int n = 1; n < c.need; ++n) gm->checkgame(k);
    EXPECT_EQ(starts(praise), before) << "stage " << k << " before its need";
    gm->checkgame(k);
    EXPECT_EQ(starts(praise), before + 1) << "stage " << k;
    gm->checkgame(k);  // past the need: nothing more
    EXPECT_EQ(starts(praise), before + 1) << "stage " << k;
    until(now() + 3.05);
    // games and dialog count from 0, so index k is stage k + 1; the seventh stage has no next one
    // to look at.
    if (k < 7) {
      EXPECT_EQ(starts(gm->dialog[k].get()), 1) << "stage " << k + 1 << " opens once";
      EXPECT_TRUE(gm->games[k]->activeSelf());
      EXPECT_FALSE(gm->games[k - 1]->activeSelf());
    }
  }
  EXPECT_EQ(world().prefs().getInt("coins"), 9);
  for (int stray : {0, 8}) gm->checkgame(stray);
  until(now() + 1.05);
  EXPECT_FALSE(gm->games[6]->activeSelf()) << "the menu return closes the last picture";
  EXPECT_EQ(world().prefs().getInt("coins"), 9);
}

TEST_F(Lessons13To15, Lesson15FoundObjectsShowAndLockWrongOnesKeepSoundingAndTheSpareRightOneLocksAtTheNeed) {
  load("game_15");
  auto* gm = component<gamecontroller15>();
  frames(1);
  gm->openStage<4>();  // the hearts: three in the picture, two needed
  frames(1);
  tap("s4_circle1");
  tap("s4_circle1");
  EXPECT_EQ(gm->counter4, 0);
  EXPECT_TRUE(colliderOn("s4_circle1"));
  EXPECT_EQ(starts(obj("sfx_oops").getComponent<AudioSource>()), 2);
  EXPECT_FALSE(spriteOn("s4_heart1"));
  tap("s4_heart1");
  EXPECT_TRUE(spriteOn("s4_heart1"));
  EXPECT_FALSE(colliderOn("s4_heart1"));
  tap("s4_heart1");
  EXPECT_EQ(gm->counter4, 1) << "a found object cannot be found again";
  EXPECT_TRUE(colliderOn("s4_heart3"));
  tap("s4_heart2");
  EXPECT_EQ(gm->counter4, 2);
  // The second heart met the need, so the third locks without being found, which is why its sprite
  // stays off; wrong shapes keep their colliders.
  EXPECT_FALSE(colliderOn("s4_heart3")) << "the spare heart goes untouchable with its stage";
  EXPECT_FALSE(spriteOn("s4_heart3"));
  EXPECT_TRUE(colliderOn("s4_circle1"));
  EXPECT_TRUE(colliderOn("s4_triangle2"));
}

}  // namespace
}  // namespace mv::testing
