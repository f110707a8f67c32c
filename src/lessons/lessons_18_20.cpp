#include "lessons/lessons_18_20.h"

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/reachability.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

// =============================================================================== shared

namespace {
constexpr double kToFirstStage = 3;  // from the kick-off
constexpr double kToMenu = 1;        // from the win

void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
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
  lesson::lipSync(world(), spoken_.anyPlaying(), lips_);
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

// =============================================================================== lesson 20

namespace {
constexpr int32_t kCarSounds = 5;
constexpr int32_t kCars = 5;
constexpr double kToNextQuestion = 5;
constexpr double kToFirstQuestion = 12;  // from the parking task's start
constexpr double kParkingShows = 4;
constexpr int32_t kCoins20 = 10;
}  // namespace

MV_REGISTER(gamecontroller20, c) {
  c.field("textAlarm", &gamecontroller20::textAlarm)
      .field("btnretry", &gamecontroller20::btnretry)
      .field("car", &gamecontroller20::car)
      .field("cars", &gamecontroller20::cars)
      .field("scount", &gamecontroller20::scount)
      .op("game2", &gamecontroller20::game2)
      .op("game3", &gamecontroller20::game3)
      .op("carVoice", &gamecontroller20::carVoice)
      .op("game3_1", &gamecontroller20::game3_1)
      .op("game3_1_1", &gamecontroller20::game3_1_1)
      .op("checkgame", &gamecontroller20::checkgame)
      .op("game4", &gamecontroller20::game4)
      .op("checkForShow", &gamecontroller20::checkForShow);
}

// The coins are the parking task's to give: the lesson's own win awards none.
gamecontroller20::gamecontroller20() { spoken.range(dialog, 0, 2); }

void gamecontroller20::game1() {
  HostedLesson::game1();
  invoke("game2", 6);
}

void gamecontroller20::game2() {
  playIf(car);
  lesson::play(dialog, 1);
  lesson::setActive(at(games, 1), true);
  invoke("game3", 10);
}

// The opening picture is not switched off: its animation takes it away.
void gamecontroller20::game3() {
  if (AudioSource* a = car.get()) a->stop();
  invokeRepeating("carVoice", 0.1, 1);
  lesson::setAnimFlag(at(games, 0), "anim", true);
  lesson::setActive(at(games, 1), false);
  invoke("game3_1", 5);
}

// The repeating call is never cancelled: past the fifth sound it does nothing.
void gamecontroller20::carVoice() {
  if (scount < 0 || scount >= kCarSounds) return;
  lesson::play(cars, scount);
  scount += 1;
}

void gamecontroller20::game3_1() {
  lesson::setActive(at(games, 2), true);
  invoke("game3_1_1", 7);
}

void gamecontroller20::game3_1_1() { lesson::play(dialog, 2); }

void gamecontroller20::checkgame() { invoke("game4", 4); }

void gamecontroller20::game4() {
  invoke("laodMain", 2);
  logLine("show movie");
}

// The lesson keeps running while the probe waits: its steps go on until the answer comes.
Routine gamecontroller20::checkForShow() {
  WebRequestPtr probe = startReachabilityProbe(world());
  co_await probe;
  const bool reached = probeFoundMarker(*probe, probeMarker(world()));
  if (!reached) {
    lesson::setActiveAll(games, false);
    lesson::setActive(textAlarm.get(), true);
    lesson::setActive(btnretry.get(), true);
    co_return;
  }
  lesson::setActive(world().find(lesson::kSpeaker), false);
  lesson::setActive(world().find("Audio Source"), false);
  lesson::setActiveAll(games, false);
  lesson::setActive(textAlarm.get(), false);
  lesson::setActive(btnretry.get(), false);
  invoke("laodMain", 2);
}

MV_REGISTER(gamecontrollerMini20, c) {
  c.field("quiestion", &gamecontrollerMini20::quiestion)
      .field("cars", &gamecontrollerMini20::cars)
      .field("gm", &gamecontrollerMini20::gm)
      .op("game1", &gamecontrollerMini20::game1)
      .op("game2", &gamecontrollerMini20::game2)
      .op("game3", &gamecontrollerMini20::game3)
      .op("game4", &gamecontrollerMini20::game4)
      .op("game5", &gamecontrollerMini20::game5)
      .op("game6", &gamecontrollerMini20::game6)
      .op("checkGame", &gamecontrollerMini20::checkGame);
}

gamecontrollerMini20::gamecontrollerMini20() { spoken_.range(quiestion, 0, 5); }

void gamecontrollerMini20::start() { invoke("game1", kToFirstQuestion); }

void gamecontrollerMini20::update() { lesson::lipSync(world(), spoken_.anyPlaying(), lips_); }

// Question k: its clip, and only car k can be touched.
void gamecontrollerMini20::ask(int k) {
  lesson::play(quiestion, k - 1);
  lesson::targetOnlyColliders(cars, k - 1);
}

void gamecontrollerMini20::game1() { ask(1); }
void gamecontrollerMini20::game2() { ask(2); }
void gamecontrollerMini20::game3() { ask(3); }
void gamecontrollerMini20::game4() { ask(4); }
void gamecontrollerMini20::game5() { ask(5); }

// The coins are stored before the lesson's end is scheduled, so leaving early keeps them.
void gamecontrollerMini20::game6() {
  lesson::play(quiestion, 5);
  if (gamecontroller20* g = gm.get()) g->checkgame();
  awardCoins(*this, kCoins20);
}

// Every touch of the car asked for is acted on: touched twice, it schedules the next question
// twice.
void gamecontrollerMini20::checkGame(int32_t check) {
  static constexpr const char* kNext[kCars] = {"game2", "game3", "game4", "game5", "game6"};
  if (check < 1 || check > kCars) return;
  invoke(kNext[check - 1], kToNextQuestion);
}

MV_REGISTER(touchGame_20, c) {
  c.field("gm", &touchGame_20::gm)
      .field("succes", &touchGame_20::succes)
      .field("witchGame", &touchGame_20::witchGame)
      .field("parking", &touchGame_20::parking)
      .op("idleP", &touchGame_20::idleP);
}

// No wrong answer: only the car asked for can be touched. It drives into its place, which shows
// itself for a while.
void touchGame_20::onPointerDown() {
  if (Animator* p = parking.get()) p->setBool("animator", true);
  invoke("idleP", kParkingShows);
  playIf(succes);
  if (gamecontrollerMini20* g = gm.get(); g && witchGame >= 1 && witchGame <= kCars) g->checkGame(witchGame);
  lesson::enableAnimator(&gameObject(), true);
  if (auto* own = gameObject().getComponent<AudioSource>()) own->play();
}

void touchGame_20::idleP() {
  if (Animator* p = parking.get()) p->setBool("animator", false);
}

}  // namespace mv
