// Lessons 18 and 20 played on their own package scenes, for what the scenarios cannot see: when a
// mini lesson starts, how often a clip starts, and the scenes as a child gets them (each piece with
// a place of its own and a clear way there, the cars in the order they are asked for).
#include "lessons/lessons_18_20.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "support/command.h"
#include "support/http_server.h"

namespace mv::testing {
namespace {



// Loads the scenes game_18 and game_20, moves the clock with `until` and `frames`, and compares
// the controllers' state, the number of clip starts and the stored coins just before and just
// after each expected moment. The scene tests check the references and colliders that the timed
// tests then rely on, and the timed tests call a controller's report methods directly, tap objects
// or move them. Object and controller pointers are fetched after each `load`, since they belong to
// the scene then open. The probe tests answer from a server of their own, and the last one plays
// scenario files in a separate process.
class Lessons18To20 : public LessonTest {
 protected:
  // Every object of the scene whose name holds `word`.
  std::vector<GameObject*> namedWith(const std::string& word) {
    // The match is a substring one: the word "cat" would find both "cat" and "cat2". Callers
    // therefore demand exactly one hit, which proves that a target word cannot be taken for a
    // second object.
    std::vector<GameObject*> out;
    for (GameObject* o : world().sceneOrder())
      if (o->name().find(word) != std::string::npos) out.push_back(o);
    return out;
  }
  // `piece` carried in a straight line from where it rests to `target` meets none of the colliders
  // on screen with it (those outside every stage group, and those of `shown`), and rests on none.
  void expectClearWay(const GameObject& piece, const GameObject& target, const std::vector<const GameObject*>& shown,
                      const std::vector<Ref<GameObject>>& stages) {
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next piece.
    const auto* own = piece.getComponent<PolygonCollider2D>();
    ASSERT_NE(own, nullptr) << piece.name();
    for (Collider2D* other : world().findComponents<Collider2D>()) {
      const GameObject& o = other->gameObject();
      // The piece and its target are left out because they must meet at the end of the way. A
      // disabled collider cannot be met at all.
      if (&o == &piece || &o == &target || !other->enabled()) continue;
      // A collider inside a stage group counts only if it also lies in `shown`; one outside all
      // the groups counts for each stage. While stage 2's pieces are checked, stage 1's colliders
      // are skipped, and so is stage 2's own food.
      const bool inStage = std::any_of(stages.begin(), stages.end(), [&](auto& g) { return within(o, g.get()); });
      const bool onScreen = std::any_of(shown.begin(), shown.end(), [&](const GameObject* g) { return within(o, g); });
      if (inStage && !onScreen) continue;
      const Extent them = extentAt(*other, o.position());
      const Vec3 from = piece.position(), to = target.position();
      // There are 101 samples with both ends included, so a way of 10 units is tested every 0.1
      // unit. The sample at k = 0 is the check that the piece does not already rest on something.
      for (int k = 0; k <= 100; ++k) {
        const float f = k / 100.0f;
        const Vec3 at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0};
        if (extentAt(*own, at).overlaps(them)) {
          // Leaving the loop at the first overlap gives one failure per obstacle, with the
          // smallest fraction of the way at which it is met.
          ADD_FAILURE() << piece.name() << " carried to " << target.name() << " meets " << o.name() << " at " << f;
          break;
        }
      }
    }
  }
};

// ------------------------------------------------------------------------------- lesson 18

TEST_F(Lessons18To20, Lesson18SceneGivesEveryAnimalFourPiecesWithPlacesOfTheirOwnAndAFoodWithAClearWay) {
  load("game_18");
  frames(1);
  auto* gm = component<gamecontroller18>();
  ASSERT_EQ(gm->games.size(), 5u);
  std::vector<std::string> places;
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    // Stages count from 1 and the vector from 0, so stage 1 is games[0].
    GameObject* group = gm->games[k - 1].get();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->activeSelf()) << "a stage waits for its turn";
    const std::vector<gamecontrollerMini18*> minis = under<gamecontrollerMini18>(group);
    ASSERT_EQ(minis.size(), 1u);
    gamecontrollerMini18& mini = *minis[0];
    EXPECT_EQ(mini.witchGame, k);
    EXPECT_EQ(mini.Gm.get(), gm);
    // These are the seconds between a stage's opening and the showing of its pieces. The upper
    // bound matters to the next test, which waits 30 s to prove that no later stage has been
    // counting since the load.
    EXPECT_GE(mini.waitTime, 1);
    EXPECT_LE(mini.waitTime, 20);
    ASSERT_EQ(mini.dialog.size(), 4u);
    for (auto& d : mini.dialog) EXPECT_NE(d.get(), nullptr);
    // Entry 0 is the group of pieces and entry 1 the group with the food. Both are saved off,
    // because the mini lesson shows them one after the other.
    ASSERT_EQ(mini.minigame.size(), 2u);
    GameObject* pieces = mini.minigame[0].get();
    GameObject* food = mini.minigame[1].get();
    ASSERT_TRUE(pieces && food && mini.Animal.get() && mini.targets.get());
    EXPECT_FALSE(pieces->activeSelf());
    EXPECT_FALSE(food->activeSelf());
    ASSERT_NE(pieces->getComponent<Animator>(), nullptr);
    EXPECT_TRUE(pieces->getComponent<Animator>()->enabled()) << "the pieces' opening plays until it is stopped";
    GameObject& animal = *mini.Animal;
    ASSERT_NE(animal.getComponent<SpriteRenderer>(), nullptr);
    ASSERT_NE(animal.getComponent<Collider2D>(), nullptr) << "the food is carried onto the animal";
    ASSERT_NE(animal.getComponent<Animator>(), nullptr);

    const std::vector<dargGame_18*> parts = under<dargGame_18>(pieces);
    // Four parts match the four reports after which the mini lesson puts the pieces away; a part
    // more or less would break that count.
    ASSERT_EQ(parts.size(), 4u);
    for (dargGame_18* p : parts) {
      const GameObject& piece = p->gameObject();
      // One class serves both kinds of carried object: switchGame is 1 on a piece and 2 on the
      // food.
      EXPECT_EQ(p->switchGame, 1) << piece.name();
      EXPECT_EQ(p->gm.get(), &mini) << piece.name();
      EXPECT_TRUE(p->correct.get() && p->oups.get()) << piece.name();
      const std::vector<GameObject*> named = namedWith(p->witchtarget);
      ASSERT_EQ(named.size(), 1u) << p->witchtarget << ": one object's name holds it";
      const GameObject& place = *named[0];
      EXPECT_TRUE(within(place, mini.targets.get())) << place.name();
      EXPECT_NE(place.getComponent<Collider2D>(), nullptr) << place.name();
      EXPECT_EQ(p->mypos.get(), &place) << "a placed piece lies on its place";
      places.push_back(p->witchtarget);
      // The food group is not among the shown ones, since it is off while the pieces are being
      // placed.
      expectClearWay(piece, place, {pieces, mini.targets.get(), &animal}, gm->games);
    }
    const std::vector<dargGame_18*> foods = under<dargGame_18>(food);
    ASSERT_EQ(foods.size(), 1u);
    dargGame_18& f = *foods[0];
    EXPECT_EQ(f.switchGame, 2);
    EXPECT_EQ(f.gm.get(), &mini);
    EXPECT_EQ(f.animal.get(), &animal);
    // The reference is to the whole group and not to the carried object, so switching it off also
    // takes away the wrong things lying beside the food.
    EXPECT_EQ(f.food.get(), food) << "feeding hides the food with whatever lies beside it";
    EXPECT_NE(animal.name().find(f.witchtarget), std::string::npos);
    EXPECT_THAT(namedWith(f.witchtarget), ::testing::ElementsAre(&animal)) << f.witchtarget;
    ASSERT_NE(f.mypos.get(), nullptr);
    EXPECT_EQ(f.mypos->position(), f.gameObject().position()) << "the food goes back to where it rests";
    expectClearWay(f.gameObject(), animal, {food, &animal}, gm->games);
    const std::vector<Collider2D*> besideFood = under<Collider2D>(food);
    // The carried food has a collider in this group too, so a count of one would mean there is
    // nothing else to drop it on.
    EXPECT_GT(besideFood.size(), 1u) << "something wrong to drop the food on";
  }
  // std::unique only drops equal neighbours, so the names are sorted first: a, b, a becomes a, a,
  // b and the repeat is found. The list runs over all five stages, so a place shared between two
  // stages fails as well.
  std::sort(places.begin(), places.end());
  EXPECT_EQ(std::unique(places.begin(), places.end()), places.end()) << "no two pieces share a place";
  EXPECT_NE(world().findAny(lesson::kSpeaker), nullptr);
}

TEST_F(Lessons18To20, Lesson18MiniLessonStartsOnlyWhenItsStageOpens) {
  load("game_18");
  auto* gm = component<gamecontroller18>();
  // The test reads this list by index as stage order, so minis[2] has to be the mini lesson of
  // stage 3.
  auto minis = world().findComponents<gamecontrollerMini18>();
  ASSERT_EQ(minis.size(), 5u);
  // No waitTime is above 20 s, so at 30 s a later stage that had wrongly counted its wait from the
  // load would already show its pieces.
  until(30);
  EXPECT_TRUE(minis[0]->minigame[0]->activeSelf()) << "the first stage is under way";
  for (int k = 1; k < 5; ++k) {
    EXPECT_FALSE(minis[k]->minigame[0]->activeSelf()) << "stage " << k + 1 << " never shown, never started";
    EXPECT_EQ(starts(minis[k]->dialog[0].get()), 0);
  }
  // Report k opens games[k], so report 2 brings up games[2], which is the third stage.
  gm->checkgame(2);  // stage 3 opens at once, passing stage 2 by
  const double opened = now();
  EXPECT_TRUE(gm->games[2]->activeSelf());
  EXPECT_FALSE(gm->games[1]->activeSelf());
  // The state is read 0.05 s either side of the due time, which is three frames at 60 a second:
  // enough to absorb frame rounding and still pin the moment down.
  until(opened + minis[2]->waitTime - 0.05);
  EXPECT_FALSE(minis[2]->minigame[0]->activeSelf());
  EXPECT_TRUE(minis[2]->Animal->getComponent<Animator>()->enabled());
  until(opened + minis[2]->waitTime + 0.05);
  EXPECT_TRUE(minis[2]->minigame[0]->activeSelf());
  EXPECT_EQ(starts(minis[2]->dialog[0].get()), 1);
  EXPECT_FALSE(minis[2]->Animal->getComponent<Animator>()->enabled());
  // When the pieces appear the animal's own animation stops and it fades to half opacity, while
  // the targets stay hidden a little longer.
  EXPECT_FLOAT_EQ(minis[2]->Animal->getComponent<SpriteRenderer>()->color.a, 0.5f);
  EXPECT_FALSE(minis[2]->targets->activeSelf());
  // By 1.2 s after the pieces appear, their opening animation has been stopped and the targets are
  // on.
  until(opened + minis[2]->waitTime + 1.2);
  EXPECT_TRUE(minis[2]->targets->activeSelf());
  EXPECT_FALSE(minis[2]->minigame[0]->getComponent<Animator>()->enabled());
  EXPECT_FALSE(minis[1]->minigame[0]->activeSelf()) << "the stage passed by never starts";
  EXPECT_EQ(starts(minis[1]->dialog[0].get()), 0);
}

TEST_F(Lessons18To20, Lesson18FourthPieceMakesTheAnimalWholeOnceAndTheFeedingOpensTheNextAnimal) {
  load("game_18");
  auto* gm = component<gamecontroller18>();
  // The first stage's wait, and the second or so until its targets show, must fit into these 12 s.
  // The ASSERT below ends the test if the scene is ever retimed beyond that.
  until(12);
  gamecontrollerMini18& mini = *world().findComponents<gamecontrollerMini18>()[0];
  ASSERT_TRUE(mini.targets->activeSelf());
  // Reports are made directly instead of carrying pieces. Three leave the pieces on screen and the
  // fourth hides them together with their targets.
  for (int i = 0; i < 3; ++i) mini.checkGame();
  EXPECT_TRUE(mini.minigame[0]->activeSelf());
  mini.checkGame();
  const double whole = now();
  mini.checkGame();  // a fifth report: nothing more
  EXPECT_FALSE(mini.minigame[0]->activeSelf());
  EXPECT_FALSE(mini.targets->activeSelf());
  // The food comes 3 s after the fourth report.
  until(whole + 2.95);
  EXPECT_FALSE(mini.minigame[1]->activeSelf());
  until(whole + 3.05);
  EXPECT_TRUE(mini.minigame[1]->activeSelf());
  // Twelve seconds is well past that delay, so a follow-up scheduled by the fifth report would
  // show here as a second start of either clip.
  until(whole + 12);
  EXPECT_EQ(starts(mini.dialog[2].get()), 1);
  EXPECT_EQ(starts(mini.dialog[1].get()), 1);

  // The food laid on the animal: fed at once, seen once.
  dargGame_18& food = *under<dargGame_18>(mini.minigame[1].get())[0];
  food.gameObject().setPosition(mini.Animal->position());
  // `fed` is read up to two frames after the drop, about 0.03 s at 60 frames a second, which still
  // fits inside the 0.05 s margins used below.
  frames(2);
  const double fed = now();
  EXPECT_FALSE(food.gameObject().activeSelf());
  EXPECT_FALSE(mini.winGame) << "the report is taken in the frame it is seen";
  EXPECT_EQ(starts(mini.dialog[3].get()), 1);
  until(fed + 1.95);
  EXPECT_FLOAT_EQ(mini.Animal->localScale().x, 1);
  until(fed + 2.05);
  // Two seconds after the feeding the animal grows from 1 to 1.3, z included, and the food group
  // goes.
  EXPECT_FLOAT_EQ(mini.Animal->localScale().x, 1.3f);
  EXPECT_FLOAT_EQ(mini.Animal->localScale().z, 1.3f);
  EXPECT_FALSE(mini.minigame[1]->activeSelf());
  until(fed + 4.9);
  EXPECT_FALSE(gm->games[1]->activeSelf());
  // The next stage opens 5 s after the feeding, which is 3 s after the animal has grown.
  until(fed + 5.1);
  EXPECT_TRUE(gm->games[1]->activeSelf());
  EXPECT_FALSE(gm->games[0]->activeSelf());
  EXPECT_EQ(starts(mini.dialog[3].get()), 1);
}

// A stage report opens the next stage at once; the fifth schedules the win, which awards and
// returns to the menu.
TEST_F(Lessons18To20, Lesson18ReportsOpenTheNextStageAtOnceAndTheFifthWinsThreeSecondsLater) {
  load("game_18");
  world().prefs().setInt("coins", 7);
  auto* gm = component<gamecontroller18>();
  until(8);
  for (int k = 1; k <= 4; ++k) {
    gm->checkgame(k);
    // Exactly one group may be on after each report: after report 1 only games[1], after report 4
    // only games[4].
    for (int g = 0; g < 5; ++g) EXPECT_EQ(gm->games[g]->activeSelf(), g == k) << "after report " << k << ", group " << g;
  }
  // 0 and 6 lie just outside the valid reports 1 to 5. They are sent while the fifth group is
  // open, so a wrongly handled one would show as a change of group.
  gm->checkgame(0);
  gm->checkgame(6);
  EXPECT_TRUE(gm->games[4]->activeSelf()) << "other reports do nothing";
  gm->checkgame(5);
  const double fifth = now();
  until(fifth + 2.95);
  EXPECT_EQ(world().prefs().getInt("coins"), 7);
  until(fifth + 3.05);
  // The win adds 20 coins, 7 becoming 27, and only when its 3 s are over. The scene is still open
  // at that moment and is left within the next 120 frames.
  EXPECT_EQ(world().prefs().getInt("coins"), 27);
  EXPECT_TRUE(logged("you win"));
  EXPECT_EQ(world().scenes().activeSceneName(), "game_18");
  frames(120);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
}

// The stage-group animator switch on a bare world: with a fourth group it stops that group's
// animator; a lesson of three groups has none, and says so instead of reaching past them.
class HostedLessonFalseAnim : public LessonWorld {};

TEST_F(HostedLessonFalseAnim, StopsTheFourthGroupsAnimatorOrLogsWhenThereIsNone) {
  // The count has to go down. All passes share one world and therefore one log, so the line
  // written for 3 groups would still be found in a later pass with 4 or 5. Four is the smallest
  // count that has a games[3].
  for (int groups : {5, 4, 3}) {
    SCOPED_TRACE(std::to_string(groups) + " groups");
    GameObject* host = w.createObject("host " + std::to_string(groups));
    auto* lesson = host->addComponent<gamecontroller18>();
    std::vector<Animator*> animators;
    for (int g = 0; g < groups; ++g) {
      GameObject* group = w.createObject("group");
      animators.push_back(group->addComponent<Animator>());
      lesson->games.push_back(Ref<GameObject>(group));
    }
    lesson->falseAnim();
    // With three groups no index equals 3, so this expects every animator to be left enabled.
    for (int g = 0; g < groups; ++g) EXPECT_EQ(animators[g]->enabled(), g != 3) << "group " << g;
    EXPECT_EQ(w.log().contains("gamecontroller18: falseAnim has no stage group 3"), groups <= 3);
  }
}

// ------------------------------------------------------------------------------- lesson 20

TEST_F(Lessons18To20, Lesson20SceneHasTheCarsInTheOrderTheyAreAskedForAndNothingToTouchBeforeTheQuestions) {
  load("game_20");
  frames(1);
  auto* gm = component<gamecontroller20>();
  ASSERT_EQ(gm->games.size(), 3u);
  for (auto& g : gm->games) EXPECT_FALSE(g->activeSelf()) << g->name();
  // The questions live in the third group, games[2], and that group must hold just one mini
  // lesson.
  const std::vector<gamecontrollerMini20*> minis = under<gamecontrollerMini20>(gm->games[2].get());
  ASSERT_EQ(minis.size(), 1u);
  gamecontrollerMini20& mini = *minis[0];
  EXPECT_EQ(mini.gm.get(), gm);
  // There is one question more than there are cars: quiestion[0] asks for the first car, and
  // touching that car leads on to quiestion[1].
  ASSERT_EQ(mini.quiestion.size(), 6u);
  for (auto& q : mini.quiestion) EXPECT_NE(q.get(), nullptr);
  ASSERT_EQ(mini.cars.size(), 5u);
  std::vector<const Animator*> places;
  for (int k = 1; k <= 5; ++k) {
    GameObject& car = *mini.cars[k - 1];
    auto* touch = car.getComponent<touchGame_20>();
    ASSERT_NE(touch, nullptr) << car.name();
    // A car's number is its place in the list plus one, so cars[0] reports 1. A swapped pair would
    // make the wrong car answer a question.
    EXPECT_EQ(touch->witchGame, k) << car.name();
    EXPECT_EQ(touch->gm.get(), &mini);
    EXPECT_NE(touch->succes.get(), nullptr);
    ASSERT_NE(touch->parking.get(), nullptr) << car.name();
    places.push_back(touch->parking.get());
    ASSERT_NE(car.getComponent<Animator>(), nullptr);
    EXPECT_FALSE(car.getComponent<Animator>()->enabled()) << car.name() << " drives only once touched";
    ASSERT_NE(car.getComponent<BoxCollider2D>(), nullptr);
    EXPECT_FALSE(car.getComponent<BoxCollider2D>()->enabled()) << car.name() << " waits for its question";
    EXPECT_NE(car.getComponent<AudioSource>(), nullptr) << car.name() << " has a sound of its own";
  }
  // Sorting pointers gives no meaningful order, but it brings equal ones together, which
  // std::unique needs.
  std::sort(places.begin(), places.end());
  EXPECT_EQ(std::unique(places.begin(), places.end()), places.end()) << "each car has its own place";
  // These are the controller's five sound sources, not the five car objects in the mini lesson's
  // list of the same name.
  ASSERT_EQ(gm->cars.size(), 5u);
  for (auto& c : gm->cars) EXPECT_NE(c.get(), nullptr);
  // The alarm text and the retry button must start hidden, because the probe tests take their
  // showing as the sign of a failed probe.
  for (GameObject* o : {gm->textAlarm.get(), gm->btnretry.get()}) {
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->activeSelf()) << o->name();
  }
  EXPECT_NE(world().findAny(lesson::kSpeaker), nullptr);
  GameObject* sound = world().findAny("Audio Source");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->getComponent<AudioSource>(), gm->car.get()) << "the car sound leaves with the speaker";
}

TEST_F(Lessons18To20, Lesson20CarSoundsComeOneASecondAndTheRepeatingCallThenDoesNothing) {
  load("game_20");
  auto* gm = component<gamecontroller20>();
  // The first sound is due at 23.1 s, so this is the last quiet moment before it.
  until(23.05);
  for (auto& c : gm->cars) EXPECT_EQ(starts(c.get()), 0);
  for (int k = 0; k < 5; ++k) {
    // The extra 0.02 s gives the sound due at this second one frame to start. For k = 2 the time
    // is 25.12 s, when cars 0 to 2 have started once and cars 3 and 4 not yet.
    until(23.1 + k + 0.02);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(starts(gm->cars[j].get()), j <= k ? 1 : 0) << "at sound " << k << ", car " << j;
  }
  // The five sounds fall at 23.1 to 27.1 s. By 35 s the call has come round seven more times, at
  // 28.1 to 34.1 s, without another start and without moving scount past 5.
  until(35);
  for (auto& c : gm->cars) EXPECT_EQ(starts(c.get()), 1);
  EXPECT_EQ(gm->scount, 5);
  EXPECT_TRUE(gm->isInvoking("carVoice")) << "the repeating call is never cancelled";
}

TEST_F(Lessons18To20, Lesson20CarTouchedTwiceAsksTheNextQuestionTwiceAndOnlyTheCarAskedForAnswers) {
  load("game_20");
  until(40.05);
  auto* mini = component<gamecontrollerMini20>();
  GameObject& red = *mini->cars[0];
  GameObject& blue = *mini->cars[1];
  EXPECT_EQ(starts(mini->quiestion[0].get()), 1);
  // The blue car's collider is still off at this point, so the tap finds nothing to touch.
  tap(blue.name());
  EXPECT_FALSE(blue.getComponent<Animator>()->enabled()) << "a car not asked for cannot be touched";
  tap(red.name());
  const double first = now();
  auto* place = red.getComponent<touchGame_20>()->parking.get();
  EXPECT_TRUE(place->getBool("animator"));
  EXPECT_TRUE(red.getComponent<Animator>()->enabled());
  // The red car's collider stays on until the next question comes, and that leaves time for a
  // second touch.
  until(first + 1);
  tap(red.name());
  const double second = now();
  until(first + 3.95);
  EXPECT_TRUE(place->getBool("animator"));
  // Each touch has its own timer and the second does not extend the first. The flag falls 4 s
  // after the first touch, though the second touch's 4 s would run to about 5 s.
  until(first + 4.05);
  EXPECT_FALSE(place->getBool("animator")) << "the first touch's 4 s are over";
  until(first + 5.05);
  EXPECT_EQ(starts(mini->quiestion[1].get()), 1);
  // The colliders change over with the question: the car now asked for can be touched and the one
  // already parked no longer can.
  EXPECT_TRUE(blue.getComponent<BoxCollider2D>()->enabled());
  EXPECT_FALSE(red.getComponent<BoxCollider2D>()->enabled());
  until(second + 5.05);
  EXPECT_EQ(starts(mini->quiestion[1].get()), 2) << "the question restarts 5 s after the second touch";
  EXPECT_EQ(starts(mini->quiestion[2].get()), 0);
  mini->checkGame(0);
  mini->checkGame(6);
  // A question follows its touch by 5 s, so 12 s would show any that the numbers 0 and 6 had
  // scheduled.
  until(second + 12);
  EXPECT_EQ(starts(mini->quiestion[2].get()), 0) << "other numbers schedule nothing";
}

// The lesson's own win, which only the scene may call: no coins (the parking task gives them),
// "you win", and the menu 1 s later.
TEST_F(Lessons18To20, Lesson20WinCalledByTheSceneAwardsNothingAndReturnsToTheMenuASecondLater) {
  load("game_20");
  world().prefs().setInt("coins", 3);
  auto* gm = component<gamecontroller20>();
  until(2);
  gm->finalWin();
  const double won = now();
  EXPECT_TRUE(logged("you win"));
  EXPECT_FALSE(logged("get coin"));
  until(won + 0.95);
  // The loading screen serves as the mark of the 1 s delay, since the change of scene itself needs
  // some more frames.
  EXPECT_FALSE(gm->loadingScreen->activeSelf());
  until(won + 1.05);
  EXPECT_TRUE(gm->loadingScreen->activeSelf());
  frames(60);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
  EXPECT_EQ(world().prefs().getInt("coins"), 3);
}

TEST_F(Lessons18To20, Lesson20FalseAnimWithThreeGroupsLogsAndChangesNothing) {
  load("game_20");
  frames(1);
  auto* gm = component<gamecontroller20>();
  gm->falseAnim();
  EXPECT_TRUE(logged("gamecontroller20: falseAnim has no stage group 3"));
  EXPECT_TRUE(gm->games[0]->getComponent<Animator>()->enabled());
}

// The probe against a real loopback server: what a failure and a success leave on screen.
struct ProbeCase {
  const char* what;
  int status;
  std::string body;
  // True if the probe should accept the answer and leave for the menu, false if the alarm should
  // show.
  bool reached;
};

TEST_F(Lessons18To20, Lesson20ProbeShowsTheAlarmOnEveryFailureAndLeavesForTheMenuOnSuccess) {
  const std::string marker = "schema.org/WebPage";
  // The cases sit on the edges of what is accepted. Status 298 passes and 299 does not. In the
  // accepted page the marker starts at offset 23 and ends before 41, while in the refused one 81
  // filler characters come first.
  const std::vector<ProbeCase> cases = {
      {"status 299", 299, marker, false},
      {"marker past 80 characters", 200, std::string(81, 'x') + marker, false},
      {"body shorter than the marker", 200, "schema", false},
      {"server error", 500, marker, false},
      {"marker at the start", 200, "<html itemtype=\"http://" + marker + "\">", true},
      {"status 298", 298, marker, true},
  };
  test::HttpServer server;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ProbeCase& c = cases[i];
    SCOPED_TRACE(c.what);
    // Each case has a path of its own, so a request left over from an earlier case cannot be given
    // this one's reply.
    const std::string path = "/probe" + std::to_string(i);
    server.route(path, test::Reply::text(c.body, c.status));
    std::string error;
    ASSERT_TRUE(world().settings().set("probe_url", server.url(path), &error)) << error;
    load("game_20");
    auto* gm = component<gamecontroller20>();
    until(30);
    ASSERT_TRUE(gm->games[2]->activeSelf());
    obj("btnShow").getComponent<Button>()->click();
    // The answer comes over a real socket, so the frame it arrives in is not known. The loop stops
    // at either outcome, the alarm showing or the third group going off, and gives up after 600
    // frames.
    for (int f = 0; f < 600 && !gm->textAlarm->activeSelf() && gm->games[2]->activeSelf(); ++f) frames(1);
    const double answered = now();
    for (auto& g : gm->games) EXPECT_FALSE(g->activeSelf()) << g->name();
    EXPECT_EQ(gm->textAlarm->activeSelf(), !c.reached);
    EXPECT_EQ(gm->btnretry->activeSelf(), !c.reached);
    // On success the speaker and the car sound go off along with the groups; on a failure they
    // stay, since the lesson remains open for a retry.
    EXPECT_EQ(world().findAny(lesson::kSpeaker)->activeSelf(), !c.reached);
    EXPECT_EQ(world().findAny("Audio Source")->activeSelf(), !c.reached);
    until(answered + 1.9);
    EXPECT_EQ(world().scenes().activeSceneName(), "game_20");
    // On success the scene changes somewhere between 1.9 s and about 2.9 s after the answer; after
    // a failure it must still be the same scene.
    frames(60);
    EXPECT_EQ(world().scenes().activeSceneName(), c.reached ? "menu-btn" : "game_20");
  }
  EXPECT_GE(server.requests().size(), cases.size());
}

// Offline, the retry control asks again; once the page answers, the lesson gives way.
TEST_F(Lessons18To20, Lesson20RetryAsksAgainAndSucceedsOnceThePageAnswers) {
  test::HttpServer server;
  server.route("/probe", test::Reply::text("<html itemtype=\"http://schema.org/WebPage\">"));
  std::string error;
  ASSERT_TRUE(world().settings().set("probe_url", server.url("/probe"), &error)) << error;
  // Offline is set before the load, so the scene has no chance to reach the server early.
  app_->setOffline(true);
  load("game_20");
  auto* gm = component<gamecontroller20>();
  until(8);
  obj("btnShow").getComponent<Button>()->click();
  for (int f = 0; f < 600 && !gm->textAlarm->activeSelf(); ++f) frames(1);
  ASSERT_TRUE(gm->btnretry->activeSelf());
  EXPECT_TRUE(server.requests().empty()) << "offline, nothing reaches the server";
  app_->setOffline(false);
  auto* retry = gm->btnretry->getComponent<Button>();
  ASSERT_NE(retry, nullptr);
  retry->click();
  for (int f = 0; f < 600 && gm->textAlarm->activeSelf(); ++f) frames(1);
  EXPECT_FALSE(gm->btnretry->activeSelf());
  EXPECT_FALSE(world().findAny(lesson::kSpeaker)->activeSelf());
  // Exactly one request: the first click was made offline and never arrived, so only the retry is
  // counted.
  EXPECT_EQ(server.requests().size(), 1u);
  frames(150);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
}

// The probe scenarios beside this test, each played by the game binary with probe_url set to its
// own page on a loopback server.
TEST(Lesson20ProbeScenarios, PlayAgainstALoopbackServer) {
  const std::string marker = "schema.org/WebPage";
  struct Run {
    const char* file;
    test::Reply reply;
    // Compared exactly, so both a missing retry and a surplus probe fail the run.
    size_t requests;  // probes the scenario makes
  };
  const std::vector<Run> runs = {
      {"lesson20_probe_found.scn", test::Reply::text("<html itemtype=\"http://" + marker + "\">"), 1},
      {"lesson20_probe_status299.scn", test::Reply::text(marker, 299), 2},
      {"lesson20_probe_late_marker.scn", test::Reply::text(std::string(81, 'x') + marker), 1},
  };
  const std::filesystem::path dir = std::filesystem::path(MOLVAREN_SOURCE_DIR) / "tests/lessons/scenarios";
  for (const Run& run : runs) {
    SCOPED_TRACE(run.file);
    // A new server for each run starts its request list empty, so the count below belongs to this
    // scenario alone.
    test::HttpServer server;
    server.route("/probe", run.reply);
    // The single quotes keep the program and scenario paths whole in the shell even if they
    // contain spaces.
    const std::string cmd = std::string("'") + MOLVAREN_EXE + "' scenario --set probe_url=" + server.url("/probe") +
                            " '" + (dir / run.file).string() + "'";
    const test::CommandResult r = test::runCommand(cmd);
    EXPECT_EQ(r.status, 0) << r.output;
    // The exit status alone would not show that a scenario was really played, so the summary line
    // has to report one pass as well.
    EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
    EXPECT_EQ(server.requests().size(), run.requests);
  }
}

}  // namespace
}  // namespace mv::testing
