#include "lessons/lessons_7_8.h"

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

// =============================================================================== lesson 8

MV_REGISTER(gamecontroller8, c) {
  c.field("num", &gamecontroller8::num)
      .field("foot", &gamecontroller8::foot)
      .field("animFirst", &gamecontroller8::animFirst)
      .field("bck2", &gamecontroller8::bck2)
      .field("seceondgame", &gamecontroller8::seceondgame)
      .field("thirdgame", &gamecontroller8::thirdgame)
      .field("numbers", &gamecontroller8::numbers)
      .field("btnNextGame", &gamecontroller8::btnNextGame)
      .field("scount2", &gamecontroller8::scount2)
      .field("win1", &gamecontroller8::win1)
      .field("win2", &gamecontroller8::win2)
      .field("win3", &gamecontroller8::win3)
      .field("counter1", &gamecontroller8::counter1)
      .field("counter2", &gamecontroller8::counter2)
      .field("counter3", &gamecontroller8::counter3)
      .op("showAnim", &gamecontroller8::showAnim)
      .op("playgame", &gamecontroller8::playgame)
      .op("secondgame", &gamecontroller8::secondgame)
      .op("thirdgamebegan", &gamecontroller8::thirdgamebegan)
      .op("playnum", &gamecontroller8::playnum)
      .op("shownumbers", &gamecontroller8::shownumbers);
}

namespace {
// The end of each stage, watched every frame in this order: the count it needs, its one-shot
// guard, and what follows after how long. The praise `dialog` [4] plays at once.
struct StageEnd {
  int32_t gamecontroller8::*counter;
  int32_t need;
  bool gamecontroller8::*guard;
  const char* then;
  double delay;
};
constexpr StageEnd kStageEnds[] = {
    {&gamecontroller8::counter1, 7, &gamecontroller8::win1, "secondgame", 3},
    {&gamecontroller8::counter2, 3, &gamecontroller8::win2, "thirdgamebegan", 3},
    {&gamecontroller8::counter3, 8, &gamecontroller8::win3, "shownumbers", 2},
};
constexpr int kPraise = 4;
}  // namespace

gamecontroller8::gamecontroller8() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  spoken.range(dialog, 0, 5);
}

void gamecontroller8::start() {
  startIntro();
  // The counted objects stand from the start but count only once stage 1 opens.
  lesson::setBoxColliders(foot, false);
  markFirstPlay();
}

void gamecontroller8::kickOff() { invoke("showAnim", 12); }

void gamecontroller8::showAnim() {
  lesson::enableAnimator(animFirst.get(), true);
  invoke("playgame", 10);
}

void gamecontroller8::playgame() {
  lesson::play(dialog, 1);
  lesson::setBoxColliders(foot, true);
}

void gamecontroller8::update() {
  syncLips();
  for (const StageEnd& s : kStageEnds)
    if (this->*s.counter == s.need && this->*s.guard) {
      this->*s.guard = false;
      invoke(s.then, s.delay);
      lesson::play(dialog, kPraise);
    }
}

void gamecontroller8::playnum(int32_t i) {
  // Stage 3 counts aloud too: the eight number clips reach its last answer. A count past the
  // clips (a stage-1 object touched again in stage 3) speaks nothing.
  const int32_t* counters[] = {&counter1, &counter2, &counter3};
  if (i < 1 || i > 3) return;
  lesson::play(num, *counters[i - 1] - 1);
}

void gamecontroller8::secondgame() {
  lesson::setActive(bck2.get(), true);
  lesson::play(dialog, 2);
  lesson::setActive(animFirst.get(), false);
  lesson::setActive(seceondgame.get(), true);
}

void gamecontroller8::thirdgamebegan() {
  lesson::play(dialog, 3);
  lesson::setBoxColliders(foot, true);
  lesson::setActive(seceondgame.get(), false);
  lesson::setActive(thirdgame.get(), true);
}

void gamecontroller8::shownumbers() {
  awardCoins(*this, 3);
  // The continue button leaves the lesson; its action is the scene's.
  lesson::setActive(numbers.get(), true);
  lesson::setActive(btnNextGame.get(), true);
}

MV_REGISTER(touchGame_8, c) { c.field("gm", &touchGame_8::gm).field("witchgame", &touchGame_8::witchgame); }

void touchGame_8::onPointerDown() {
  if (gamecontroller8* g = gm.get()) {
    g->counter1 += 1;
    g->playnum(witchgame);
  }
  lesson::setBoxCollider(&gameObject(), false);
  lesson::dim(&gameObject());
}

// Neither piece asks whether it is still draggable: a locked piece has no collider left.
constexpr lesson::DropRule kDrop8{.containment = false, .needsDrag = false};

MV_REGISTER(dragGame_8, c) {
  c.field("mypos", &dragGame_8::mypos)
      .field("falsepos", &dragGame_8::falsepos)
      .field("witchtarget", &dragGame_8::witchtarget)
      .field("gm", &dragGame_8::gm);
}

void dragGame_8::onTriggerStay(Collider2D& other) {
  // A wrong contact sends the piece back at once, without a sound.
  auto drop = lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kDrop8, isdrag, true, mypos.get(),
                                falsepos.get(), nullptr, nullptr);
  if (drop != lesson::Drop::Right) return;
  if (gamecontroller8* g = gm.get()) {
    g->counter2 += 1;
    g->playnum(2);
  }
}

MV_REGISTER(dragGame_8_2, c) { c.field("gm", &dragGame_8_2::gm); }

void dragGame_8_2::start() {
  DragPiece::start();
  lesson::setBoxCollider(&gameObject(), true);
}

void dragGame_8_2::onTriggerStay(Collider2D& other) {
  // Anything but a free "myt" leaves the piece where it is: no return place, no sound.
  GameObject& target = other.gameObject();
  auto drop = lesson::dropCheck(gameObject(), target, "myt", kDrop8, isdrag, true, nullptr, nullptr, nullptr, nullptr);
  if (drop != lesson::Drop::Right) return;
  if (gamecontroller8* g = gm.get()) {
    g->counter3 += 1;
    g->playnum(3);
  }
  // Each target takes one piece.
  lesson::setBoxCollider(&target, false);
  logLine("yess");
}

}  // namespace mv
