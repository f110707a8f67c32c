#include "lessons/lessons_16_17.h"

#include <iterator>

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace mv {

using lesson::at;

// =============================================================================== shared

namespace {
void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
void setSpriteColor(GameObject* o, Color c) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->color = c;
}
constexpr double kToMenu = 1;
}  // namespace

namespace lesson {

TimedLesson::TimedLesson() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
}

void TimedLesson::finalWin() {
  awardCoins(*this, coins);
  logLine("you win");
  invoke("laodMain", kToMenu);
}

}  // namespace lesson

// =============================================================================== lesson 16

namespace {
constexpr int32_t kPieces16 = 5;  // right drops that close the first stage
constexpr double kAfterTask16 = 3;
}  // namespace

MV_REGISTER(gamecontroller16, c) {
  c.field("chGame1", &gamecontroller16::chGame1)
      .field("chGame2", &gamecontroller16::chGame2)
      .field("narition", &gamecontroller16::narition)
      .field("mashinWord", &gamecontroller16::mashinWord)
      .field("mashin1", &gamecontroller16::mashin1)
      .field("mashin2", &gamecontroller16::mashin2)
      .field("textbox", &gamecontroller16::textbox)
      .field("touchGame1", &gamecontroller16::touchGame1)
      .field("touchGame2", &gamecontroller16::touchGame2)
      .field("colorGame", &gamecontroller16::colorGame)
      .field("counter1", &gamecontroller16::counter1)
      .op("game1", &gamecontroller16::game1)
      .op("game100", &gamecontroller16::game100)
      .op("game2", &gamecontroller16::game2)
      .op("game3", &gamecontroller16::game3)
      .op("game4", &gamecontroller16::game4)
      .op("game5", &gamecontroller16::game5)
      .op("game6", &gamecontroller16::game6)
      .op("game7", &gamecontroller16::game7)
      .op("game8", &gamecontroller16::game8)
      .op("game9", &gamecontroller16::game9)
      .op("checkgame", &gamecontroller16::checkgame);
}

gamecontroller16::gamecontroller16() {
  spoken.range(dialog, 0, 4).range(narition, 0, 2);
  coins = 11;
}

void gamecontroller16::start() {
  startIntro();
  markFirstPlay();
}

void gamecontroller16::kickOff() { invoke("game1", 4); }

void gamecontroller16::update() { syncLips(); }

void gamecontroller16::nextPicture(int from, int to) {
  lesson::setActive(at(chGame2, from), false);
  lesson::setActive(at(chGame2, to), true);
}

void gamecontroller16::game1() { lesson::setActiveAll(chGame1, true); }

// Pieces not yet placed leave with the placed ones: the stage is over for all of them.
void gamecontroller16::game100() {
  lesson::setActive(mashinWord.get(), true);
  lesson::play(dialog, 1);
  lesson::setActive(mashin1.get(), true);
  invoke("game2", 5);
  lesson::setActiveAll(chGame1, false);
}

void gamecontroller16::game2() {
  lesson::setActive(textbox.get(), true);
  lesson::setActive(at(chGame2, 0), true);
  invoke("game3", 11);
}

void gamecontroller16::game3() {
  lesson::setActive(mashinWord.get(), false);
  nextPicture(0, 1);
  invoke("game4", 12);
}

void gamecontroller16::game4() {
  lesson::play(dialog, 2);
  lesson::setActive(touchGame1.get(), true);
}

void gamecontroller16::game5() {
  lesson::setActive(touchGame1.get(), false);
  lesson::play(dialog, 3);
  lesson::setActive(colorGame.get(), true);
}

void gamecontroller16::game6() {
  lesson::setActive(colorGame.get(), false);
  lesson::setActive(mashin1.get(), false);
  nextPicture(1, 2);
  lesson::setActive(mashin2.get(), true);
  invoke("game7", 8);
}

void gamecontroller16::game7() {
  nextPicture(2, 3);
  invoke("game8", 6);
}

void gamecontroller16::game8() {
  nextPicture(3, 4);
  invoke("game9", 13);
}

void gamecontroller16::game9() {
  lesson::play(dialog, 4);
  lesson::setActive(touchGame2.get(), true);
}

void gamecontroller16::checkgame(int32_t witch) {
  switch (witch) {
    case 1:
      counter1 += 1;
      if (counter1 == kPieces16) invoke("game100", kAfterTask16);
      break;
    case 2:
      invoke("game5", kAfterTask16);
      lesson::play(narition, 0);
      break;
    case 3:
      invoke("game6", kAfterTask16);
      lesson::play(narition, 1);
      lesson::setAnimFlag(colorGame.get(), "anim", true);
      break;
    case 4:
      invoke("finalWin", kAfterTask16);
      lesson::play(narition, 2);
      break;
    default: break;
  }
}

MV_REGISTER(dragDame_16, c) {}

void dragDame_16::onPointerDown() {
  StageReportingPiece::onPointerDown();
  if (auto* own = gameObject().getComponent<AudioSource>()) own->play();
}

MV_REGISTER(touchGame_16, c) { c.field("gm", &touchGame_16::gm); }

void touchGame_16::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller16* g = gm.get()) g->checkgame(witchGame);
  showFound();
}

}  // namespace mv
