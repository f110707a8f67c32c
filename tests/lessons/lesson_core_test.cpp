/*
 * Checks the helpers that the lesson controllers share, each on its own: lip flags and the lookup
 * of the lips, colliders switched as a group, pieces held in view or under a pointer, the judging
 * of drops and touches, and the counters that lead to the next stage. Most tests build a few
 * objects and call one helper directly. Only the touchObject test runs frames, because its delay
 * needs time to pass. The drop rules are a table of cases, each with its own world.
 */
#include "lessons/lesson_core.h"

#include <gtest/gtest.h>

#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {
namespace {

// 10 units high, 17.78 wide: 108 pixels a unit.
using CoreTest = testing::LessonWorld;

// Goes through on, on again and off again, so both a change and a repeated call must leave the
// flags opposite.
TEST_F(CoreTest, LipSyncLeavesExactlyOneFlagSet) {
  auto* lips = w.createObject(lesson::kLips)->addComponent<Animator>();
  for (bool speaking : {false, true, true, false}) {
    lesson::lipSync(w, speaking);
    EXPECT_EQ(lips->getBool("speak"), speaking);
    EXPECT_EQ(lips->getBool("dontspeak"), !speaking);
  }
}

// A controller's kept lookup answers as a fresh find would after every change that can move the
// answer: the lips made late, a second one waking in front of them, deactivated, renamed,
// renamed back, destroyed, an animator added to lips that had none.
TEST_F(CoreTest, KeptLipsLookupFollowsTheLipsThroughChanges) {
  // One lookup object is used through the whole test, so each step starts from the answer it kept
  // before the change.
  lesson::NamedAnimator kept(lesson::kLips);
  EXPECT_EQ(kept.get(w), nullptr) << "no lips yet";

  GameObject* holder = w.createObject("holder");
  GameObject* later = w.createObject(lesson::kLips);
  auto* laterAnim = later->addComponent<Animator>();
  EXPECT_EQ(kept.get(w), laterAnim);

  // Made last, but under a parent that was created before the other lips, so it comes first in
  // scene order. Creation order alone would give the wrong answer.
  GameObject* front = w.createObject(lesson::kLips, holder);  // earlier in scene order
  front->setActive(false);
  auto* frontAnim = front->addComponent<Animator>();
  EXPECT_EQ(kept.get(w), laterAnim) << "an inactive one is passed over";
  front->setActive(true);
  EXPECT_EQ(kept.get(w), frontAnim) << "the first active one in scene order";
  // Only the parent is switched. The object's own flag stays on, so the lookup must go by whether
  // it is active in the scene.
  holder->setActive(false);
  EXPECT_EQ(kept.get(w), laterAnim) << "its parent went inactive";
  holder->setActive(true);
  EXPECT_EQ(kept.get(w), frontAnim);
  front->setName("mouth");
  EXPECT_EQ(kept.get(w), laterAnim) << "the found one renamed";
  // The answer kept at this point is still alive, active and rightly named. Checking only that
  // object would miss the one that now comes before it.
  front->setName(lesson::kLips);
  EXPECT_EQ(kept.get(w), frontAnim) << "one earlier in scene order renamed to lips";
  front->setName("mouth");
  // The other one is called "mouth" by now, so no lips are left at all.
  w.destroy(later);
  EXPECT_EQ(kept.get(w), nullptr) << "the rest destroyed";

  GameObject* bare = w.createObject(lesson::kLips);
  EXPECT_EQ(kept.get(w), nullptr) << "lips without an animator";
  // Neither a name nor an active state changes here, so the new component alone must make the
  // lookup search again.
  auto* added = bare->addComponent<Animator>();
  EXPECT_EQ(kept.get(w), added);
  lesson::lipSync(w, true, kept);
  EXPECT_TRUE(added->getBool("speak"));
  EXPECT_FALSE(added->getBool("dontspeak"));
}

TEST_F(CoreTest, TargetOnlyCollidersLeaveOnlyTheTargetTouchable) {
  std::vector<Ref<GameObject>> objs;
  for (int i = 0; i < 4; ++i) {
    std::string name = "c";
    name += std::to_string(i);
    GameObject* o = w.createObject(name);
    o->addComponent<BoxCollider2D>();
    objs.emplace_back(o);
  }
  objs.emplace_back(nullptr);  // an unused entry of the array
  // The number is an index from zero: entry 2 keeps its collider and the others lose theirs. The
  // null entry must be passed over, here and in setBoxColliders.
  lesson::targetOnlyColliders(objs, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(objs[i]->getComponent<BoxCollider2D>()->enabled(), i == 2) << i;
  // Gives the touch back to all of them, whatever the call before left on or off.
  lesson::setBoxColliders(objs, true);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(objs[i]->getComponent<BoxCollider2D>()->enabled());
}

TEST_F(CoreTest, KeepInViewClampsAllThreeViewportCoordinates) {
  struct Case {
    Vec3 from, to;
  };
  // The view spans x in [-8.89, 8.89], y in [-5, 5]; depth 0..1 in front of the camera at z = -10.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -9}},          // inside, but 10 units deep: brought to 1 unit in front
      {{12, 1, -9.5f}, {8.889f, 1, -9.5f}},
      {{-20, -7, -9}, {-8.889f, -5, -9}},
      {{3, 9, -12}, {3, 5, -10}},        // behind the camera: onto its plane
  };
  GameObject* o = w.createObject("piece");
  for (const auto& c : cases) {
    o->setPosition(c.from);
    // Each coordinate is clamped separately. With the camera at z = -10, depths 0 to 1 mean z from
    // -10 to -9, so a piece at z = 0 is pulled to -9 while its x and y stay.
    lesson::keepInView(*o, camera);
    Vec3 p = o->position();
    EXPECT_NEAR(p.x, c.to.x, 1e-3);
    EXPECT_NEAR(p.y, c.to.y, 1e-3);
    EXPECT_NEAR(p.z, c.to.z, 1e-3);
  }
}

TEST_F(CoreTest, FingerFollowPutsTheCentreUnderThePointerAtDepthZero) {
  GameObject* o = w.createObject("piece");
  o->setPosition({1, 1, -9});
  // At 108 pixels a unit, 216 pixels right of the centre is x = 2 and 108 pixels below it is y =
  // -1. The old depth of -9 is replaced by exactly 0.
  lesson::fingerFollow(*o, camera, {960 + 216, 540 - 108});
  EXPECT_NEAR(o->position().x, 2, 1e-4);
  EXPECT_NEAR(o->position().y, -1, 1e-4);
  EXPECT_EQ(o->position().z, 0);
}

TEST_F(CoreTest, DimHalvesTheAlphaAndKeepsTheColour) {
  GameObject* o = w.createObject("friend");
  auto* s = o->addComponent<SpriteRenderer>();
  s->color = {0.2f, 0.4f, 0.6f, 1};
  lesson::dim(o);
  EXPECT_EQ(s->color, (Color{0.2f, 0.4f, 0.6f, 0.5f}));
  lesson::dim(nullptr);  // a missing object is left alone
}

TEST_F(CoreTest, TouchObjectSwitchesItsColliderOff0Point9SecondsAfterThePress) {
  GameObject* o = w.createObject("bell");
  auto* box = o->addComponent<BoxCollider2D>();
  box->size = {2, 2};
  o->addComponent<touchObject>();
  // Lets the component start before the press, so the press falls in a frame of its own.
  w.runFrame();
  w.input().setPointer({960, 540}, true);  // the screen centre, on the bell
  w.runFrame();
  const double pressed = w.time();
  // Released at once, which shows that the delay runs from the press and does not need the pointer
  // held.
  w.input().setPointerHeld(false);
  // The collider is checked in each frame before the 0.9 s are over, so switching it off early
  // fails too.
  while (w.time() < pressed + 0.9 - 1e-6) {
    EXPECT_TRUE(box->enabled()) << "at " << w.time() - pressed;
    w.runFrame();
  }
  EXPECT_FALSE(box->enabled());
}


struct DropCase {
  const char* what;
  const char* other;
  lesson::DropRule rule;
  // `isdrag` is passed on by reference, and a right drop clears it. `ismouseup` decides the result
  // only under a rule that waits for the release.
  bool isdrag, ismouseup;
  lesson::Drop expect;
  bool atTarget, atFalse;  // neither: the piece stays where it was let go
};

class DropTest : public ::testing::TestWithParam<DropCase> {};

// The start, the other object and the home place are three different points, so the final position
// tells whether the piece was taken by the target, sent back or left alone.
TEST_P(DropTest, JudgesTheContact) {
  const DropCase& c = GetParam();
  World w;
  GameObject* piece = w.createObject("apple piece");
  auto* box = piece->addComponent<BoxCollider2D>();
  const Vec3 start{1, 1, 0};
  piece->setPosition(start);
  GameObject* other = w.createObject(c.other);
  other->setPosition({5, 2, 0});
  GameObject* home = w.createObject("home");
  home->setPosition({-3, -2, 0});
  // A local copy, because the call may change it and the case itself is constant.
  bool isdrag = c.isdrag;
  auto got = lesson::dropCheck(*piece, *other, "basket", c.rule, isdrag, c.ismouseup, nullptr, home, nullptr, nullptr);
  EXPECT_EQ(got, c.expect);
  Vec3 p = piece->position();
  EXPECT_EQ(p == other->position(), c.atTarget);
  EXPECT_EQ(p == home->position(), c.atFalse);
  if (!c.atTarget && !c.atFalse) {
    EXPECT_EQ(p, start);
  }
  // Only a right drop locks the piece, by switching its collider off and clearing `isdrag`. After
  // a wrong drop or none, both are as they were.
  EXPECT_EQ(box->enabled(), c.expect != lesson::Drop::Right);
  EXPECT_EQ(isdrag, c.expect == lesson::Drop::Right ? false : c.isdrag);
}

using lesson::Drop;
using lesson::DropRule;
// The rule's values, in order: the name may merely contain the target word, the piece must still
// be draggable, a wrong contact waits for the release, and a right piece moves to the target. With
// {} the name must be equal and a wrong piece goes back at once.
INSTANTIATE_TEST_SUITE_P(
    Pieces, DropTest,
    ::testing::Values(
        DropCase{"right by equality", "basket", {}, true, false, Drop::Right, true, false},
        DropCase{"equality needs the whole name", "red basket", {}, true, false, Drop::Wrong, false, true},
        DropCase{"right by containment", "red basket", {true}, true, false, Drop::Right, true, false},
        DropCase{"right by containment stays where let go", "red basket", {true, true, false, false}, true, false,
                 Drop::Right, false, false},
        DropCase{"containment is case sensitive", "Basket", {true}, true, false, Drop::Wrong, false, true},
        DropCase{"right but no longer draggable", "basket", {}, false, false, Drop::Wrong, false, true},
        DropCase{"right, draggability not tested", "basket", {false, false}, false, false, Drop::Right, true, false},
        DropCase{"wrong while held returns at once", "tree", {}, true, false, Drop::Wrong, false, true},
        DropCase{"wrong while held waits for the release", "tree", {false, true, true}, true, false, Drop::Nothing,
                 false, false},
        DropCase{"wrong after the release returns", "tree", {false, true, true}, true, true, Drop::Wrong, false,
                 true}),
    [](const auto& info) {
      // Commas are replaced as well as spaces, since GoogleTest accepts neither in a test name.
      std::string n = info.param.what;
      for (auto& ch : n)
        if (ch == ' ' || ch == ',') ch = '_';
      return n;
    });

// Below the need of 3 nothing changes. At 3 the counter goes back to 0 and the stage number rises
// by one, so the same call straight afterwards finds 0 of 3 and does nothing.
TEST(StageForms, CountedReportResetsAndAdvancesOnlyAtTheNeed) {
  int32_t counter = 2, witch = 0;
  EXPECT_FALSE(lesson::countedReport(counter, 3, witch));
  EXPECT_EQ(counter, 2);
  counter = 3;
  EXPECT_TRUE(lesson::countedReport(counter, 3, witch));
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(witch, 1);
  EXPECT_FALSE(lesson::countedReport(counter, 3, witch));
  EXPECT_EQ(witch, 1);
}

// This form leaves the counter alone and clears the guard instead. Without the guard it would fire
// again in each later frame, because the counter stays at the need. The caller must set the guard
// again before another use.
TEST(StageForms, WatchedCounterFiresOncePerGuard) {
  bool guard = true;
  EXPECT_FALSE(lesson::watchedCounter(1, 2, guard));
  EXPECT_TRUE(guard);
  EXPECT_TRUE(lesson::watchedCounter(2, 2, guard));
  EXPECT_FALSE(guard);
  EXPECT_FALSE(lesson::watchedCounter(2, 2, guard)) << "a second frame at the need does nothing";
}

// Stages count from 1 and the list from 0: opening stage 2 switches games[0] off and games[1] on.
// Stage 1 has no group before it to switch off.
TEST(StageForms, OpenStageSwapsTheGroups) {
  World w;
  std::vector<Ref<GameObject>> games;
  for (const char* n : {"game1", "game2", "game3"}) {
    GameObject* g = w.createObject(n);
    g->setActive(false);
    games.emplace_back(g);
  }
  lesson::openStage(games, 1);
  EXPECT_TRUE(games[0]->activeSelf());
  lesson::openStage(games, 2);
  EXPECT_FALSE(games[0]->activeSelf());
  EXPECT_TRUE(games[1]->activeSelf());
  lesson::openStage(games, 3);
  EXPECT_FALSE(games[1]->activeSelf());
  EXPECT_TRUE(games[2]->activeSelf());
  lesson::openStage(games, 4);  // past the last group: the last goes off, nothing else happens
  EXPECT_FALSE(games[2]->activeSelf());
}

TEST(TouchAnswer, RightLocksAndDimsWrongChangesNothing) {
  World w;
  GameObject* o = w.createObject("red balloon");
  auto* box = o->addComponent<BoxCollider2D>();
  auto* s = o->addComponent<SpriteRenderer>();
  s->color = {1, 0, 0, 1};
  // Asked three times, so an effect that builds up over several wrong touches would show in the
  // collider or the colour.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lesson::touchAnswer(*o, false, nullptr, nullptr));
  EXPECT_TRUE(box->enabled());
  EXPECT_EQ(s->color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(lesson::touchAnswer(*o, true, nullptr, nullptr));
  EXPECT_FALSE(box->enabled());
  EXPECT_EQ(s->color, (Color{1, 0, 0, 0.5f}));
}

}  // namespace
}  // namespace mv
