#include "lessons/lessons_26_28.h"

#include <iterator>

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mv {

using lesson::at;

// =============================================================================== shared

namespace {
// What a falling piece may land on, by name.
constexpr const char* kGround = "zamin";
constexpr const char* kWater = "water";
constexpr const char* kBasket = "sabad";

constexpr double kToGame1 = 2;
constexpr double kWinToMenu = 5;
constexpr double kGame6ToMenu = 3;
constexpr int32_t kGame6Coins = 10;
constexpr int kClosedGroup = 2;  // the group the menu return switches off first

void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
bool has(size_t size, int i) { return i >= 0 && static_cast<size_t>(i) < size; }
}  // namespace

namespace lesson {

FallingLesson::FallingLesson() {
  intro = {.first = 1, .every = 1};
  introStep = &scount2;
}

void FallingLesson::start() {
  startIntro();
  counter = 0;
  markFirstPlay();
}

void FallingLesson::kickOff() { invoke("game1", kToGame1); }

void FallingLesson::game1() { setActive(at(games, 0), true); }

void FallingLesson::game6() {
  invoke("laodMain", kGame6ToMenu);
  awardCoins(*this, kGame6Coins);
}

void FallingLesson::finalWin() {
  play(dialog, 2);
  logLine("you win");
  invoke("laodMain", kWinToMenu);
}

void FallingLesson::laodMain() {
  setActive(at(games, kClosedGroup), false);
  NarratedLesson::laodMain();
}

// The scene may offer more steps than it has groups and clips for (lesson 26's fourth and fifth
// stages): such a step would switch on nothing and play nothing, so it is refused as a whole.
void FallingLesson::openStage(int k, int stopClip) {
  if (k < 2 || !has(games.size(), k - 1) || !has(dialog.size(), k - 1)) {
    logLine(className() + " has no stage " + std::to_string(k) + ": nothing opens");
    return;
  }
  if (AudioSource* a = at(dialog, stopClip)) a->stop();
  play(dialog, k - 1);
  setActive(at(games, k - 2), false);
  setActive(at(games, k - 1), true);
}

void FallingLesson::praiseThen(int clip, const char* next, double delay) {
  if (!has(narition.size(), clip)) {
    logLine(className() + " has no praise " + std::to_string(clip) + ": " + next + " is not scheduled");
    return;
  }
  play(narition, clip);
  invoke(next, delay);
}

void FallingPiece::start() {
  DragPiece::start();
  onDrag = false;
}

void FallingPiece::onPointerDown() {
  DragPiece::onPointerDown();
  domyJob = false;
}

void FallingPiece::onPointerUp() {
  fall();
  onDrag = true;
  domyJob = true;
}

Rigidbody2D* FallingPiece::body() { return gameObject().getComponent<Rigidbody2D>(); }

void FallingPiece::stopBody() {
  if (Rigidbody2D* b = body()) b->stop();
}

void FallingPiece::fall() {
  if (Rigidbody2D* b = body()) b->letGo();
}

}  // namespace lesson

// =============================================================================== lesson 26

namespace {
constexpr int32_t kInWater26 = 5;   // objects in the water that end stage 1
constexpr int32_t kStage2Need = 2;  // right touches of stage 2
constexpr int32_t kStage3Need = 3;  // right touches of stage 3
constexpr double kIntoWater = 0.3;  // from the landing to sinking or floating

// What follows each stage of lesson 26: its praise (`narition` [stage - 1]) at once, then `next`.
struct After26 {
  const char* next;
  double delay;
};
constexpr After26 kAfter26[] = {{"game2", 4}, {"game3", 3}, {"laodMain", 4}, {"game6", 4}};

// A watched count: when it has reached its need it goes back to 0 and the stage is done.
bool reached(int32_t& count, int32_t need) {
  if (count != need) return false;
  count = 0;
  return true;
}
}  // namespace

MV_REGISTER(gamecontroller_26, c) {
  c.field("counter2", &gamecontroller_26::counter2)
      .field("counter3", &gamecontroller_26::counter3)
      .op("game2", &gamecontroller_26::game2)
      .op("game3", &gamecontroller_26::game3)
      .op("game4", &gamecontroller_26::game4)
      .op("game5", &gamecontroller_26::game5)
      .op("checkgame", &gamecontroller_26::checkgame);
}

gamecontroller_26::gamecontroller_26() { spoken.range(dialog, 0, 2); }

void gamecontroller_26::update() {
  syncLips();
  if (reached(counter, kInWater26)) checkgame(1);
  if (reached(counter2, kStage2Need)) checkgame(2);
  if (reached(counter3, kStage3Need)) checkgame(3);
}

void gamecontroller_26::game2() { openStage(2); }
void gamecontroller_26::game3() { openStage(3); }
void gamecontroller_26::game4() { openStage(4); }
void gamecontroller_26::game5() { openStage(5); }

void gamecontroller_26::checkgame(int32_t witch) {
  if (witch < 1 || witch > static_cast<int32_t>(std::size(kAfter26))) return;
  const After26& a = kAfter26[witch - 1];
  praiseThen(witch - 1, a.next, a.delay);
}

MV_REGISTER(dargGmae_26, c) {
  c.field("gm", &dargGmae_26::gm)
      .field("underWater", &dargGmae_26::underWater)
      .op("setunder", &dargGmae_26::setunder)
      .op("setun", &dargGmae_26::setun);
}

// Landing clears `onDrag`, so an object counts once however long it lies in the water.
void dargGmae_26::onTriggerStay(Collider2D& other) {
  if (!domyJob || !onDrag) return;
  const std::string& name = other.gameObject().name();
  if (name == kGround) {
    stopBody();
    onDrag = false;
  } else if (name == kWater) {
    stopBody();
    if (underWater) {
      invoke("setunder", kIntoWater);
    } else {
      lesson::setBoxCollider(&gameObject(), false);
      invoke("setun", kIntoWater);
    }
    onDrag = false;
  }
}

void dargGmae_26::setunder() {
  if (auto* s = gameObject().getComponent<SpriteRenderer>()) s->setEnabled(false);
  playIf(drop);
  if (gamecontroller_26* g = gm.get()) g->counter += 1;
}

void dargGmae_26::setun() {
  lesson::enableAnimator(&gameObject(), true);
  playIf(drop);
  if (gamecontroller_26* g = gm.get()) g->counter += 1;
}

MV_REGISTER(touchGame_26, c) {
  c.field("IsTrue", &touchGame_26::IsTrue)
      .field("witchLvl", &touchGame_26::witchLvl)
      .field("gm", &touchGame_26::gm)
      .field("correct", &touchGame_26::correct)
      .field("falseChose", &touchGame_26::falseChose);
}

// A right object does not lock: every press counts, also one while it falls.
void touchGame_26::onPointerDown() {
  if (!IsTrue) {
    playIf(falseChose);
    lesson::enableAnimator(&gameObject(), true);
    return;
  }
  playIf(correct);
  if (auto* b = gameObject().getComponent<Rigidbody2D>()) b->letGo();
  if (gamecontroller_26* g = gm.get()) (witchLvl == 2 ? g->counter2 : g->counter3) += 1;
}

void touchGame_26::onTriggerStay(Collider2D& other) {
  if (other.gameObject().name() != kGround) return;
  if (auto* b = gameObject().getComponent<Rigidbody2D>()) b->stop();
}

// =============================================================================== lesson 28

namespace {
constexpr int32_t kInBasket28 = 3;  // right objects that end a stage
constexpr double kIdleAfter = 10;
constexpr double kBasketStill = 1;

// What follows each stage of lesson 28: its praise at once, then `next` after `delay`.
struct After28 {
  int praise;
  const char* next;
  double delay;
};
constexpr After28 kAfter28[] = {
    {0, "game2", 4}, {1, "game3", 3}, {2, "game4", 3}, {3, "game5", 4}, {3, "game6", 1},
};
}  // namespace

MV_REGISTER(gamecontroller28, c) {
  c.field("witch", &gamecontroller28::witch)
      .op("game2", &gamecontroller28::game2)
      .op("game3", &gamecontroller28::game3)
      .op("game4", &gamecontroller28::game4)
      .op("game5", &gamecontroller28::game5)
      .op("checkgame", &gamecontroller28::checkgame);
}

gamecontroller28::gamecontroller28() { spoken.range(dialog, 0, 3).range(narition, 0, 3); }

void gamecontroller28::update() {
  syncLips();
  if (lesson::countedReport(counter, kInBasket28, witch)) checkgame(witch);
}

// The second and third stages cut the instruction before them short; the later ones do not.
void gamecontroller28::game2() { openStage(2, 0); }
void gamecontroller28::game3() { openStage(3, 1); }
void gamecontroller28::game4() { openStage(4); }
void gamecontroller28::game5() { openStage(5); }

void gamecontroller28::checkgame(int32_t stage) {
  if (stage < 1 || stage > static_cast<int32_t>(std::size(kAfter28))) return;
  const After28& a = kAfter28[stage - 1];
  praiseThen(a.praise, a.next, a.delay);
}

MV_REGISTER(dragGame_28, c) {
  c.field("used", &dragGame_28::used)
      .field("sabad", &dragGame_28::sabad)
      .field("trueVc", &dragGame_28::trueVc)
      .field("falseVc", &dragGame_28::falseVc)
      .field("gm", &dragGame_28::gm)
      .field("TrueObject", &dragGame_28::TrueObject)
      .op("setidle", &dragGame_28::setidle)
      .op("mysabad", &dragGame_28::mysabad);
}

// Whatever the basket takes loses its collider and falls on through it, out of reach: a right
// object counted once, a wrong one refused.
void dragGame_28::onTriggerStay(Collider2D& other) {
  if (!domyJob) return;
  const std::string& name = other.gameObject().name();
  if (name == kGround) {
    if (used) {
      fall();
      invoke("setidle", kIdleAfter);
      lesson::setBoxCollider(&gameObject(), true);
    } else {
      stopBody();
      onDrag = false;
    }
  } else if (name == kBasket) {
    playIf(drop);
    if (Animator* a = sabad.get()) a->setBool("anim", true);
    invoke("mysabad", kBasketStill);
    logLine("drop");
    fall();
    if (TrueObject) {
      lesson::setBoxCollider(&gameObject(), false);
      playIf(trueVc);
      onDrag = false;
      if (gamecontroller28* g = gm.get()) g->counter += 1;
      used = true;
    } else {
      playIf(falseVc);
      lesson::setBoxCollider(&gameObject(), false);
      onDrag = false;
    }
  } else {
    fall();
    onDrag = true;
    domyJob = true;
  }
}

void dragGame_28::setidle() {
  stopBody();
  onDrag = false;
}

void dragGame_28::mysabad() {
  if (Animator* a = sabad.get()) a->setBool("anim", false);
}

}  // namespace mv
