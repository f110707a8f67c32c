#include "lessons/lessons_18_20.h"

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mv {

using lesson::at;

// =============================================================================== shared

namespace {
constexpr double kToFirstStage = 3;  // from the kick-off
constexpr double kToMenu = 1;        // from the win

void setSpriteAlpha(GameObject* o, float alpha) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->setAlpha(alpha);
}
}  // namespace

namespace lesson {

HostedLesson::HostedLesson() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
}

// The groups go first: a mini lesson starts only once its own stage opens.
void HostedLesson::start() {
  setActiveAll(games, false);
  startIntro();
  markFirstPlay();
}

void HostedLesson::update() { syncLips(); }

void HostedLesson::kickOff() { invoke("game1", kToFirstStage); }

void HostedLesson::game1() { setActive(at(games, 0), true); }

void HostedLesson::falseAnim() {
  GameObject* group = at(games, 3);
  if (!group) {
    logLine(className() + ": falseAnim has no stage group 3");
    return;
  }
  enableAnimator(group, false);
}

void HostedLesson::finalWin() {
  if (coins > 0) awardCoins(*this, coins);
  logLine("you win");
  invoke("laodMain", kToMenu);
}

}  // namespace lesson

// =============================================================================== lesson 18

namespace {
constexpr int32_t kStages18 = 5;
constexpr int32_t kPieces18 = 4;     // placed pieces that make an animal whole
constexpr double kToWin18 = 3;       // from the fifth animal's report
constexpr double kPiecesOpen = 1.1;  // the pieces' opening animation
constexpr double kToFood = 3;
constexpr double kToNextAnimal = 5;  // from the feeding
constexpr double kToGrow = 2;
constexpr float kGrown = 1.3f;
}  // namespace

MV_REGISTER(gamecontroller18, c) {
  c.op("game2", &gamecontroller18::game2)
      .op("game3", &gamecontroller18::game3)
      .op("game4", &gamecontroller18::game4)
      .op("game5", &gamecontroller18::game5)
      .op("game6", &gamecontroller18::game6)
      .op("checkgame", &gamecontroller18::checkgame);
}

gamecontroller18::gamecontroller18() {
  spoken.items(dialog, {0});
  firstPlayLine = lesson::FirstPlayLine::WithHowMuch;
  coins = 20;
}

void gamecontroller18::game2() { lesson::openStage(games, 2); }
void gamecontroller18::game3() { lesson::openStage(games, 3); }
void gamecontroller18::game4() { lesson::openStage(games, 4); }
void gamecontroller18::game5() { lesson::openStage(games, 5); }
void gamecontroller18::game6() { invoke("finalWin", kToWin18); }

// A stage reported twice opens its next stage twice; the second opening changes nothing.
void gamecontroller18::checkgame(int32_t witch) {
  switch (witch) {
    case 1: game2(); break;
    case 2: game3(); break;
    case 3: game4(); break;
    case 4: game5(); break;
    case kStages18: game6(); break;
    default: break;
  }
}

MV_REGISTER(gamecontrollerMini18, c) {
  c.field("Gm", &gamecontrollerMini18::Gm)
      .field("witchGame", &gamecontrollerMini18::witchGame)
      .field("dialog", &gamecontrollerMini18::dialog)
      .field("minigame", &gamecontrollerMini18::minigame)
      .field("Animal", &gamecontrollerMini18::Animal)
      .field("targets", &gamecontrollerMini18::targets)
      .field("waitTime", &gamecontrollerMini18::waitTime)
      .field("counter", &gamecontrollerMini18::counter)
      .field("winGame", &gamecontrollerMini18::winGame)
      .op("firstGame", &gamecontrollerMini18::firstGame)
      .op("falseAnim", &gamecontrollerMini18::falseAnim)
      .op("checkGame", &gamecontrollerMini18::checkGame)
      .op("nextMini", &gamecontrollerMini18::nextMini)
      .op("nextGame", &gamecontrollerMini18::nextGame);
}

gamecontrollerMini18::gamecontrollerMini18() { spoken_.range(dialog, 0, 3); }

void gamecontrollerMini18::start() {
  invoke("firstGame", waitTime);
  lesson::setActive(targets.get(), false);
}

// The animal stands still, faint, while its pieces come.
void gamecontrollerMini18::firstGame() {
  lesson::enableAnimator(Animal.get(), false);
  lesson::setActive(at(minigame, 0), true);
  invoke("falseAnim", kPiecesOpen);
  lesson::play(dialog, 0);
  setSpriteAlpha(Animal.get(), 0.5f);
}

void gamecontrollerMini18::falseAnim() {
  lesson::enableAnimator(at(minigame, 0), false);
  lesson::setActive(targets.get(), true);
}

void gamecontrollerMini18::checkGame() {
  counter += 1;
  if (counter != kPieces18) return;
  lesson::setActive(at(minigame, 0), false);
  setSpriteAlpha(Animal.get(), 1);
  lesson::play(dialog, 2);
  invoke("nextMini", kToFood);
  lesson::setActive(targets.get(), false);
}

void gamecontrollerMini18::nextMini() {
  lesson::setActive(at(minigame, 1), true);
  lesson::play(dialog, 1);
}

void gamecontrollerMini18::update() {
  if (winGame) {
    winGame = false;
    lesson::play(dialog, 3);
    invoke("nextGame", kToNextAnimal);
  }
  lesson::lipSync(world(), spoken_.anyPlaying());
}

void gamecontrollerMini18::nextGame() {
  if (gamecontroller18* g = Gm.get()) g->checkgame(witchGame);
}

MV_REGISTER(dargGame_18, c) {
  c.field("mypos", &dargGame_18::mypos)
      .field("animal", &dargGame_18::animal)
      .field("food", &dargGame_18::food)
      .field("witchtarget", &dargGame_18::witchtarget)
      .field("gm", &dargGame_18::gm)
      .field("oups", &dargGame_18::oups)
      .field("correct", &dargGame_18::correct)
      .field("switchGame", &dargGame_18::switchGame)
      .op("fating", &dargGame_18::fating);
}

// A piece of the animal over anything but its place is simply not taken; the food goes back home
// at once, even from under the finger, which then lets it go.
void dargGame_18::onTriggerStay(Collider2D& other) {
  static constexpr lesson::DropRule kRule{.containment = true, .needsDrag = false, .lockOnTarget = false};
  logLine("goouuuuuuuuuu");
  const bool isFood = switchGame == 2;
  GameObject* place = isFood ? nullptr : mypos.get();
  GameObject* home = isFood ? mypos.get() : nullptr;
  AudioSource* wrong = isFood ? oups.get() : nullptr;
  switch (lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kRule, isdrag, true, place, home,
                            correct.get(), wrong)) {
    case lesson::Drop::Right:
      if (auto* outline = gameObject().getComponent<PolygonCollider2D>()) outline->setEnabled(false);
      if (isFood) {
        if (gamecontrollerMini18* g = gm.get()) g->winGame = true;
        invoke("fating", kToGrow);
        gameObject().setActive(false);
      } else if (gamecontrollerMini18* g = gm.get()) {
        g->checkGame();
      }
      break;
    case lesson::Drop::Wrong:
      if (isFood) letGo();
      break;
    case lesson::Drop::Nothing: break;
  }
}

void dargGame_18::fating() {
  lesson::setActive(food.get(), false);
  if (GameObject* a = animal.get()) a->setLocalScale({kGrown, kGrown, kGrown});
}

MV_REGISTER(touchGame_18, c) {}

}  // namespace mv
