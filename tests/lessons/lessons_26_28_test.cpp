// Lessons 26 and 28 played on their own package scenes, for what the scenarios cannot see: how
// often a clip starts, a sprite hidden by sinking, the steps a scene may call that the lessons
// lack, and the scenes as a child gets them (the pieces each stage needs, clear straight ways to
// the water and the basket, places that touch nothing).
#include "lessons/lessons_26_28.h"

#include <cmath>
#include <string>
#include <vector>

#include "lessons/lesson_harness.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace mv::testing {
namespace {



// Each test loads one lesson scene, advances it with `until` or `frames`, then acts on it either
// with a simulated finger or by calling the controller's steps directly. What happened is read
// back from clip start counts, active flags, coins, log lines and component state. The pointer and
// the playing clips belong to the world, so `carry` lifts the finger before it returns, and tests
// about sound begin by silencing what the scene started. The two geometry checks work on box
// extents at computed positions and leave the pieces where they are.
class Lessons26To28 : public LessonTest {
 protected:
  GameObject& named(const std::string& name) {
    GameObject* o = world().findAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // The active objects of that name.
  std::vector<GameObject*> activeNamed(const std::string& name) {
    // A list is returned, not the first match, so that callers can assert that exactly one such
    // object is active in the open stage.
    std::vector<GameObject*> out;
    for (GameObject* o : world().activeObjects())
      if (o->name() == name) out.push_back(o);
    return out;
  }
  Vec2 screenOf(Vec3 at) {
    const Vec3 s = world().mainCamera()->worldToScreen(at);
    return {s.x, s.y};
  }
  // A finger presses the piece, carries it to `to` and lets go there; one frame more brings the
  // contacts of where it was let go.
  void carry(GameObject& piece, Vec3 to) {
    // The press gets a frame of its own before the pointer moves; otherwise the finger would first
    // be seen down at the target and not on the piece.
    world().input().setPointer(screenOf(piece.position()), true);
    frames(1);
    // The pointer is held at the target for two frames and then released without moving, so the
    // let-go happens at `to`.
    world().input().setPointer(screenOf(to), true);
    frames(2);
    world().input().setPointerHeld(false);
    frames(2);
  }
  bool lipsSpeak() { return named("lips").getComponent<Animator>()->getBool("speak"); }
  Rigidbody2D& bodyOf(GameObject& o) { return *o.getComponent<Rigidbody2D>(); }
  // Silencing the sources first makes a later reading of the lips or of a playing clip depend on
  // what the test itself starts.
  void stopAll() {
    for (AudioSource* a : world().findComponents<AudioSource>()) a->stop();
  }
  // Every active box collider but the piece's own and the target's meets neither the piece where
  // it rests nor the piece carried straight from there to the target's centre.
  void expectClearWay(const BoxCollider2D& own, const GameObject& target) {
    const GameObject& piece = own.gameObject();
    for (BoxCollider2D* other : world().findComponents<BoxCollider2D>()) {
      const GameObject& o = other->gameObject();
      // The world's component list also holds objects of closed stages, so inactive objects and
      // disabled colliders must be skipped here or they would count as obstacles.
      if (&o == &piece || &o == &target || !o.activeInHierarchy() || !other->enabled()) continue;
      const Extent them = extentAt(*other, o.position());
      const Vec3 from = piece.position(), to = target.position();
      // The way is sampled at 101 points: k = 0 is the resting place and k = 100 the target's
      // centre. On a way 10 units long, neighbouring samples lie 0.1 apart.
      for (int k = 0; k <= 100; ++k) {
        const float f = k / 100.0f;
        const Vec3 at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0};
        if (extentAt(own, at).overlaps(them)) {
          // k = 0 means the two already touch at rest, and the message says so. The break after it
          // reports each obstacle once and not once per sample.
          ADD_FAILURE() << piece.name() << (k ? " carried to " + target.name() + " meets " : " rests on ") << o.name();
          break;
        }
      }
    }
  }
  // The only collider a piece let go at the target's centre overlaps is the target's.
  void expectOnlyTargetAtItsCentre(const BoxCollider2D& own, const GameObject& target) {
    const Extent at = extentAt(own, target.position());
    for (BoxCollider2D* other : world().findComponents<BoxCollider2D>()) {
      const GameObject& o = other->gameObject();
      if (&o == &own.gameObject() || !o.activeInHierarchy() || !other->enabled()) continue;
      // One comparison checks both directions: the target has to overlap the piece, and every
      // other collider looked at must not.
      EXPECT_EQ(at.overlaps(extentAt(*other, o.position())), &o == &target)
          << own.gameObject().name() << " let go on " << target.name() << " and " << o.name();
    }
  }
};

// ------------------------------------------------------------------------------- lesson 26

TEST_F(Lessons26To28, Lesson26SinkingHidesAndKeepsTheColliderFloatingKeepsTheLookAndLosesIt) {
  load("game_26");
  // The stage groups start inactive, so the test waits until the first one is open before touching
  // its pieces.
  until(5.1);
  auto* gm = component<gamecontroller_26>();
  GameObject& water = named("water");
  const std::vector<dargGmae_26*> pieces = world().findComponents<dargGmae_26>();
  ASSERT_GE(pieces.size(), 2u);
  // Another test asserts that the first two pieces of this stage are one that sinks and one that
  // floats, so the pair covers both outcomes.
  for (dargGmae_26* p : {pieces[0], pieces[1]}) {
    GameObject& o = p->gameObject();
    // `before` is 0 for the first piece and 1 for the second, and it serves as the base for the
    // splash count as well as for the counter.
    const int before = gm->counter;
    carry(o, water.position());
    EXPECT_EQ(bodyOf(o).bodyType, RigidbodyType2D::Kinematic) << o.name() << " stands still where it met the water";
    // Standing still is checked straight after the drop; the changes of look and collider get 0.4
    // s to take effect.
    until(now() + 0.4);
    EXPECT_EQ(gm->counter, before + 1) << o.name();
    const bool sinks = p->underWater;
    EXPECT_EQ(o.getComponent<SpriteRenderer>()->enabled(), !sinks) << o.name();
    EXPECT_EQ(o.getComponent<BoxCollider2D>()->enabled(), sinks) << o.name();
    EXPECT_EQ(o.getComponent<Animator>()->enabled(), !sinks) << o.name();
    // The second piece expects two starts of its own `drop`, which holds because both pieces play
    // the same source.
    EXPECT_EQ(starts(p->drop.get()), before + 1) << o.name() << ": the splash sounds once for each";
  }
  // Lying in the water, neither counts again; a press over the sunk one reaches the water, not it.
  GameObject& sunk = pieces[0]->gameObject();
  const Vec3 at = sunk.position();
  world().input().setPointer(screenOf(at), true);
  frames(1);
  // The finger moves 2 left and 3 up, so a piece that followed it would miss the 1e-3 tolerance
  // below by far.
  world().input().setPointer(screenOf({at.x - 2, at.y + 3, 0}), true);
  frames(2);
  world().input().setPointerHeld(false);
  until(now() + 2);
  EXPECT_EQ(gm->counter, 2);
  EXPECT_NEAR(sunk.position().x, at.x, 1e-3);
  EXPECT_NEAR(sunk.position().y, at.y, 1e-3);
}

TEST_F(Lessons26To28, Lesson26FifthCountEndsTheWaterStageOnce) {
  load("game_26");
  until(5.1);
  auto* gm = component<gamecontroller_26>();
  // Setting the counter directly stands in for four drops; three frames at 4 show that the stage
  // end does not come early.
  gm->counter = 4;
  frames(3);
  EXPECT_EQ(starts(gm->narition[0].get()), 0) << "four do not end the stage";
  gm->counter = 5;
  frames(1);
  const double fifth = now();
  // The count is back at 0 in the same frame that starts the praise, so the next stage begins
  // counting from nothing.
  EXPECT_EQ(gm->counter, 0);
  EXPECT_EQ(starts(gm->narition[0].get()), 1);
  // Looking 0.05 s before and after pins the change of stage to 4 s after the fifth count.
  until(fifth + 3.95);
  EXPECT_TRUE(gm->games[0]->activeSelf());
  until(fifth + 4.05);
  EXPECT_FALSE(gm->games[0]->activeSelf());
  EXPECT_TRUE(gm->games[1]->activeSelf());
  // The long wait would reveal an ending or an opening that repeats, since either would raise its
  // clip's start count above 1.
  until(fifth + 20);
  EXPECT_EQ(starts(gm->narition[0].get()), 1);
  EXPECT_EQ(starts(gm->dialog[1].get()), 1) << "stage 2 opens once";
}

TEST_F(Lessons26To28, Lesson26StepsPastItsArraysLogAndDoNothing) {
  load("game_26");
  until(8);
  auto* gm = component<gamecontroller_26>();
  ASSERT_EQ(gm->games.size(), 3u);
  ASSERT_EQ(gm->dialog.size(), 3u);
  ASSERT_EQ(gm->narition.size(), 3u);
  const int32_t coins = app_->prefs().getInt("coins");
  // With three entries the valid indices are 0 to 2. `game4` would need index 3 and `game5` index
  // 4, while `checkgame(4)` would need praise 3.
  gm->game4();
  gm->game5();
  gm->checkgame(4);
  EXPECT_TRUE(logged("gamecontroller_26 has no stage 4: nothing opens"));
  EXPECT_TRUE(logged("gamecontroller_26 has no stage 5: nothing opens"));
  EXPECT_TRUE(logged("gamecontroller_26 has no praise 3: game6 is not scheduled"));
  // The wait gives a step scheduled by mistake time to run, so that it would show in the groups,
  // the coins or the scene name.
  until(now() + 10);
  EXPECT_TRUE(gm->games[0]->activeSelf()) << "the water stage goes on";
  EXPECT_FALSE(gm->games[2]->activeSelf());
  EXPECT_EQ(app_->prefs().getInt("coins"), coins) << "no game6 came of it";
  EXPECT_EQ(world().scenes().activeSceneName(), "game_26");
  // The opening clip has started once from the normal start of the lesson; a start of either other
  // clip would mean a stage had opened.
  for (auto& clip : gm->dialog) EXPECT_EQ(starts(clip.get()), clip == gm->dialog[0] ? 1 : 0);
}

TEST_F(Lessons26To28, Lesson26SceneCallableWinsAwardAndReturn) {
  struct Case {
    void (lesson::FallingLesson::*win)();
    bool says;  // `dialog` [2] and "you win"
    int32_t coins;
    double toMenu;
  };
  // `game6` comes first, so the "you win" logged by `finalWin` cannot be in the log yet when its
  // absence is checked. From 2 coins, `game6` gives 12 and `finalWin` leaves 2.
  for (const Case& c : {Case{&lesson::FallingLesson::game6, false, 10, 3},
                        Case{&lesson::FallingLesson::finalWin, true, 0, 5}}) {
    SCOPED_TRACE(c.says ? "finalWin" : "game6");
    app_->prefs().setInt("coins", 2);
    load("game_26");
    until(6);
    auto* gm = component<gamecontroller_26>();
    // Starts are compared with this earlier count, so a clip that played before the call does not
    // matter.
    const int said = starts(gm->dialog[2].get());
    (gm->*c.win)();
    const double at = now();
    EXPECT_EQ(app_->prefs().getInt("coins"), 2 + c.coins);
    EXPECT_EQ(starts(gm->dialog[2].get()) - said, c.says ? 1 : 0);
    EXPECT_EQ(logged("you win"), c.says);
    until(at + c.toMenu - 0.05);
    EXPECT_FALSE(gm->loadingScreen->activeSelf());
    until(at + c.toMenu + 0.05);
    EXPECT_TRUE(gm->loadingScreen->activeSelf()) << "the menu return is under way";
    // How many frames the load takes is not fixed, so the loop waits for the menu but stops after
    // 600; a load that never ends then fails the check below and does not hang.
    for (int i = 0; i < 600 && world().scenes().activeSceneName() != "menu-btn"; ++i) frames(1);
    EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
  }
}

TEST_F(Lessons26To28, Lesson26LipsMoveOnlyWithItsDialog) {
  load("game_26");
  until(6);
  auto* gm = component<gamecontroller_26>();
  // The scene may still be speaking its opening clip at 6 s, which would move the lips by itself.
  stopAll();
  frames(1);
  EXPECT_FALSE(lipsSpeak());
  gm->narition[0]->play();
  frames(1);
  EXPECT_FALSE(lipsSpeak()) << "praise is not in its list";
  // The praise is not stopped first, so this also shows that a clip outside the list does not keep
  // the lips shut when a listed one plays.
  gm->dialog[2]->play();
  frames(1);
  EXPECT_TRUE(lipsSpeak());
}

TEST_F(Lessons26To28, Lesson26SceneHoldsItsStagesAsAChildNeedsThem) {
  load("game_26");
  // One frame is enough to start the scene but too early for the first stage to open, so the
  // groups are seen as they were stored.
  frames(1);
  auto* gm = component<gamecontroller_26>();
  ASSERT_EQ(gm->games.size(), 3u);
  for (auto& g : gm->games) EXPECT_FALSE(g->activeSelf()) << g->name() << " waits for its stage";
  EXPECT_EQ(world().findComponents<dargGmae_26>().size(), 5u);
  // Exactly one group is switched on, so the name lookups and the collider checks see a single
  // stage, as in play.
  for (auto& g : gm->games) g->setActive(g == gm->games[0]);
  frames(1);
  const std::vector<dargGmae_26*> pieces = under<dargGmae_26>(gm->games[0].get());
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_TRUE(pieces[0]->underWater);
  EXPECT_FALSE(pieces[1]->underWater);
  ASSERT_EQ(activeNamed("water").size(), 1u);
  ASSERT_EQ(activeNamed("zamin").size(), 1u);
  GameObject& water = *activeNamed("water")[0];
  GameObject& ground = *activeNamed("zamin")[0];
  for (dargGmae_26* p : pieces) {
    const GameObject& o = p->gameObject();
    EXPECT_EQ(p->gm.get(), gm);
    EXPECT_EQ(bodyOf(p->gameObject()).bodyType, RigidbodyType2D::Kinematic) << o.name() << " waits to be let go";
    EXPECT_FALSE(o.getComponent<Animator>()->enabled()) << o.name();
    const auto& own = *o.getComponent<BoxCollider2D>();
    expectClearWay(own, water);
    expectOnlyTargetAtItsCentre(own, water);
    // For the ground, only the drop is checked and not the way there: a piece let go on it must
    // not touch the water as well.
    expectOnlyTargetAtItsCentre(own, ground);
  }
  // The touch stages: the right ones of stage 2 count there, with something wrong beside them.
  struct Stage {
    // `group` indexes `games`, so 1 is stage 2, with two right ones, and 2 is stage 3, with three.
    int group;
    int right;
  };
  for (const Stage& s : {Stage{1, 2}, Stage{2, 3}}) {
    for (auto& g : gm->games) g->setActive(g == gm->games[static_cast<size_t>(s.group)]);
    frames(1);
    const std::vector<touchGame_26*> touches = under<touchGame_26>(gm->games[static_cast<size_t>(s.group)].get());
    int right = 0, wrong = 0;
    for (touchGame_26* t : touches) {
      const GameObject& o = t->gameObject();
      (t->IsTrue ? right : wrong) += 1;
      if (t->IsTrue) {
        // The right ones of group 1 must carry level 2, and those of group 2 must carry some other
        // value, so a touch cannot count for the wrong stage.
        EXPECT_EQ(t->witchLvl == 2, s.group == 1) << o.name();
      }
      EXPECT_EQ(bodyOf(t->gameObject()).bodyType, RigidbodyType2D::Kinematic) << o.name();
      EXPECT_FALSE(o.getComponent<Animator>()->enabled()) << o.name();
      // With the piece passed as its own target the way has no length, so all samples fall on the
      // resting place.
      expectClearWay(*o.getComponent<BoxCollider2D>(), o);  // it rests touching nothing
    }
    EXPECT_EQ(right, s.right) << gm->games[static_cast<size_t>(s.group)]->name();
    EXPECT_GT(wrong, 0) << gm->games[static_cast<size_t>(s.group)]->name();
  }
}

// ------------------------------------------------------------------------------- lesson 28

TEST_F(Lessons26To28, Lesson28EachStageDoneGivesItsPraiseAndItsNextStep) {
  struct Case {
    int32_t witch;
    int praise;
    double delay;
  };
  // The next step of stages 1 to 4 opens group `witch`; that of stage 5 wins 10 coins.
  const Case cases[] = {{1, 0, 4}, {2, 1, 3}, {3, 2, 3}, {4, 3, 4}, {5, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.witch);
    app_->prefs().setInt("coins", 1);
    load("game_28");
    until(6);
    auto* gm = component<gamecontroller28>();
    const int praised = starts(gm->narition[static_cast<size_t>(c.praise)].get());
    gm->checkgame(c.witch);
    const double at = now();
    EXPECT_EQ(starts(gm->narition[static_cast<size_t>(c.praise)].get()), praised + 1);
    until(at + c.delay - 0.05);
    // There are five groups, indices 0 to 4, so `witch` 5 has none to open and is checked through
    // the coins and the return to the menu.
    if (c.witch < 5) {
      EXPECT_FALSE(gm->games[static_cast<size_t>(c.witch)]->activeSelf());
      until(at + c.delay + 0.05);
      EXPECT_TRUE(gm->games[static_cast<size_t>(c.witch)]->activeSelf());
      EXPECT_EQ(starts(gm->dialog[static_cast<size_t>(c.witch)].get()), 1);
    } else {
      EXPECT_EQ(app_->prefs().getInt("coins"), 1);
      until(at + c.delay + 0.05);
      EXPECT_EQ(app_->prefs().getInt("coins"), 11);
      // The return is timed from the award and not from `checkgame`: 1 s to the coins and 3 s more
      // to the loading screen, 4 s in all.
      until(at + c.delay + 2.95);
      EXPECT_FALSE(gm->loadingScreen->activeSelf());
      until(at + c.delay + 3.05);
      EXPECT_TRUE(gm->loadingScreen->activeSelf());
      for (int i = 0; i < 600 && world().scenes().activeSceneName() != "menu-btn"; ++i) frames(1);
      EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
    }
  }
}

TEST_F(Lessons26To28, Lesson28OnlyTheSecondAndThirdStagesCutTheClipBefore) {
  load("game_28");
  until(6);
  auto* gm = component<gamecontroller28>();
  struct Case {
    void (gamecontroller28::*open)();
    int before;
    bool cut;
  };
  // The cases share one loaded scene and must run in this order: `game2` opens the group that
  // `game3` is then expected to close, and so on.
  for (const Case& c : {Case{&gamecontroller28::game2, 0, true}, Case{&gamecontroller28::game3, 1, true},
                        Case{&gamecontroller28::game4, 2, false}, Case{&gamecontroller28::game5, 3, false}}) {
    stopAll();
    gm->dialog[static_cast<size_t>(c.before)]->play();
    frames(1);
    (gm->*c.open)();
    // No frame runs between the call and these checks, so the cut, the new clip and the swap of
    // groups have to happen within the step itself.
    EXPECT_EQ(gm->dialog[static_cast<size_t>(c.before)]->isPlaying(), !c.cut) << "dialog " << c.before;
    EXPECT_TRUE(gm->dialog[static_cast<size_t>(c.before + 1)]->isPlaying());
    EXPECT_FALSE(gm->games[static_cast<size_t>(c.before)]->activeSelf());
    EXPECT_TRUE(gm->games[static_cast<size_t>(c.before + 1)]->activeSelf());
  }
}

TEST_F(Lessons26To28, Lesson28LipsMoveWithTheirListOnly) {
  load("game_28");
  until(6);
  auto* gm = component<gamecontroller28>();
  struct Case {
    AudioSource* clip;
    bool speaks;
  };
  // `dialog[4]` is a real clip that plays without moving the lips; the null entry plays nothing
  // and checks that silence leaves them still.
  for (const Case& c : {Case{gm->dialog[3].get(), true}, Case{gm->narition[3].get(), true},
                        Case{gm->dialog[4].get(), false}, Case{nullptr, false}}) {
    stopAll();
    if (c.clip) c.clip->play();
    frames(1);
    EXPECT_EQ(lipsSpeak(), c.speaks) << (c.clip ? c.clip->gameObject().name() : "silence");
  }
}

TEST_F(Lessons26To28, Lesson28BasketCountsRightOnesOnceRefusesWrongOnesAndRestsAfterEachDrop) {
  load("game_28");
  until(5.1);
  auto* gm = component<gamecontroller28>();
  GameObject& basket = *activeNamed("sabad")[0];
  Animator& look = *basket.getComponent<Animator>();
  std::vector<dragGame_28*> stage = under<dragGame_28>(gm->games[0].get());
  ASSERT_EQ(stage.size(), 4u);
  dragGame_28* wrong = nullptr;
  std::vector<dragGame_28*> right;
  // `push_back` returns void, so the other branch is cast to void to give the conditional one
  // type. With four pieces and three right ones, `wrong` can be just one piece.
  for (dragGame_28* p : stage) (p->TrueObject ? right.push_back(p) : void(wrong = p));
  ASSERT_NE(wrong, nullptr);
  ASSERT_EQ(right.size(), 3u);

  carry(wrong->gameObject(), basket.position());
  const double dropped = now();
  EXPECT_TRUE(look.getBool("anim"));
  // The collider goes off while the body is Dynamic, so gravity takes the piece down with nothing
  // to catch it; its height is checked further below.
  EXPECT_FALSE(wrong->gameObject().getComponent<BoxCollider2D>()->enabled());
  EXPECT_EQ(starts(wrong->falseVc.get()), 1);
  EXPECT_FALSE(wrong->used);
  EXPECT_EQ(bodyOf(wrong->gameObject()).bodyType, RigidbodyType2D::Dynamic) << "it falls through";
  until(dropped + 0.95);
  EXPECT_TRUE(look.getBool("anim"));
  until(dropped + 1.05);
  EXPECT_FALSE(look.getBool("anim")) << "the basket rests 1 s after a wrong drop";
  EXPECT_EQ(gm->counter, 0);
  EXPECT_LT(wrong->gameObject().position().y, basket.position().y - 1) << "out through the bottom";

  carry(right[0]->gameObject(), basket.position());
  // The count is read as soon as `carry` returns and again after the basket has come to rest,
  // which would show a second count of the same piece.
  EXPECT_EQ(gm->counter, 1);
  EXPECT_TRUE(right[0]->used);
  until(now() + 1.05);
  EXPECT_FALSE(look.getBool("anim")) << "and 1 s after a right one";
  EXPECT_EQ(gm->counter, 1) << "fallen through, it is not counted again";
  carry(right[1]->gameObject(), basket.position());
  EXPECT_EQ(gm->counter, 2);
  // The third drop is played by hand because `carry` runs two frames after the release, and the
  // praise count has to be taken between them.
  world().input().setPointer(screenOf(right[2]->gameObject().position()), true);
  frames(1);
  world().input().setPointer(screenOf(basket.position()), true);
  frames(2);
  world().input().setPointerHeld(false);
  app_->runFrame();  // let go: the basket takes it in the next frame's contacts
  const int praised = starts(gm->narition[0].get());
  frames(1);
  // The third right piece brings the count to 3, which is used up in the same frame: `witch`
  // becomes 1 and the counter returns to 0.
  EXPECT_EQ(gm->witch, 1) << "the third right one ends the stage at once";
  EXPECT_EQ(gm->counter, 0);
  EXPECT_EQ(starts(gm->narition[0].get()), praised + 1);
}

TEST_F(Lessons26To28, Lesson28PieceOnTheGroundRestsAndIsCarriedAgain) {
  load("game_28");
  until(5.1);
  auto* gm = component<gamecontroller28>();
  dragGame_28* piece = under<dragGame_28>(gm->games[0].get())[0];
  GameObject& o = piece->gameObject();
  GameObject& ground = *activeNamed("zamin")[0];
  const Extent top = extentAt(*ground.getComponent<BoxCollider2D>(), ground.position());
  // Raising the piece half a unit and letting go there makes it Dynamic in free air, so the
  // landing comes from a real fall.
  carry(o, {o.position().x, o.position().y + 0.5f, 0});
  EXPECT_EQ(bodyOf(o).bodyType, RigidbodyType2D::Dynamic);
  until(now() + 3);
  EXPECT_EQ(bodyOf(o).bodyType, RigidbodyType2D::Kinematic);
  EXPECT_FALSE(piece->onDrag);
  const float rest = o.position().y;
  const Extent own = extentAt(*o.getComponent<BoxCollider2D>(), o.position());
  // The piece's bottom must lie less than 0.3 below the ground's top. With the top at -4, a bottom
  // of -4.1 passes, while -4.4 or -3.9 fails.
  EXPECT_LT(own.y0, top.y1) << "it rests touching the ground";
  EXPECT_GT(own.y0, top.y1 - 0.3f) << "just inside its top";
  until(now() + 2);
  // Two more seconds without movement show that the landed piece does not creep or sink on.
  EXPECT_FLOAT_EQ(o.position().y, rest);
  carry(o, activeNamed("sabad")[0]->position());
  // The first piece of the stage may be right or wrong, so the expected count follows its flag;
  // the basket switches its collider off in both cases.
  EXPECT_EQ(gm->counter, piece->TrueObject ? 1 : 0);
  EXPECT_FALSE(o.getComponent<BoxCollider2D>()->enabled()) << "the basket took it from the ground";
}

TEST_F(Lessons26To28, Lesson28SceneHoldsThreeRightOnesAStageAndOneBasketOnScreen) {
  load("game_28");
  frames(1);
  auto* gm = component<gamecontroller28>();
  ASSERT_EQ(gm->games.size(), 5u);
  ASSERT_EQ(gm->dialog.size(), 5u);
  ASSERT_EQ(gm->narition.size(), 4u);
  for (auto& g : gm->games) EXPECT_FALSE(g->activeSelf()) << g->name() << " waits for its stage";
  for (size_t k = 0; k < gm->games.size(); ++k) {
    SCOPED_TRACE(k + 1);
    // Opening one group at a time means that a second basket or ground found below belongs to the
    // same stage and not to a neighbour.
    for (auto& g : gm->games) g->setActive(g == gm->games[k]);
    frames(1);
    const std::vector<GameObject*> baskets = activeNamed("sabad");
    ASSERT_EQ(baskets.size(), 1u);
    ASSERT_EQ(activeNamed("zamin").size(), 1u);
    GameObject& basket = *baskets[0];
    const Vec3 seen = world().mainCamera()->worldToViewport(basket.position());
    // Viewport coordinates run from 0 to 1 across the screen, so this places the basket's centre
    // inside the picture.
    EXPECT_TRUE(seen.x > 0 && seen.x < 1 && seen.y > 0 && seen.y < 1) << "the basket is on screen";
    int right = 0, wrong = 0;
    for (dragGame_28* p : under<dragGame_28>(gm->games[k].get())) {
      const GameObject& o = p->gameObject();
      (p->TrueObject ? right : wrong) += 1;
      EXPECT_EQ(p->gm.get(), gm);
      // A piece must point at the animator of the basket active in its own stage, or another
      // basket would react to the drop.
      EXPECT_EQ(p->sabad.get(), basket.getComponent<Animator>()) << o.name();
      EXPECT_EQ(bodyOf(p->gameObject()).bodyType, RigidbodyType2D::Kinematic) << o.name();
      const auto& own = *o.getComponent<BoxCollider2D>();
      expectClearWay(own, basket);
      expectOnlyTargetAtItsCentre(own, basket);
    }
    // Three right ones is the number that ends a stage in the basket test, so fewer would leave
    // the child unable to finish.
    EXPECT_EQ(right, 3);
    if (k == 0) {
      EXPECT_GT(wrong, 0) << "the first stage has something wrong to refuse";
    }
  }
}

}  // namespace
}  // namespace mv::testing
