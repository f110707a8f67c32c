// Lesson 4 on a small world of its own: the timeline the child cannot hurry, the single win at the
// sixth right drop, and the piece that goes home from anything but its target; and in its scene,
// held on a wrong house, a ball that goes home once and stays there.
#include "lessons/lessons_4_6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/world.h"
namespace mv {
namespace {

class Lesson4Test : public testing::LessonWorld {
 protected:
  void SetUp() override {
    LessonWorld::SetUp();
    group = w.createObject("colours");
    group->addComponent<Animator>()->setEnabled(false);
    colour = w.createObject("colour splash");
    back2 = w.createObject("back2");
    loading = w.createObject("loading");
    loading->setActive(false);
    gm = w.createObject("controller")->addComponent<gamecontroller4>();
    gm->colorsgroup = Ref<GameObject>(group);
    gm->colors = {Ref<GameObject>(colour)};
    gm->back2 = Ref<GameObject>(back2);
    gm->loadingScreen = Ref<GameObject>(loading);
    gm->witchLevel = "game4";
    gm->howMuch = 4;
  }
  // A piece at `at` whose word is `word`, going home to `home`.
  drag_game4* piece(const char* name, const char* word, Vec3 at, GameObject* home) {
    GameObject* o = w.createObject(name);
    o->setPosition(at);
    o->addComponent<BoxCollider2D>();
    auto* p = o->addComponent<drag_game4>();
    p->witchtarget = word;
    p->mypos = Ref<GameObject>(home);
    p->gm = Ref<gamecontroller4>(gm);
    gm->charrecter.emplace_back(o);
    return p;
  }
  GameObject* thing(const char* name, Vec3 at) {
    GameObject* o = w.createObject(name);
    o->setPosition(at);
    o->addComponent<BoxCollider2D>();
    return o;
  }
  // Keep-in-view moves the depth; the drop is judged in the plane.
  static bool at(const GameObject& o, Vec3 p) {
    return std::abs(o.position().x - p.x) < 1e-4f && std::abs(o.position().y - p.y) < 1e-4f;
  }
  // Seconds since the frame in which the components started, as a scene counts them.
  double now() const { return w.sceneTime() - origin; }
  void until(double t) {
    w.runFrame();
    if (origin < 0) origin = w.sceneTime();
    while (now() < t - 1e-6) w.runFrame();
  }
  double origin = -1;

  GameObject *group = nullptr, *colour = nullptr, *back2 = nullptr, *loading = nullptr;
  gamecontroller4* gm = nullptr;
};

TEST_F(Lesson4Test, TheDragStageOpensAt30SecondsAndNotBefore) {
  GameObject* home = w.createObject("home");
  drag_game4* p = piece("cat", "bowl", {0, 0, 0}, home);
  GameObject& o = p->gameObject();
  until(0);
  EXPECT_EQ(prefs.getInt("levels"), 4);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_FALSE(o.getComponent<BoxCollider2D>()->enabled());
  EXPECT_FALSE(back2->activeSelf());
  until(4.98);
  EXPECT_FALSE(group->getComponent<Animator>()->enabled());
  until(5.0);
  EXPECT_TRUE(group->getComponent<Animator>()->enabled());
  until(29.98);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_TRUE(colour->activeSelf());
  until(30.0);
  EXPECT_TRUE(o.activeSelf());
  EXPECT_TRUE(o.getComponent<BoxCollider2D>()->enabled());
  EXPECT_TRUE(back2->activeSelf());
  EXPECT_FALSE(colour->activeSelf());
}

TEST_F(Lesson4Test, TheSixthReportWinsOnceAndReturnsToTheMenuFiveSecondsLater) {
  prefs.setInt("coins", 10);
  until(1);
  for (int i = 0; i < 5; ++i) gm->checkgame();
  until(2);
  EXPECT_EQ(prefs.getInt("coins"), 10);
  gm->checkgame();
  w.runFrame();
  EXPECT_EQ(prefs.getInt("coins"), 15);
  EXPECT_TRUE(w.log().contains("get coin : 15"));
  EXPECT_TRUE(w.log().contains("you win"));
  const double won = now();
  until(won + 4.9);
  EXPECT_FALSE(loading->activeSelf());
  until(won + 5.1);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_EQ(prefs.getInt("coins"), 15) << "the guard lets the win run once";
  gm->checkgame();  // a seventh report is never 6 again
  w.runFrame();
  EXPECT_EQ(prefs.getInt("coins"), 15);
}

TEST_F(Lesson4Test, APieceGoesHomeFromAnythingButItsTargetAndStaysOnIt) {
  GameObject* home = w.createObject("home");
  home->setPosition({-6, -3, 0});
  drag_game4* cat = piece("cat", "bowl", {0, 0, 0}, home);
  drag_game4* dog = piece("dog", "bone", {3, 0, 0}, home);
  thing("tree", {6, 3, 0});
  thing("blue bowl", {-3, 3, 0});
  until(30);
  GameObject& c = cat->gameObject();
  c.setPosition({6.2f, 3.1f, 0});  // onto the tree
  w.runFrame();
  EXPECT_TRUE(at(c, home->position()));
  EXPECT_TRUE(w.log().contains("go"));
  EXPECT_TRUE(cat->isdrag);

  // Two pieces that touch send each other home.
  GameObject& d = dog->gameObject();
  c.setPosition({3.3f, 0, 0});
  w.runFrame();
  EXPECT_TRUE(at(c, home->position()));
  EXPECT_TRUE(at(d, home->position()));

  // Both wait at home on each other now; the cat is carried off to its bowl.
  c.setPosition({-3.2f, 2.9f, 0});
  d.setPosition({3, 0, 0});
  w.runFrame();
  EXPECT_TRUE(at(c, {-3.2f, 2.9f, 0}));
  EXPECT_FALSE(cat->isdrag);
  EXPECT_FALSE(c.getComponent<BoxCollider2D>()->enabled());
  EXPECT_EQ(gm->counter, 1);
  for (int i = 0; i < 10; ++i) w.runFrame();
  EXPECT_EQ(gm->counter, 1) << "a locked piece reports once";
}

// A scene that left the references empty (or the arrays short) still runs the whole lesson.
TEST(Lesson4EmptyReferences, RunsToItsWin) {
  World w;
  MemoryPrefStore prefs;
  w.setPrefs(&prefs);
  auto* g = w.createObject("controller")->addComponent<gamecontroller4>();
  g->witchLevel = "game4";
  g->charrecter = {Ref<GameObject>(), Ref<GameObject>()};
  for (int i = 0; i < 60 * 31; ++i) w.runFrame();
  for (int i = 0; i < 6; ++i) g->checkgame();
  for (int i = 0; i < 60 * 6; ++i) w.runFrame();
  for (auto& line : w.log().lines()) EXPECT_EQ(line.find("error"), std::string::npos) << line;
  EXPECT_EQ(prefs.getInt("coins"), 5);
}

}  // namespace
}  // namespace mv

namespace mv::testing {
namespace {

// The finger keeps pressing towards a wrong house: the ball goes home on the first frame of
// contact and the finger no longer carries it, so the wrong-answer sound starts once, not once a
// frame, until the child lifts the finger and tries again.
TEST_F(LessonTest, Lesson4BallHeldOnAWrongHouseGoesHomeOnceAndStays) {
  load("game_4");
  until(30.1);
  GameObject* ball = world().findAny("ball_blue");
  GameObject* home = world().findAny("spot_blue");
  GameObject* wrong = world().findAny("house_green");
  ASSERT_TRUE(ball && home && wrong);
  Camera* cam = world().mainCamera();
  auto screen = [&](GameObject* o) {
    Vec3 p = cam->worldToScreen(o->position());
    return Vec2{p.x, p.y};
  };
  world().input().setPointer(screen(ball), true);
  frames(1);
  world().input().setPointerPosition(screen(wrong));
  frames(30);
  EXPECT_NEAR(ball->position().x, home->position().x, 1e-3);
  EXPECT_NEAR(ball->position().y, home->position().y, 1e-3);
  AudioSource* oups = world().findComponent<drag_game4>()->oups.get();
  ASSERT_NE(oups, nullptr);
  EXPECT_EQ(starts(oups), 1);
  // Pressed again, it follows the finger again.
  world().input().setPointerHeld(false);
  frames(1);
  world().input().setPointer(screen(ball), true);
  frames(1);
  world().input().setPointerPosition({screen(ball).x + 40, screen(ball).y});
  frames(1);
  EXPECT_GT(std::abs(ball->position().x - home->position().x), 0.2);
  EXPECT_EQ(starts(oups), 1);
}

}  // namespace
}  // namespace mv::testing

namespace mv {
namespace {

class Lesson6Test : public testing::LessonWorld {
 protected:
  void SetUp() override {
    LessonWorld::SetUp();
    for (GameObject*& s : stages) {
      s = w.createObject("stage");
      s->setActive(false);
    }
    gm = w.createObject("controller")->addComponent<gamecontroller6>();
    gm->firstgame = Ref<GameObject>(stages[0]);
    gm->seceondgame = Ref<GameObject>(stages[1]);
    gm->thirdgame = Ref<GameObject>(stages[2]);
    gm->forthGame = Ref<GameObject>(stages[3]);
    gm->witchLevel = "game6";
    gm->howMuch = 6;
  }
  std::array<int32_t, 4> counters() const { return {gm->counter1, gm->counter2, gm->counter3, gm->counter4}; }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) w.runFrame();
  }
  std::array<GameObject*, 4> stages{};
  gamecontroller6* gm = nullptr;
};

// Each report adds to its own stage's counter only; a stage number outside 1 to 4 adds nowhere.
TEST_F(Lesson6Test, AReportCountsForItsOwnStageOnly) {
  struct Case {
    int32_t stage;
    std::array<int32_t, 4> after;
  };
  const Case cases[] = {{1, {1, 0, 0, 0}}, {2, {0, 1, 0, 0}}, {3, {0, 0, 1, 0}}, {4, {0, 0, 0, 1}},
                        {0, {0, 0, 0, 0}}, {5, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {40, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    gm->counter1 = gm->counter2 = gm->counter3 = gm->counter4 = 0;
    gm->checkgame(c.stage);
    EXPECT_EQ(counters(), c.after) << "stage " << c.stage;
  }
}

// Stages open one after another, each 3 s after its fourth report; a fifth report of a finished
// stage moves nothing on.
TEST_F(Lesson6Test, FourReportsEndAStageOnceAndOpenTheNextThreeSecondsLater) {
  prefs.setInt("coins", 1);
  run(22.1);
  ASSERT_TRUE(stages[0]->activeSelf());
  for (int i = 0; i < 3; ++i) gm->checkgame(1);
  run(5);
  EXPECT_TRUE(stages[0]->activeSelf());
  EXPECT_FALSE(stages[1]->activeSelf());
  gm->checkgame(1);
  run(2.9);
  EXPECT_FALSE(stages[1]->activeSelf());
  run(0.2);
  EXPECT_TRUE(stages[1]->activeSelf());
  EXPECT_FALSE(stages[0]->activeSelf());
  gm->checkgame(1);  // a fifth press of stage 1 ends nothing
  run(0.1);
  for (int i = 0; i < 4; ++i) gm->checkgame(2);
  run(3.2);
  EXPECT_TRUE(stages[2]->activeSelf());
  for (int i = 0; i < 4; ++i) gm->checkgame(3);
  run(3.2);
  EXPECT_TRUE(stages[3]->activeSelf());
  EXPECT_FALSE(stages[2]->activeSelf());
  for (int i = 0; i < 4; ++i) gm->checkgame(4);
  run(2.9);
  EXPECT_EQ(prefs.getInt("coins"), 1);
  run(0.2);
  EXPECT_EQ(prefs.getInt("coins"), 16);
  run(10);
  EXPECT_EQ(prefs.getInt("coins"), 16) << "the win runs once";
}

}  // namespace
}  // namespace mv
