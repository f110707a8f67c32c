// Lessons 21, 22 and 27 played on their own package scenes, for what the scenarios cannot see: how
// often a step or a clip starts, what each report schedules, the lips a piece's own sound moves,
// and the scenes as a child gets them (the pieces each stage needs, clear straight ways to the
// targets, wrong things to touch or to drop on).
#include "lessons/lessons_21_27.h"

#include <algorithm>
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



// Opens the scenes game_21, game_22 and game_27, sends stage reports or touches to their
// controllers, and measures against the scene clock when groups open, clips start and coins
// arrive. The helpers check the geometry of carried pieces, the numbering of the touch stages, the
// lip flags and the repeats of a log line. Scene tests look at the saved state before any frame
// runs, while timed tests run at least a frame first. Where the lessons behave alike, one test
// goes through several scenes by way of the controllers' common base classes.
class Lessons21To27 : public LessonTest {
 protected:
  // The two lip flags must be opposites, so reading `speak` is enough once that is checked. The
  // object is looked up on each call because a load replaces it. The scene must contain an object
  // named "lips" with an Animator.
  bool speaking() {
    auto* lips = world().findAny("lips")->getComponent<Animator>();
    EXPECT_NE(lips->getBool("speak"), lips->getBool("dontspeak")) << "exactly one lip flag is set";
    return lips->getBool("speak");
  }
  // Counts lines equal to the whole text, not lines that contain it. The log also keeps earlier
  // lines, so a caller interested in a stretch of frames takes the difference of two counts.
  int logCount(const std::string& line) {
    const auto& lines = world().log().lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  // A carried piece as a child gets it: its target is the one object of that name, in its own
  // stage; carried in a straight line from where it rests to the target, and put back at
  // `falsepos`, it meets no other collider of its stage.
  void expectClearWay(const StageDragPiece& p, const GameObject* stage) {
    const GameObject& piece = p.gameObject();
    // The target is matched by its full name, and exactly one object in the whole scene may carry
    // it, other stages included.
    std::vector<GameObject*> named;
    for (GameObject* o : world().sceneOrder())
      if (o->name() == p.witchtarget) named.push_back(o);
    ASSERT_EQ(named.size(), 1u) << p.witchtarget;
    const GameObject& target = *named[0];
    EXPECT_TRUE(within(target, stage)) << p.witchtarget;
    ASSERT_NE(target.getComponent<BoxCollider2D>(), nullptr) << p.witchtarget;
    ASSERT_NE(p.falsepos.get(), nullptr) << piece.name();
    // Only x is compared here. The spot a piece returns to may differ in height from where it
    // rests, which is why the overlap at `falsepos` is checked separately below.
    EXPECT_EQ(p.falsepos->position().x, piece.position().x) << piece.name() << " goes back where it rests";
    EXPECT_NE(piece.getComponent<AudioSource>(), nullptr) << piece.name() << " has a sound of its own";
    const auto& own = *piece.getComponent<BoxCollider2D>();
    for (BoxCollider2D* other : under<BoxCollider2D>(stage)) {
      const GameObject& o = other->gameObject();
      // The piece and its target are skipped, as they are meant to meet at the end of the way.
      if (&o == &piece || &o == &target) continue;
      const Extent them = extentAt(*other, o.position());
      // Samples the way at 101 points, both ends included. The first overlap ends the loop, so
      // each obstacle is reported once.
      for (int k = 0; k <= 100; ++k) {
        const float f = k / 100.0f;
        const Vec3 from = piece.position(), to = target.position();
        const Vec3 at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0};
        if (extentAt(own, at).overlaps(them)) {
          ADD_FAILURE() << piece.name() << " carried to " << p.witchtarget << " meets " << o.name();
          break;
        }
      }
      // Checked apart from the way itself: a piece let go on a wrong place is put here, and lying
      // on another collider it would be in contact again at once.
      EXPECT_FALSE(extentAt(own, p.falsepos->position()).overlaps(them)) << piece.name() << " goes back onto " << o.name();
    }
  }

  // Every touch stage k (2 to 5): its pieces carry the number its stage reports, exactly one is
  // right and at least one is wrong.
  template <class Touch>
  void expectTouchStages(const std::vector<Ref<GameObject>>& games, int reportShift) {
    ASSERT_EQ(games.size(), 5u);
    // Stage 1 is not a touch stage, so the loop starts at 2, which is games[1].
    for (int k = 2; k <= 5; ++k) {
      SCOPED_TRACE("stage " + std::to_string(k));
      const std::vector<Touch*> touches = under<Touch>(games[static_cast<size_t>(k - 1)].get());
      int right = 0;
      for (Touch* t : touches) {
        // The shift is the gap between a stage and the number it reports. Lesson 21 passes 0, so
        // stage 2 reports 2; lesson 22 passes 1, so stage 2 reports 1.
        EXPECT_EQ(t->witchGame, k - reportShift) << t->gameObject().name();
        // isTrue adds 1 for a right piece and 0 for a wrong one, so the sum is the number of right
        // answers.
        right += t->isTrue;
      }
      EXPECT_EQ(right, 1);
      EXPECT_GT(touches.size(), 1u) << "nothing wrong to touch";
    }
  }
};

// ------------------------------------------------------------------------------- lesson 21

TEST_F(Lessons21To27, Lesson21SceneHoldsFourShapesToCarryAndAShapeToFindInEachLaterStage) {
  load("game_21");
  // No frame has run since the load, so the checks below see the scene as it was saved and not as
  // the controller's start leaves it.
  auto* gm = world().findComponent<gamecontroller21>();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->games.size(), 5u);
  // Saved on, the first two groups are what the start switches off; the rest wait for their stage.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gm->games[static_cast<size_t>(i)]->activeSelf(), i < 2) << "games " << i;
  const std::vector<dragGame21*> pieces = world().findComponents<dragGame21>();
  ASSERT_EQ(pieces.size(), 4u);
  std::vector<std::string> targets;
  for (dragGame21* p : pieces) {
    SCOPED_TRACE(p->gameObject().name());
    EXPECT_TRUE(within(p->gameObject(), gm->games[0].get()));
    EXPECT_EQ(p->gm.get(), gm);
    expectClearWay(*p, gm->games[0].get());
    targets.push_back(p->witchtarget);
  }
  // Sorted so that equal names become neighbours, which is all that std::unique compares.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end()) << "no two pieces share a target";
  ASSERT_EQ(gm->charrecter.size(), 4u);
  for (auto& shape : gm->charrecter) {
    ASSERT_NE(shape->getComponent<Animator>(), nullptr) << shape->name();
    EXPECT_FALSE(shape->getComponent<Animator>()->enabled()) << shape->name() << " comes alive only after the drops";
  }
  expectTouchStages<touchGame21>(gm->games, 0);
  // A found shape's mark is hidden until it is found.
  for (touchGame21* t : world().findComponents<touchGame21>())
    EXPECT_FALSE(t->gameObject().getComponent<SpriteRenderer>()->enabled()) << t->gameObject().name();
  // The later stages ask with the entries up to 5, and entry 6 is the clip of the win, so the list
  // must reach that far.
  ASSERT_EQ(gm->dialog.size(), 7u);
}

TEST_F(Lessons21To27, Lesson21ShapesComeAliveOnceEachAndLaterCallsDoNothing) {
  load("game_21");
  auto* gm = component<gamecontroller21>();
  frames(1);
  // Nine calls for four shapes: the counter stops at 5, one past the last shape, and the calls
  // after that change nothing.
  for (int i = 0; i < 9; ++i) gm->ShapeAnimation();
  EXPECT_EQ(gm->scount, 5);
  for (auto& shape : gm->charrecter) EXPECT_TRUE(shape->getComponent<Animator>()->enabled()) << shape->name();
  frames(1);
  EXPECT_EQ(starts(gm->dialog[1].get()), 1) << "only the first shape speaks, once";
}

TEST_F(Lessons21To27, Lesson21ShapesFoundOpenTheirNextStageWithoutPraiseAndTheLastOneWins) {
  load("game_21");
  world().prefs().setInt("coins", 7);
  auto* gm = component<gamecontroller21>();
  until(1);
  // Sent first, so that anything they wrongly scheduled would upset the stage openings timed
  // below.
  for (int32_t other : {0, 6, -1}) gm->checkgame(other);  // reports of no stage do nothing
  struct Case {
    int32_t witch;
    int opens;  // the stage group the report opens 1.5 s later
  };
  // Report k opens games[k], the stage after the one just solved. Report 2 brings up games[2], the
  // third stage, which asks with dialog[3], and it does so 1.5 s later.
  for (const Case& c : {Case{2, 2}, Case{3, 3}, Case{4, 4}}) {
    SCOPED_TRACE(c.witch);
    gm->checkgame(c.witch);
    const double at = now();
    until(at + 1.45);
    EXPECT_FALSE(gm->games[static_cast<size_t>(c.opens)]->activeSelf());
    until(at + 1.55);
    EXPECT_TRUE(gm->games[static_cast<size_t>(c.opens)]->activeSelf());
    EXPECT_FALSE(gm->games[static_cast<size_t>(c.opens - 1)]->activeSelf());
    EXPECT_EQ(starts(gm->dialog[static_cast<size_t>(c.opens + 1)].get()), 1) << "stage k asks with dialog [k]";
  }
  // Entries 1 and 6 belong to the first shape and to the win. Neither may be heard while the
  // middle stages are passed.
  for (int d : {1, 6}) EXPECT_EQ(starts(gm->dialog[static_cast<size_t>(d)].get()), 0) << "dialog " << d;
  gm->checkgame(5);
  // The 10 coins, 7 becoming 17, are there as soon as the report returns. Only the way to the menu
  // is delayed, by something over 3.9 s.
  EXPECT_EQ(world().prefs().getInt("coins"), 17) << "the coins come at once";
  frames(1);
  EXPECT_EQ(starts(gm->dialog[6].get()), 1);
  until(now() + 3.9);
  EXPECT_EQ(world().scenes().activeSceneName(), "game_21");
  until(now() + 2);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
}

// A shape's own sound, played as it is placed, moves the speaker's lips: with no controller in
// the scene, the piece alone sets them every frame.
constexpr const char* kVoiceScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"class": "Camera", "orthographicSize": 5}]},
  {"name": "lips", "components": [{"class": "Animator"}]},
  {"name": "ring place", "position": [2, 0], "components": [{"class": "BoxCollider2D", "size": [1, 1]}]},
  {"name": "ring home", "position": [-3, 0]},
  {"name": "ring", "position": [-3, 0], "components": [
    {"class": "BoxCollider2D", "size": [1, 1]},
    {"class": "AudioSource", "clip": "audio/narration/game_21/s_circle.wav"},
    {"class": "dragGame21", "falsepos": "ring home", "witchtarget": "ring place", "switchGame": 1}]}
]})";

TEST_F(Lessons21To27, Lesson21APlacedShapeSaysItsNameWithTheLipsAndItsPlaceGoes) {
  // loadFromText returns an error text, so an empty result means that the scene loaded.
  ASSERT_EQ(world().scenes().loadFromText({kVoiceScene, "voice.json", nullptr}, "voice"), "");
  frames(2);
  EXPECT_FALSE(speaking());
  GameObject& ring = obj("ring");
  // The piece is set on its place directly, without a pointer, so only the contact is put to the
  // test and not the carrying.
  ring.setPosition(obj("ring place").position());
  frames(2);
  EXPECT_FALSE(obj("ring place").activeSelf()) << "the place is switched off under its piece";
  EXPECT_FALSE(ring.getComponent<dragGame21>()->isdrag);
  EXPECT_EQ(starts(ring.getComponent<AudioSource>()), 1);
  EXPECT_TRUE(speaking());
  // The length of the clip is not assumed: the loop waits for the sound to end, for at most 600
  // frames. The ASSERT after it tells a sound that never ends apart from lips that never close.
  for (int i = 0; i < 600 && ring.getComponent<AudioSource>()->isPlaying(); ++i) frames(1);
  ASSERT_FALSE(ring.getComponent<AudioSource>()->isPlaying());
  // The lips are set once a frame, so they close only in the frame after the sound has stopped.
  frames(1);
  EXPECT_FALSE(speaking()) << "the lips close with the piece's sound";
}

// ------------------------------------------------------------------------------- lesson 22

TEST_F(Lessons21To27, Lesson22SceneOpensWithItsAnimationAndEachRightThingHasAnAnswer) {
  load("game_22");
  auto* gm = world().findComponent<gamecontroller22>();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->games.size(), 5u);
  EXPECT_TRUE(gm->games[0]->activeSelf());
  ASSERT_NE(gm->games[0]->getComponent<Animator>(), nullptr);
  // The opening group is visible from the start, but its animation has to wait until the
  // controller switches it on.
  EXPECT_FALSE(gm->games[0]->getComponent<Animator>()->enabled());
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(gm->games[static_cast<size_t>(i)]->activeSelf()) << "games " << i;
  expectTouchStages<touchGame22>(gm->games, 1);
  for (touchGame22* t : world().findComponents<touchGame22>()) {
    SCOPED_TRACE(t->gameObject().name());
    EXPECT_EQ(t->gm.get(), gm);
    if (!t->isTrue) {
      // A wrong object has nothing to show in its place, so the reference must be empty and the
      // remaining checks are skipped.
      EXPECT_EQ(t->answer.get(), nullptr);
      continue;
    }
    ASSERT_NE(t->answer.get(), nullptr);
    EXPECT_FALSE(t->answer->activeSelf());
    EXPECT_EQ(t->answer->parent(), t->gameObject().parent()) << "the answer shows in the stage of its object";
    EXPECT_EQ(t->answer->position().x, t->gameObject().position().x) << "in its place";
  }
  // The opening tells itself: its narration is the fifth praise clip, which the lips follow.
  ASSERT_EQ(gm->narition.size(), 5u);
  EXPECT_TRUE(within(gm->narition[4]->gameObject(), gm->games[0].get()));
}

TEST_F(Lessons21To27, Lesson22WrongTouchesOnlySoundAndARightOneLocksForGood) {
  load("game_22");
  auto* gm = component<gamecontroller22>();
  until(1);
  // Opens stage 2 directly, without waiting for the scene's opening to finish.
  gm->game2();
  frames(1);
  for (int i = 0; i < 3; ++i) tap("task2 apple");
  EXPECT_TRUE(obj("task2 apple").activeSelf());
  // Three wrong touches leave the apple where it is and start no praise.
  EXPECT_EQ(starts(gm->narition[0].get()), 0);
  tap("task2 egg");
  EXPECT_FALSE(obj("task2 egg").activeSelf());
  EXPECT_FALSE(obj("task2 egg").getComponent<BoxCollider2D>()->enabled()) << "it cannot report again when shown";
  EXPECT_TRUE(obj("task2 chick").activeSelf());
  EXPECT_EQ(starts(gm->narition[0].get()), 1);
  tap("task2 chick");  // the answer stands where the egg was and reports nothing
  // Report 1 opens stage 3 after 4 s, so 10 s leaves room for a second opening to show if the
  // chick or the hidden egg had reported too.
  until(now() + 10);
  EXPECT_EQ(starts(gm->dialog[2].get()), 1) << "stage 3 opens once";
}

// ------------------------------------------------------------------------------- lessons 22 and 27

TEST_F(Lessons21To27, StageReportsPraiseAtOnceAndOpenWhatFollowsAfterTheirDelay) {
  struct Case {
    const char* scene;
    int32_t witch;
    int praise;   // `narition` index
    double delay;
    int opens;    // the stage group that then opens; -1: the win
  };
  // Lesson 22 has no report that opens games[1], so its four reports run from games[2] to the win.
  // In lesson 27 reports 3 and 4 share praise clip 2 but open different stages.
  const Case cases[] = {
      {"game_22", 1, 0, 4, 2}, {"game_22", 2, 1, 3, 3}, {"game_22", 3, 2, 4, 4}, {"game_22", 4, 3, 4, -1},
      {"game_27", 1, 0, 3, 1}, {"game_27", 2, 1, 3, 2}, {"game_27", 3, 2, 4, 3}, {"game_27", 4, 2, 4, 4},
      {"game_27", 5, 3, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " report " + std::to_string(c.witch));
    load(c.scene);
    // Set anew for each case, so the coins won in an earlier case do not count here.
    world().prefs().setInt("coins", 2);
    // The two controllers are different types, so one branch is cast to the common base to give
    // the conditional a single type; the other pointer then converts by itself.
    lesson::PraisedStageLesson* gm = std::string(c.scene) == "game_22"
                                         ? static_cast<lesson::PraisedStageLesson*>(component<gamecontroller22>())
                                         : component<gamecontroller27>();
    until(0.5);
    gm->checkgame(c.witch);
    frames(1);
    // Looks at every praise clip and not only the expected one: for report 2 of game_22 entry 1
    // must have started once and all the others not at all.
    for (size_t i = 0; i < gm->narition.size(); ++i)
      EXPECT_EQ(starts(gm->narition[i].get()), static_cast<int>(i) == c.praise ? 1 : 0) << "narition " << i;
    const double at = now();
    if (c.opens >= 0) {
      until(at + c.delay - 0.05);
      EXPECT_FALSE(gm->games[static_cast<size_t>(c.opens)]->activeSelf());
      until(at + c.delay + 0.05);
      EXPECT_TRUE(gm->games[static_cast<size_t>(c.opens)]->activeSelf());
      EXPECT_EQ(starts(gm->dialog[static_cast<size_t>(c.opens)].get()), 1) << "stage k asks with dialog [k - 1]";
    } else {
      until(at + c.delay - 0.05);
      // Unlike lesson 21, the coins come with the delayed win and not with the report.
      EXPECT_EQ(world().prefs().getInt("coins"), 2);
      until(at + c.delay + 0.05);
      // Lesson 22 gives 13 coins, 2 becoming 15, and lesson 27 gives 10, 2 becoming 12.
      EXPECT_EQ(world().prefs().getInt("coins"), 2 + (std::string(c.scene) == "game_22" ? 13 : 10));
      until(at + c.delay + 2.9);
      EXPECT_EQ(world().scenes().activeSceneName(), c.scene);
      until(at + c.delay + 5);
      EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
    }
  }
}

TEST_F(Lessons21To27, ReportsOfNoStageDoNothing) {
  for (const char* scene : {"game_22", "game_27"}) {
    SCOPED_TRACE(scene);
    load(scene);
    // Found through the base class, so the same checks run on both controllers.
    auto* gm = world().findComponent<lesson::PraisedStageLesson>();
    ASSERT_NE(gm, nullptr);
    frames(1);
    for (int32_t w : {0, -1, 6, 99}) gm->checkgame(w);
    // Twelve seconds is beyond the longest delay of a report, 4 s, and still ahead of the timer
    // that opens lesson 27's second stage by itself.
    until(12);
    for (auto& n : gm->narition) EXPECT_EQ(starts(n.get()), 0);
    // Group 0 is left out because the first stage may rightly be showing by now.
    for (size_t i = 1; i < gm->games.size(); ++i) EXPECT_FALSE(gm->games[i]->activeSelf()) << "games " << i;
  }
}

// Called while stage 3 is shown, the win's menu return takes that stage's group away first.
TEST_F(Lessons21To27, FinalWinSaysTheThirdClipAndReturnsToTheMenuWithoutCoins) {
  for (const char* scene : {"game_21", "game_22", "game_27"}) {
    SCOPED_TRACE(scene);
    load(scene);
    world().prefs().setInt("coins", 3);
    auto* gm = world().findComponent<lesson::FiveStageLesson>();
    ASSERT_NE(gm, nullptr);
    until(0.5);
    gm->game3();
    frames(1);
    // Taken after stage 3 has opened, so that only the start added by the win is measured.
    const int said = starts(gm->dialog[2].get());  // stage 3 may ask with it too
    gm->finalWin();
    frames(1);
    EXPECT_EQ(starts(gm->dialog[2].get()), said + 1);
    EXPECT_TRUE(logged("you win"));
    // finalWin was called just after 0.5 s and its follow-up comes 5 s later, so the stage is
    // still up at 5.45 s and gone at 5.55 s.
    until(5.45);
    EXPECT_EQ(world().scenes().activeSceneName(), scene);
    EXPECT_TRUE(gm->games[2]->activeSelf());
    until(5.55);
    // An ASSERT because `gm` belongs to this scene: if the menu were already open, the next line
    // would read a controller that had gone with its scene.
    ASSERT_EQ(world().scenes().activeSceneName(), scene);
    EXPECT_FALSE(gm->games[2]->activeSelf());
    until(8);
    EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
    EXPECT_EQ(world().prefs().getInt("coins"), 3);
  }
}

// ------------------------------------------------------------------------------- lesson 27

TEST_F(Lessons21To27, Lesson27SceneHoldsOneShapePerStageWithItsShadowAmongOthers) {
  load("game_27");
  auto* gm = world().findComponent<gamecontroller27>();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->games.size(), 5u);
  for (auto& g : gm->games) EXPECT_FALSE(g->activeSelf()) << g->name();
  EXPECT_TRUE(under<dragGame27>(gm->games[0].get()).empty()) << "stage 1 shows how, and stage 2 follows on its timer";
  std::vector<std::string> targets;
  for (int k = 2; k <= 5; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    const GameObject* stage = gm->games[static_cast<size_t>(k - 1)].get();
    int ofStage = 0;
    for (dragGame27* p : world().findComponents<dragGame27>()) {
      // All the pieces of the scene are filtered by their stage number, so one that carries the
      // right number but lies in another group fails the check below.
      if (p->switchGame != k) continue;
      ++ofStage;
      EXPECT_TRUE(within(p->gameObject(), stage));
      EXPECT_EQ(p->gm.get(), gm);
      expectClearWay(*p, stage);
      targets.push_back(p->witchtarget);
    }
    EXPECT_EQ(ofStage, 1);
    EXPECT_GE(under<BoxCollider2D>(stage).size(), 4u) << "a shape and three shadows, two of them wrong";
  }
  // One piece for each of stages 2 to 5 makes four. A fifth would carry a number that belongs to
  // no stage and would have slipped through the loop.
  EXPECT_EQ(world().findComponents<dragGame27>().size(), 4u);
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end());
}

TEST_F(Lessons21To27, Lesson27StageTwoOpensOnItsTimerAndAgainAfterAReportOfStageOne) {
  load("game_27");
  auto* gm = component<gamecontroller27>();
  until(6);
  // Report 1 at 6 s opens stage 2 at 9 s, 3 s later and well before the stage's own timer.
  gm->checkgame(1);
  until(8.95);
  EXPECT_FALSE(gm->games[1]->activeSelf());
  until(9.05);
  EXPECT_TRUE(gm->games[1]->activeSelf());
  EXPECT_FALSE(gm->games[0]->activeSelf());
  EXPECT_EQ(starts(gm->dialog[1].get()), 1);
  until(19.05);
  EXPECT_EQ(starts(gm->dialog[1].get()), 2) << "the timed opening runs as well: its clip starts again";
  EXPECT_TRUE(gm->games[1]->activeSelf());
}

TEST_F(Lessons21To27, Lesson27ShapeOnAWrongShadowWritesEveryFrameOfContactAndGoesBackOnlyWhenLetGo) {
  load("game_27");
  auto* gm = component<gamecontroller27>();
  frames(1);
  gm->game2();
  frames(2);
  GameObject& star = obj("star");
  const Vec3 home = star.position();
  const Vec3 wrong = obj("stage2 circle shadow").position();
  // Held by a finger over the wrong shadow.
  Vec3 s = world().mainCamera()->worldToScreen(home);
  // The pointer goes down on the star's resting place first and moves to the shadow a frame later,
  // so that the star is picked up before it is carried. Positions are turned into screen
  // coordinates because that is what the pointer takes.
  world().input().setPointer({s.x, s.y}, true);
  frames(1);
  s = world().mainCamera()->worldToScreen(wrong);
  world().input().setPointer({s.x, s.y}, true);
  frames(1);
  // Counted once the star has reached the shadow, so the difference covers exactly the five frames
  // that follow.
  const int before = logCount("noo");
  frames(5);
  EXPECT_EQ(logCount("noo"), before + 5) << "one line a frame of contact";
  EXPECT_NEAR(star.position().x, wrong.x, 0.01) << "still in the finger";
  world().input().setPointerHeld(false);
  frames(2);
  EXPECT_NEAR(star.position().x, home.x, 0.01);
  // The piece can still be carried after a wrong drop, whereas a rightly placed one in lesson 21
  // has this flag cleared.
  EXPECT_TRUE(star.getComponent<dragGame27>()->isdrag);
  // Entry 1 is the praise for stage 2's report, so its silence shows that the wrong shadow
  // reported nothing.
  EXPECT_EQ(starts(gm->narition[1].get()), 0);
}

}  // namespace
}  // namespace mv::testing
