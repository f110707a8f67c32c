// Reports that arrive twice, and the free-game return of lesson 2: each report is acted on, so
// the follow-up runs twice, which only the number of clip starts shows.
#include "lessons/lessons_1_3.h"

#include "lessons/lesson_harness.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace mv::testing {
namespace {

TEST_F(LessonTest, Lesson1SecondTouchOfTheLastCharacterReplaysThePassageToStage2) {
  load("game_1");
  until(17);
  for (const char* c : {"circle", "square", "triangle"}) tap(c);
  auto* gm = component<gamecontroller1>();
  AudioSource* instruction = gm->dialog[5].get();
  ASSERT_NE(instruction, nullptr);

  tap("star");
  const double t0 = world().sceneTime();  // one frame after the first touch
  frames(58);
  tap("star");  // one second after the first
  until(t0 + 2.1);
  EXPECT_FALSE(world().findAny("star")->activeSelf());
  EXPECT_EQ(starts(instruction), 0) << "stage 2 opens 1.5 s after the characters are hidden";
  until(t0 + 3.6);
  EXPECT_EQ(starts(instruction), 1);
  until(t0 + 4.6);
  EXPECT_EQ(starts(instruction), 2) << "the second touch schedules the whole passage again";
  EXPECT_TRUE(world().findAny("piece_circle")->activeSelf());
  until(world().sceneTime() + 10.0);
  EXPECT_EQ(starts(instruction), 2);
}

TEST_F(LessonTest, Lesson1SingleTouchOfTheLastCharacterOpensStage2Once) {
  load("game_1");
  until(17);
  for (const char* c : {"circle", "square", "triangle", "star"}) tap(c);
  auto* gm = component<gamecontroller1>();
  until(world().sceneTime() + 10.0);
  EXPECT_EQ(starts(gm->dialog[5].get()), 1);
  // Each introduction was spoken once, in order.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(starts(gm->dialog[static_cast<size_t>(k)].get()), 1) << k;
}

TEST_F(LessonTest, Lesson2EveryRightDropBeforeStage2SchedulesItAgain) {
  load("game_2");
  until(9.2);
  for (const char* h : {"hat1", "hat2", "hat3", "hat4"}) tap(h);
  until(world().sceneTime() + 2.1);
  ASSERT_TRUE(logged("nextgame"));
  auto* gm = component<gamecontroller2>();
  // Two hats reach the rings before stage 2 shows: two reports, two openings.
  gm->startLevel2();
  frames(30);
  gm->startLevel2();
  until(world().sceneTime() + 3.1);
  EXPECT_EQ(starts(gm->dialog[7].get()), 2);
  EXPECT_TRUE(world().findAny("hat5")->activeInHierarchy());
  EXPECT_FALSE(world().findAny("hat1")->activeInHierarchy());
}

TEST_F(LessonTest, Lesson2WithFreeGameReturnsToTheFreeMenu) {
  load("game_2");
  frames(1);
  auto* gm = component<gamecontroller2>();
  gm->freeGame = true;
  gm->mycountL2 = 2;  // both stage-2 hats placed
  frames(1);
  EXPECT_EQ(starts(gm->dialog[8].get()), 1);
  until(world().sceneTime() + 3.0);
  EXPECT_EQ(world().prefs().getInt("coins"), 5);
  EXPECT_EQ(world().prefs().getInt("played"), 1);
  EXPECT_EQ(gm->sceneIndex, "menu");
  until(world().sceneTime() + 2.5);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu");
}

TEST_F(LessonTest, Lesson2WithoutFreeGameReturnsToTheLessonMenu) {
  load("game_2");
  frames(1);
  auto* gm = component<gamecontroller2>();
  EXPECT_FALSE(gm->freeGame) << "the scene keeps freeGame off";
  gm->mycountL2 = 2;
  until(world().sceneTime() + 5.6);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
}

TEST_F(LessonTest, Lesson3WrongAnswersCanBeRepeatedWithoutLimit) {
  load("game_3");
  until(28.5);
  auto* gm = component<gamecontroller3>();
  for (int i = 0; i < 5; ++i) tap("blue");
  EXPECT_EQ(starts(gm->dialog[5].get()), 5);
  EXPECT_EQ(gm->mycount, 6);
  EXPECT_EQ(starts(gm->dialog[7].get()), 0);
  tap("purple");
  EXPECT_EQ(gm->mycount, 3);
  EXPECT_EQ(starts(gm->dialog[7].get()), 1);
}

}  // namespace
}  // namespace mv::testing

namespace mv {
namespace {

// A controller whose scene left its references empty (or short) runs its whole timeline without
// failing: the missing entries are skipped.
TEST(LessonControllers, RunWithEmptyReferences) {
  World w;
  MemoryPrefStore prefs;
  w.setPrefs(&prefs);
  auto* g1 = w.createObject("one")->addComponent<gamecontroller1>();
  auto* g2 = w.createObject("two")->addComponent<gamecontroller2>();
  auto* g3 = w.createObject("three")->addComponent<gamecontroller3>();
  g1->witchLevel = "game1";
  g2->witchLevel = "game2";
  g3->witchLevel = "game3";
  for (int i = 0; i < 60 * 40; ++i) {
    if (i == 60 * 30) {
      g1->witchCH = 4;
      g1->doing = true;
      g1->L2 = 4;
      g2->mycount = 4;
      g2->mycountL2 = 2;
      g3->counter = 6;
      g3->checkgame();
    }
    w.runFrame();
  }
  for (auto& line : w.log().lines()) EXPECT_EQ(line.find("error"), std::string::npos) << line;
  EXPECT_EQ(g1->scount, 4);
  EXPECT_EQ(g3->scount, 6);
  EXPECT_EQ(prefs.getInt("coins"), 5) << "lesson 2's win ran; lesson 3's question never opened";
}

}  // namespace
}  // namespace mv
