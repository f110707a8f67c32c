// Lesson 5 on a small world of its own: the timeline from the greeting to stage 1, the stage ends
// that each fire once, the win, and the piece that goes back from anything but its target at once.
#include "lessons/lessons_4_6.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/world.h"
namespace mv {
namespace {

class Lesson5Test : public testing::LessonWorld {
 protected:
  void SetUp() override {
    LessonWorld::SetUp();
    speaker = w.createObject(lesson::kSpeakerHats)->addComponent<Animator>();
    lips = w.createObject(lesson::kLips)->addComponent<Animator>();
    tutorial = hidden("tutorial");
    back = hidden("backL2");
    loading = hidden("loading");
    gm = w.createObject("controller")->addComponent<gamecontroller5>();
    gm->animAmozesh = Ref<GameObject>(tutorial);
    gm->backL2 = Ref<GameObject>(back);
    gm->loadingScreen = Ref<GameObject>(loading);
    gm->witchLevel = "game5";
    gm->howMuch = 5;
    // Stage 1 and stage 3 get seven objects each and stage 2 gets three. All start inactive, so
    // shown() counts only what the controller has opened.
    for (int i = 0; i < 7; ++i) {
      gm->objects.emplace_back(hidden("one"));
      gm->objects3.emplace_back(hidden("three"));
    }
    for (int i = 0; i < 3; ++i) gm->objects2.emplace_back(hidden("two"));
  }
  GameObject* hidden(const char* name) {
    GameObject* o = w.createObject(name);
    o->setActive(false);
    return o;
  }
  static int shown(const std::vector<Ref<GameObject>>& v) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [](auto& r) { return r->activeSelf(); }));
  }
  int logged(const std::string& line) {
    const auto& l = w.log().lines();
    return static_cast<int>(std::count(l.begin(), l.end(), line));
  }
  // Seconds since the frame in which the components started, as a scene counts them.
  double now() const { return w.sceneTime() - origin; }
  // Runs at least one frame even for until(0), because the components start in the first frame.
  // That frame's time becomes the origin for all later times. The small tolerance keeps rounding
  // from adding a frame.
  void until(double t) {
    w.runFrame();
    if (origin < 0) origin = w.sceneTime();
    while (now() < t - 1e-6) w.runFrame();
  }
  // The frame in which the controller sees a report made between frames.
  double seen() {
    w.runFrame();
    return now();
  }
  // Negative means that no frame has run through until() yet.
  double origin = -1;

  Animator *speaker = nullptr, *lips = nullptr;
  GameObject *tutorial = nullptr, *back = nullptr, *loading = nullptr;
  gamecontroller5* gm = nullptr;
};

TEST_F(Lesson5Test, GreetingTutorialThenStageOneShownOneByOne) {
  // Higher than this lesson's 5, so the check below can tell a plain write from one that keeps the
  // larger value.
  prefs.setInt("levels", 12);
  until(0);
  EXPECT_EQ(prefs.getInt("levels"), 5) << "the first play writes its level, even a lower one";
  EXPECT_EQ(prefs.getInt("game5"), 1);
  EXPECT_TRUE(lips->getBool("dontspeak"));
  until(0.98);
  EXPECT_FALSE(speaker->getBool("move"));
  until(1.0);
  EXPECT_TRUE(speaker->getBool("move"));
  until(9.48);
  EXPECT_FALSE(tutorial->activeSelf());
  until(9.5);
  EXPECT_TRUE(tutorial->activeSelf());
  until(28.98);
  EXPECT_FALSE(back->activeSelf());
  until(29.0);
  EXPECT_FALSE(tutorial->activeSelf());
  EXPECT_TRUE(back->activeSelf());
  EXPECT_EQ(shown(gm->objects), 0);
  // The first object comes 0.2 s after the tutorial closes, then one every 0.7 s. The seventh is
  // due at 29.2 + 6 * 0.7 = 33.4 s.
  until(29.2);
  EXPECT_EQ(shown(gm->objects), 1);
  EXPECT_TRUE(gm->objects[0]->activeSelf());
  until(29.88);
  EXPECT_EQ(shown(gm->objects), 1);
  until(29.9);
  EXPECT_EQ(shown(gm->objects), 2);
  until(33.4);
  EXPECT_EQ(shown(gm->objects), 7);
  until(40);
  EXPECT_EQ(gm->scount, 7) << "later appear calls do nothing";
}

TEST_F(Lesson5Test, EachStageEndsOnceTwoSecondsAfterItsFirstRightDrop) {
  prefs.setInt("coins", 3);
  until(40);
  gm->checkgame(1);
  const double t1 = seen();
  until(t1 + 0.5);
  // Half a second into the wait, this report must neither restart the two seconds nor end the
  // stage a second time. The stage still ends at t1 + 2, and "win lvl1" is logged once.
  gm->checkgame(1);  // a second right drop of the same stage
  until(t1 + 1.98);
  EXPECT_EQ(shown(gm->objects), 7);
  until(t1 + 2.0);
  EXPECT_EQ(shown(gm->objects), 0);
  EXPECT_EQ(shown(gm->objects2), 0);
  until(t1 + 2.2);
  // Stage 2 shows its three objects together, unlike the one-by-one opening of stage 1.
  EXPECT_EQ(shown(gm->objects2), 3);
  EXPECT_EQ(logged("win lvl1"), 1);

  // The sum of 1 is what stage 1 left behind, so the stray numbers have added nothing.
  for (int stray : {0, 4, -1}) gm->checkgame(stray);
  EXPECT_EQ(gm->counter1 + gm->counter2 + gm->counter3, 1) << "a stage outside 1 to 3 changes nothing";

  gm->checkgame(2);
  const double t2 = seen();
  until(t2 + 1);
  gm->checkgame(2);
  until(t2 + 2.0);
  EXPECT_EQ(shown(gm->objects2), 0);
  until(t2 + 2.2);
  // Two openings of stage 3 would run two series of appear calls, and the count would then rise
  // faster than one per 0.7 s.
  EXPECT_EQ(gm->scount3, 1);
  until(t2 + 2.9);
  EXPECT_EQ(gm->scount3, 2) << "stage 3 opened once: one appear call per 0.7 s";

  gm->checkgame(3);
  const double t3 = seen();
  until(t3 + 1);
  gm->checkgame(3);
  until(t3 + 1.98);
  EXPECT_EQ(prefs.getInt("coins"), 3);
  until(t3 + 2.0);
  // The win adds 9 to the 3 coins set at the start. A second win, from the repeated report at t3 +
  // 1, would make it 21.
  EXPECT_EQ(prefs.getInt("coins"), 12);
  EXPECT_EQ(logged("get coin : 12"), 1);
  until(t3 + 6.98);
  EXPECT_FALSE(loading->activeSelf());
  // The loading screen follows five seconds after the win at t3 + 2.
  until(t3 + 7.0);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_EQ(prefs.getInt("coins"), 12) << "the win runs once";
}

// The report comes when only the first object is out and the others are still due up to 33.4 s.
// The stage ends about two seconds later, and from then on the remaining appear calls must not
// bring stage 1 objects back.
TEST_F(Lesson5Test, AQuickFirstDropLeavesNoStageOneObjectOverStageTwo) {
  until(29.2);
  gm->checkgame(1);
  until(40);
  EXPECT_EQ(shown(gm->objects), 0);
  EXPECT_EQ(shown(gm->objects2), 3);
}

// Keep-in-view moves the depth; positions are compared in the plane.
bool at(const GameObject& o, Vec3 p) {
  return std::abs(o.position().x - p.x) < 1e-4f && std::abs(o.position().y - p.y) < 1e-4f;
}

TEST_F(Lesson5Test, APieceGoesBackFromAnythingButItsTargetAndLocksAtItsPlace) {
  GameObject* back = w.createObject("back place");
  back->setPosition({-6, -3, 0});
  GameObject* place = w.createObject("place on the basket");
  // Half a unit above the basket, so the check can tell a piece locked at its own place from one
  // moved to the target.
  place->setPosition({5, 3.5f, 0});
  GameObject* o = w.createObject("apple");
  o->addComponent<BoxCollider2D>();
  auto* p = o->addComponent<dargG5>();
  // The target is matched as a part of the name: "red basket" holds the word and "red tree" does
  // not.
  p->witchtarget = "basket";
  // The stage number the piece reports, which is why the right drop below raises counter2 alone.
  p->switchGame = 2;
  p->mypos = Ref<GameObject>(place);
  p->falsepos = Ref<GameObject>(back);
  p->gm = Ref<gamecontroller5>(gm);
  for (auto [name, where] : {std::pair{"red tree", Vec3{0, 3, 0}}, std::pair{"red basket", Vec3{5, 3, 0}}}) {
    GameObject* t = w.createObject(name);
    t->setPosition(where);
    t->addComponent<BoxCollider2D>();
  }
  until(1);
  EXPECT_TRUE(p->isdrag);
  o->setPosition({0.2f, 3.1f, 0});  // onto the tree
  w.runFrame();
  // One frame is enough: the piece is sent back on contact, without waiting for a release. It
  // stays draggable and reports nothing to the controller.
  EXPECT_TRUE(at(*o, back->position()));
  EXPECT_TRUE(p->isdrag);
  EXPECT_EQ(gm->counter2, 0);
  EXPECT_EQ(logged("go"), 1);

  o->setPosition({4.9f, 3.1f, 0});  // onto the basket, whose name holds the word
  w.runFrame();
  EXPECT_TRUE(at(*o, place->position()));
  EXPECT_FALSE(p->isdrag);
  EXPECT_FALSE(o->getComponent<BoxCollider2D>()->enabled());
  EXPECT_EQ(gm->counter2, 1);
  EXPECT_EQ(gm->counter1 + gm->counter3, 0);
  // The piece still lies near the basket, so an unlocked one would log again. The two "go" lines
  // are one for the tree and one for the basket.
  for (int i = 0; i < 5; ++i) w.runFrame();
  EXPECT_EQ(logged("go"), 2) << "a locked piece no longer checks";
}

}  // namespace
}  // namespace mv
