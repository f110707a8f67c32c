// Lessons 16 and 17 played on their own package scenes, for what the scenarios cannot see: how
// often a step starts, the tints a touch leaves, and the scenes as a child gets them (the pieces
// each task needs, clear straight ways to the targets, wrong things to touch).
#include "lessons/lessons_16_17.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lessons/lesson_harness.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/render.h"

namespace mv::testing {
namespace {



// Checks lessons 16 and 17 in two ways. Timed tests load a scene, run it to a step, tap or report
// to the controller, and read tints, colliders, animators and recorded play calls around the due
// moments. Scene tests run one frame only, then walk the components for links, task numbers and
// free space while the later steps are still hidden. Lesson 17 has two scenes under one controller
// type, told apart by its firsbook flag, so two of its tests loop over both and fetch the
// controller again after each load.
class Lessons16To17 : public LessonTest {
 protected:
  Color colorOf(const GameObject& o) { return o.getComponent<SpriteRenderer>()->color; }
};

// ------------------------------------------------------------------------------- lesson 16

TEST_F(Lessons16To17, Lesson16FifthPieceClosesTheStageOnceAndTakesTheUnplacedPiecesWithIt) {
  load("game_16");
  auto* gm = component<gamecontroller16>();
  until(8.1);
  ASSERT_TRUE(obj("door").activeInHierarchy());
  // Sent at about 8.1 seconds; the wait to 20 is far longer than the three-second close, so four
  // reports started no timer.
  for (int i = 0; i < 4; ++i) gm->checkgame(1);
  until(20);
  EXPECT_FALSE(gm->mashin1->activeSelf()) << "four pieces do not close the stage";
  gm->checkgame(1);
  const double fifth = now();
  // A sixth report while the close is still pending: it is counted, so counter1 ends at 6, but it
  // must not open the next step a second time.
  gm->checkgame(1);
  until(fifth + 2.95);
  EXPECT_FALSE(gm->mashin1->activeSelf());
  EXPECT_EQ(starts(gm->dialog[1].get()), 0);
  until(fifth + 3.05);
  EXPECT_TRUE(gm->mashin1->activeSelf());
  EXPECT_TRUE(gm->mashinWord->activeSelf());
  for (auto& piece : gm->chGame1) EXPECT_FALSE(piece->activeSelf()) << piece->name() << ", placed or not, goes";
  until(fifth + 30);
  EXPECT_EQ(starts(gm->dialog[1].get()), 1) << "a sixth report schedules nothing more";
  EXPECT_EQ(gm->counter1, 6);
}

TEST_F(Lessons16To17, Lesson16SceneGivesEachPieceItsOwnTargetAndAClearWayThere) {
  load("game_16");
  frames(1);
  auto* gm = component<gamecontroller16>();
  const std::vector<dragDame_16*> pieces = world().findComponents<dragDame_16>();
  ASSERT_EQ(pieces.size(), 5u);
  ASSERT_EQ(gm->chGame1.size(), pieces.size());
  std::vector<std::string> targets;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const dragDame_16& p = *pieces[i];
    const GameObject& piece = p.gameObject();
    EXPECT_EQ(gm->chGame1[i].get(), &piece) << "stage pieces in scene order";
    EXPECT_FALSE(piece.activeSelf()) << piece.name() << " waits for its stage";
    EXPECT_EQ(p.switchGame, 1);
    EXPECT_EQ(p.gm.get(), gm);
    EXPECT_NE(piece.getComponent<AudioSource>(), nullptr) << piece.name() << " has a sound of its own";
    targets.push_back(p.witchtarget);
    std::vector<GameObject*> named;
    // The piece refers to its target by name, so a second object of that name would make the
    // target ambiguous.
    for (GameObject* o : world().sceneOrder())
      if (o->name() == p.witchtarget) named.push_back(o);
    ASSERT_EQ(named.size(), 1u) << p.witchtarget;
    const GameObject& target = *named[0];
    ASSERT_NE(target.getComponent<BoxCollider2D>(), nullptr) << p.witchtarget;
    ASSERT_NE(p.falsepos.get(), nullptr);
    const auto& own = *piece.getComponent<BoxCollider2D>();
    for (BoxCollider2D* other : world().findComponents<BoxCollider2D>()) {
      const GameObject& o = other->gameObject();
      // Piece and target are left out: the piece overlaps its own collider at the start and has to
      // overlap the target at the end.
      if (&o == &piece || &o == &target) continue;
      // What is on screen with the pieces: the board and the other pieces.
      const bool piecePeer = std::any_of(gm->chGame1.begin(), gm->chGame1.end(),
                                         [&](const Ref<GameObject>& r) { return r.get() == &o; });
      // The sibling pieces are inactive this early but will stand on screen together, so they
      // count as obstacles although hidden; hidden objects of other steps do not.
      if (!o.activeInHierarchy() && !piecePeer) continue;
      const Extent them = extentAt(*other, o.position());
      // Samples the straight way at 101 points, from the start at k = 0 to the target at k = 100.
      // Going from x = -4 to x = 4, for example, k = 25 tests the piece at x = -2. Edges that
      // merely touch do not count as meeting.
      for (int k = 0; k <= 100; ++k) {
        const float f = k / 100.0f;
        const Vec3 from = piece.position(), to = target.position();
        const Vec3 at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0};
        if (extentAt(own, at).overlaps(them)) {
          ADD_FAILURE() << piece.name() << " carried to " << p.witchtarget << " meets " << o.name();
          break;
        }
      }
      // The place a piece is put back to is held to the same obstacles, so a return cannot cover
      // another piece.
      EXPECT_FALSE(extentAt(own, p.falsepos->position()).overlaps(them)) << piece.name() << " goes back onto " << o.name();
    }
  }
  // unique drops only neighbouring equals, so the names are sorted first; it returns the end
  // exactly when nothing was dropped.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end()) << "no two pieces share a target";
}

TEST_F(Lessons16To17, Lesson16TouchTasksCarryTheirNumbersAndSomethingWrong) {
  load("game_16");
  frames(1);
  auto* gm = component<gamecontroller16>();
  struct Task {
    GameObject* group;
    int32_t witch;
  };
  // The dragged pieces carry 1, so the touch tasks go on from 2. The groups are still hidden, so
  // the search under them has to reach inactive components too.
  for (const Task& t : {Task{gm->touchGame1.get(), 2}, Task{gm->colorGame.get(), 3}, Task{gm->touchGame2.get(), 4}}) {
    ASSERT_NE(t.group, nullptr);
    EXPECT_FALSE(t.group->activeSelf()) << t.group->name();
    const std::vector<touchGame_16*> touches = under<touchGame_16>(t.group);
    ASSERT_FALSE(touches.empty()) << t.group->name();
    int right = 0;
    for (touchGame_16* touch : touches) {
      EXPECT_EQ(touch->witchGame, t.witch) << touch->gameObject().name();
      // Adds 1 for a right piece and 0 for a wrong one; a total of 1 with more than one piece
      // means at least one is wrong.
      right += touch->isTrue;
    }
    EXPECT_EQ(right, 1) << t.group->name();
    EXPECT_GT(touches.size(), 1u) << t.group->name() << " has nothing wrong to touch";
  }
  for (auto& p : gm->chGame2) EXPECT_FALSE(p->activeSelf()) << p->name();
  for (GameObject* o : {gm->mashin1.get(), gm->mashin2.get(), gm->mashinWord.get(), gm->textbox.get()})
    EXPECT_FALSE(o->activeSelf()) << o->name();
}

// ------------------------------------------------------------------------------- lesson 17

TEST_F(Lessons16To17, Lesson17GreyTintsStayUntilTheColourTaskWhitensThemAndTheRightOneTurnsGreen) {
  load("game_17");
  auto* gm = component<gamecontroller17>();
  until(34.1);
  ASSERT_TRUE(obj("apple").getComponent<BoxCollider2D>()->enabled());
  tap("ball");
  tap("fish");
  EXPECT_EQ(colorOf(obj("ball")), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(colorOf(obj("fish")), (Color{0.5f, 0.5f, 0.5f, 1}));
  tap("apple");
  const double right = now();
  EXPECT_EQ(colorOf(obj("apple")), (Color{0, 1, 0, 1}));
  for (auto& o : gm->chGame1) EXPECT_FALSE(o->getComponent<BoxCollider2D>()->enabled()) << o->name();
  EXPECT_EQ(starts(gm->dialog[4].get()), 1);
  until(right + 4.95);
  EXPECT_EQ(colorOf(obj("ball")), (Color{0.5f, 0.5f, 0.5f, 1})) << "grey until the colour task";
  EXPECT_FALSE(gm->color->activeSelf());
  until(right + 5.05);
  EXPECT_TRUE(gm->color->activeSelf());
  // The reset covers the whole first task, the green right answer as well as the grey ones.
  for (auto& o : gm->chGame1) EXPECT_EQ(colorOf(*o), (Color{1, 1, 1, 1})) << o->name();
}

TEST_F(Lessons16To17, Lesson17PiecesWithoutTheTintFlagKeepTheirColourAndACharacterPlaysItsAnimation) {
  load("game_17_2");
  auto* gm = component<gamecontroller17>();
  frames(1);
  gm->game4();
  frames(1);
  touchGame_17* fish = obj("fish").getComponent<touchGame_17>();
  ASSERT_TRUE(fish->charrecter);
  EXPECT_FALSE(obj("fish").getComponent<Animator>()->enabled());
  tap("fish");
  EXPECT_TRUE(obj("fish").getComponent<Animator>()->enabled());
  // The colour task's pots carry no tint flag: a wrong pot keeps its own look.
  gm->game5();
  frames(1);
  const Color before = colorOf(obj("paint green"));
  tap("paint green");
  EXPECT_EQ(colorOf(obj("paint green")), before);
  // The wrong pot must leave the flag unset, otherwise the check after paint orange would pass
  // without that touch doing anything.
  EXPECT_FALSE(gm->color->getComponent<Animator>()->getBool("anim2"));
  tap("paint orange");
  EXPECT_TRUE(gm->color->getComponent<Animator>()->getBool("anim2"));
  EXPECT_FALSE(gm->color->getComponent<Animator>()->getBool("anim1")) << "the second book's flag only";
}

TEST_F(Lessons16To17, Lesson17SecondBookStartsAtOnceSkipsTheQuestionAndOnlyItWins) {
  struct Case {
    const char* scene;
    double touchTask;  // when the touch task opens
    int32_t coins;
  };
  // The second book reaches its touch task at 20 seconds, 14 sooner than the first, and finishing
  // it pays ten coins: 5 becomes 15, while the first stays at 5.
  for (const Case& c : {Case{"game_17", 34, 0}, Case{"game_17_2", 20, 10}}) {
    SCOPED_TRACE(c.scene);
    load(c.scene);
    world().prefs().setInt("coins", 5);
    auto* gm = component<gamecontroller17>();
    const bool first = std::string(c.scene) == "game_17";
    until(c.touchTask - 0.05);
    EXPECT_FALSE(gm->chGame1[0]->getComponent<BoxCollider2D>()->enabled());
    until(c.touchTask + 0.05);
    EXPECT_TRUE(gm->chGame1[0]->getComponent<BoxCollider2D>()->enabled());
    EXPECT_EQ(starts(gm->dialog[3].get()), 1);
    EXPECT_EQ(gm->firsbook, first);
    EXPECT_EQ(starts(gm->dialog[2].get()), first ? 1 : 0) << "the question is the first book's";
    EXPECT_EQ(starts(gm->dialog[0].get()), first ? 1 : 0) << "the greeting is the first book's";
    // Reports every task's end in one go, without a tap; the 12 seconds after it let the delayed
    // steps run out before the result is read.
    for (int k = 1; k <= 5; ++k) gm->checkgame(k);
    until(now() + 12);
    EXPECT_EQ(world().prefs().getInt("coins"), 5 + c.coins);
    if (first) {
      EXPECT_FALSE(gm->book1->activeSelf());
      EXPECT_TRUE(gm->book2->activeSelf());
      EXPECT_EQ(world().scenes().activeSceneName(), "game_17") << "the first book has no menu return of its own";
    } else {
      EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
    }
  }
}

TEST_F(Lessons16To17, Lesson17TasksCarryTheirNumbersAndShowTheirFirstRightPiece) {
  for (const char* scene : {"game_17", "game_17_2"}) {
    SCOPED_TRACE(scene);
    load(scene);
    frames(1);
    auto* gm = component<gamecontroller17>();
    // Each book has its own group for task 5, so the flag decides which one this scene must have
    // linked.
    GameObject* sabz = (gm->firsbook ? gm->sabzBtn1 : gm->sabzBtn2).get();
    ASSERT_NE(sabz, nullptr);
    struct Task {
      // A list, because the first task is a set of separate objects while the others each have one
      // group.
      std::vector<GameObject*> where;
      int32_t witch;
    };
    std::vector<GameObject*> objects;
    for (auto& o : gm->chGame1) objects.push_back(o.get());
    const Task tasks[] = {{objects, 1}, {{gm->color.get()}, 2}, {{gm->chooseCh1.get()}, 3},
                          {{gm->chooseCh2.get()}, 4}, {{sabz}, 5}};
    for (const Task& t : tasks) {
      std::vector<touchGame_17*> touches;
      // The component loop is the outer one, so touches keeps scene order; a component is taken
      // when it sits on one of the objects or anywhere below.
      for (touchGame_17* c : world().findComponents<touchGame_17>())
        for (GameObject* g : t.where)
          if (within(c->gameObject(), g)) touches.push_back(c);
      ASSERT_FALSE(touches.empty()) << "task " << t.witch;
      for (touchGame_17* c : touches) {
        EXPECT_EQ(c->witchGame, t.witch) << c->gameObject().name();
        EXPECT_EQ(c->gm.get(), gm);
        EXPECT_EQ(c->game1, t.witch == 1) << c->gameObject().name() << ": only the first task tints";
      }
      auto first = std::find_if(touches.begin(), touches.end(), [](touchGame_17* c) { return c->isTrue; });
      ASSERT_NE(first, touches.end()) << "task " << t.witch << " has no right answer";
      // In the second book these objects are visible from the start, so their colliders must be
      // off to keep early touches out.
      if (t.witch == 1) {
        EXPECT_NE(std::find_if(touches.begin(), touches.end(), [](touchGame_17* c) { return !c->isTrue; }), touches.end());
        for (touchGame_17* c : touches) EXPECT_FALSE(c->gameObject().getComponent<BoxCollider2D>()->enabled());
      }
      // The second book shows its objects as it starts; everything else waits for its step.
      for (GameObject* g : t.where)
        EXPECT_EQ(g->activeSelf(), t.witch == 1 && !gm->firsbook) << g->name();
    }
    // Animators the steps switch on start off, but for the second book's own, on from its start.
    for (GameObject* b : {gm->book1.get(), gm->book2.get()})
      if (b && b != gm->mybook.get()) EXPECT_FALSE(b->getComponent<Animator>()->enabled()) << b->name();
    ASSERT_NE(gm->mybook.get(), nullptr);
    EXPECT_EQ(gm->mybook->getComponent<Animator>()->enabled(), !gm->firsbook);
  }
}

}  // namespace
}  // namespace mv::testing
