#include "lessons/lessons_13_15.h"

#include <iterator>

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mv {

using lesson::at;

// =============================================================================== shared

namespace lesson {

void PictureLesson::falseAnim() { enableAnimator(at(games, 3), false); }

void PictureLesson::finalWin() {
  awardCoins(*this, ending.coins);
  logLine("you win");
  invoke("laodMain", ending.toMenu);
}

void PictureLesson::laodMain() {
  setActive(at(games, ending.closedGroup), false);
  NarratedLesson::laodMain();
}

void PictureLesson::nextPicture(int clip, int from, int to) {
  play(dialog, clip);
  setActive(at(games, from), false);
  setActive(at(games, to), true);
}

void PictureLesson::appearNext(const std::vector<Ref<GameObject>>& objects, int32_t& scount) {
  if (scount < 0 || static_cast<size_t>(scount) >= objects.size()) return;
  setActive(objects[static_cast<size_t>(scount)].get(), true);
  scount += 1;
}

void TouchPiece::showFound() {
  if (auto* s = gameObject().getComponent<SpriteRenderer>()) s->setEnabled(true);
  setBoxCollider(&gameObject(), false);
  if (AudioSource* a = succes.get()) a->play();
  logLine("true touch");
}

}  // namespace lesson

namespace {
// The object's own sound: the one audio source on the object itself.
void playOwn(GameObject& o) {
  if (auto* a = o.getComponent<AudioSource>()) a->play();
}
void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
}  // namespace

// =============================================================================== lesson 13

namespace {
constexpr int kCharacters13 = 6;  // counts that win
constexpr double kNextPicture13 = 4;
}  // namespace

MV_REGISTER(gamecontroller13, c) {
  c.field("charrecter", &gamecontroller13::charrecter)
      .field("numbers", &gamecontroller13::numbers)
      .field("mainAnim", &gamecontroller13::mainAnim)
      .field("scount", &gamecontroller13::scount)
      .field("scount2", &gamecontroller13::scount2)
      .field("counter", &gamecontroller13::counter)
      .op("appearObject", &gamecontroller13::appearObject)
      .op("game1", &gamecontroller13::game1)
      .op("game2", &gamecontroller13::game2)
      .op("game3", &gamecontroller13::game3)
      .op("game4", &gamecontroller13::game4)
      .op("checkgame", &gamecontroller13::checkgame);
}

gamecontroller13::gamecontroller13() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  spoken.range(dialog, 0, 3).range(narition, 0, 3);
  ending = {.coins = 10, .toMenu = 5, .closedGroup = 2};
}

void gamecontroller13::start() {
  startIntro();
  counter = 0;
  markFirstPlay();
}

void gamecontroller13::kickOff() { invoke("game1", 2); }

void gamecontroller13::appearObject() { appearNext(charrecter, scount); }

void gamecontroller13::game1() { lesson::setActive(at(games, 0), true); }

void gamecontroller13::game2() {
  openStage<2>();
  if (Animator* a = mainAnim.get()) a->setBool("anim1", true);
}

void gamecontroller13::game3() {
  openStage<3>();
  if (Animator* a = mainAnim.get()) a->setBool("anim2", true);
}

// The counting stage has no group of its own: the characters stand in the scene, untouchable
// until now.
void gamecontroller13::game4() {
  lesson::play(dialog, 3);
  lesson::setActive(at(games, 2), false);
  if (Animator* a = mainAnim.get()) a->setBool("anim3", true);
  lesson::setBoxColliders(charrecter, true);
  invoke("falseAnim", 1);
}

// A right object does not lock, so touching it again schedules its next picture again: the
// opening (and its clip) runs once more 4 s after the later touch.
void gamecontroller13::checkgame(int32_t witch) {
  switch (witch) {
    case 1: invoke("game2", kNextPicture13); break;
    case 2: invoke("game3", kNextPicture13); break;
    case 3: invoke("game4", kNextPicture13); break;
    case 4: lesson::setActive(at(numbers, counter - 1), true); break;
    case 5:
      finalWin();
      lesson::play(narition, 3);
      break;
    default: break;
  }
}

void gamecontroller13::update() {
  syncLips();
  if (counter == kCharacters13) {
    counter = 0;
    checkgame(5);
  }
}

MV_REGISTER(touchgame_13, c) {
  c.field("gm", &touchgame_13::gm).field("cheshm1", &touchgame_13::cheshm1).field("cheshm2", &touchgame_13::cheshm2);
}

void touchgame_13::onPointerDown() {
  gamecontroller13* g = gm.get();
  if (isTrue) {
    if (g) g->checkgame(witchGame);
    lesson::enableAnimator(&gameObject(), true);
    playIf(succes);
    playOwn(gameObject());
  } else if (witchGame != 4) {
    playIf(opps);
  } else {
    // A counted character wakes and locks, so each counts once.
    if (g) {
      g->counter += 1;
      g->checkgame(4);
    }
    lesson::setBoxCollider(&gameObject(), false);
    lesson::setActive(cheshm1.get(), false);
    lesson::setActive(cheshm2.get(), true);
    playIf(succes);
  }
}

}  // namespace mv
