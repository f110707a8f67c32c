/*
 * Runs two lessons as chains of timed steps: a step switches scene objects, may play a clip, and
 * schedules the next step by name with invoke. Where the child has a task, the step schedules
 * nothing and the chain rests. A piece's right touch or drop then reports a number to its
 * controller's checkgame, which schedules the step that follows. The clip indexes, picture indexes
 * and delays are tied to this order, so moving one step means checking its neighbours.
 */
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
// Replaces the whole colour, alpha included. The tints used below all have alpha 1, so a faint
// sprite would turn opaque.
void setSpriteColor(GameObject* o, Color c) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->color = c;
}
constexpr double kToMenu = 1;
}  // namespace

namespace lesson {

// introStep points at this object's own scount2, so the intro counts in the same field that scenes
// list.
TimedLesson::TimedLesson() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
}

// The award is made at the call, before the wait for the menu, and reads the amount the derived
// constructor stored in coins.
void TimedLesson::finalWin() {
  awardCoins(*this, coins);
  logLine("you win");
  invoke("laodMain", kToMenu);
}

}  // namespace lesson

// =============================================================================== lesson 16

namespace {
constexpr int32_t kPieces16 = 5;  // right drops that close the first stage
// Seconds from a finished task to the next step; for tasks 2 to 4 the praise clip starts at the
// beginning of this wait.
constexpr double kAfterTask16 = 3;
}  // namespace

// The steps that invoke names as strings are registered under those same names, so a rename has to
// change both. finalWin is described by TimedLesson.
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
  // The ranges end at the highest clips the steps play, `dialog` [4] and `narition` [2]. A clip
  // added past them needs a wider range to count as speech.
  spoken.range(dialog, 0, 4).range(narition, 0, 2);
  coins = 11;
}

void gamecontroller16::start() {
  startIntro();
  markFirstPlay();
}

void gamecontroller16::kickOff() { invoke("game1", 4); }

void gamecontroller16::update() { syncLips(); }

// Only picture `from` is switched off, so it must be the one now showing; any other index would
// leave two pictures on.
void gamecontroller16::nextPicture(int from, int to) {
  lesson::setActive(at(chGame2, from), false);
  lesson::setActive(at(chGame2, to), true);
}

// Schedules nothing: the chain rests until the placed pieces have reported 1 five times.
void gamecontroller16::game1() { lesson::setActiveAll(chGame1, true); }

// Pieces not yet placed leave with the placed ones: the stage is over for all of them.
void gamecontroller16::game100() {
  lesson::setActive(mashinWord.get(), true);
  lesson::play(dialog, 1);
  lesson::setActive(mashin1.get(), true);
  // From here the first car runs on timers alone: game2 at 5 s, game3 at 5 + 11 = 16 s, game4 at
  // 16 + 12 = 28 s.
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

// No timer is set here: the touch task lasts until report 2. Picture 1 stays on behind this task
// and the colour task.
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
  // Picture 1 has been showing since game3, so the second sequence takes over from it. The timers
  // then bring game7 at 8 s, game8 at 14 s and game9 at 27 s.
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
      // Tests for equality, so only the fifth report schedules game100; a sixth would raise the
      // count and do nothing more.
      if (counter1 == kPieces16) invoke("game100", kAfterTask16);
      break;
    case 2:
      invoke("game5", kAfterTask16);
      lesson::play(narition, 0);
      break;
    case 3:
      invoke("game6", kAfterTask16);
      lesson::play(narition, 1);
      // The animation gets the three seconds before game6 switches the whole colour group off.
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
  // This override replaces the base's handling of the press, so it has to pass the press on before
  // adding the sound.
  StageReportingPiece::onPointerDown();
  if (auto* own = gameObject().getComponent<AudioSource>()) own->play();
}

MV_REGISTER(touchGame_16, c) { c.field("gm", &touchGame_16::gm); }

// A wrong touch only sounds and leaves the object open to touch. A right one reports first; the
// report merely schedules the next step, so the object is still on show when showFound reveals and
// locks it.
void touchGame_16::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller16* g = gm.get()) g->checkgame(witchGame);
  showFound();
}

// =============================================================================== lesson 17

namespace {
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRightTint{0, 1, 0, 1};
constexpr Color kWrongTint{0.5f, 0.5f, 0.5f, 1};

// What a task report does: its praise (`dialog` [praise], none when negative) and the step that
// follows after `delay`.
struct After17 {
  int praise;
  const char* next;
  double delay;
};
// Report n uses entry n - 1. Report 2, for example, plays `dialog` [6] and brings game6 ten
// seconds later, which plays its instruction, `dialog` [7].
constexpr After17 kAfter17[] = {
    {4, "game5", 5}, {6, "game6", 10}, {8, "game7", 4}, {10, "game8", 4}, {-1, "game9", 1},
};
}  // namespace

MV_REGISTER(gamecontroller17, c) {
  c.field("chGame1", &gamecontroller17::chGame1)
      .field("question", &gamecontroller17::question)
      .field("color", &gamecontroller17::color)
      .field("chooseCh1", &gamecontroller17::chooseCh1)
      .field("chooseCh2", &gamecontroller17::chooseCh2)
      .field("book1", &gamecontroller17::book1)
      .field("book2", &gamecontroller17::book2)
      .field("games2", &gamecontroller17::games2)
      .field("sabzBtn1", &gamecontroller17::sabzBtn1)
      .field("sabzBtn2", &gamecontroller17::sabzBtn2)
      .field("mybook", &gamecontroller17::mybook)
      .field("firsbook", &gamecontroller17::firsbook)
      .op("game1", &gamecontroller17::game1)
      .op("game2", &gamecontroller17::game2)
      .op("game3", &gamecontroller17::game3)
      .op("game4", &gamecontroller17::game4)
      .op("game5", &gamecontroller17::game5)
      .op("game6", &gamecontroller17::game6)
      .op("game7", &gamecontroller17::game7)
      .op("game8", &gamecontroller17::game8)
      .op("game9", &gamecontroller17::game9)
      .op("checkgame", &gamecontroller17::checkgame);
}

// The second book's narration plays without moving the lips: no speaker stands in its scene.
gamecontroller17::gamecontroller17() {
  spoken.range(dialog, 0, 11);
  coins = 10;
}

// The second book goes on from the first without a greeting: its objects show at once.
void gamecontroller17::start() {
  if (firsbook) {
    startIntro();
  } else {
    // A direct call, without the intro or kickOff's 2 s wait, so game2 comes 9 s after the scene
    // starts.
    game1();
    lesson::enableAnimator(mybook.get(), true);
  }
  markFirstPlay();
}

void gamecontroller17::kickOff() { invoke("game1", 2); }

void gamecontroller17::update() { syncLips(); }

void gamecontroller17::game1() {
  lesson::setActiveAll(chGame1, true);
  // Counted from here, the first book reaches its question at 9 + 11 = 20 s and its touch task at
  // 28 s; the second book reaches the touch task at 20 s.
  invoke("game2", 9);
}

// The second book has no question: its touch task follows the book straight away.
void gamecontroller17::game2() {
  if (firsbook) {
    lesson::play(dialog, 1);
    lesson::enableAnimator(book1.get(), true);
    invoke("game3", 11);
  } else {
    lesson::play(dialog, 12);
    lesson::enableAnimator(book2.get(), true);
    invoke("game4", 11);
  }
}

void gamecontroller17::game3() {
  lesson::setActiveAll(chGame1, false);
  lesson::setActive(question.get(), true);
  lesson::play(dialog, 2);
  invoke("game4", 8);
}

void gamecontroller17::game4() {
  lesson::setActive(question.get(), false);
  lesson::play(dialog, 3);
  lesson::setActiveAll(chGame1, true);
  // The objects were already on show in game1; their box colliders go on here for the touch task,
  // and report 1 switches them off again.
  lesson::setBoxColliders(chGame1, true);
}

// The tints of the touch task go: every object starts the colour task white.
void gamecontroller17::game5() {
  lesson::play(dialog, 5);
  for (auto& o : chGame1) setSpriteColor(o.get(), kWhite);
  lesson::setActive(color.get(), true);
}

void gamecontroller17::game6() {
  lesson::play(dialog, 7);
  lesson::setActiveAll(chGame1, false);
  lesson::setActive(mybook.get(), false);
  lesson::setActive(chooseCh1.get(), true);
  lesson::setActive(color.get(), false);
}

void gamecontroller17::game7() {
  lesson::play(dialog, 9);
  lesson::setActive(chooseCh1.get(), false);
  lesson::setActive(chooseCh2.get(), true);
}

void gamecontroller17::game8() {
  lesson::play(dialog, 11);
  lesson::setActive(chooseCh2.get(), false);
  lesson::setActive(games2.get(), true);
  // Shows this book's button only; the chain then rests until report 5.
  lesson::setActive((firsbook ? sabzBtn1 : sabzBtn2).get(), true);
}

// The first book ends on the second book's cover, which the scene makes lead on; only the second
// book wins.
void gamecontroller17::game9() {
  if (firsbook) {
    lesson::setActive(book1.get(), false);
    lesson::setActive(book2.get(), true);
  } else {
    // With the 1 s before game9 and the 1 s in finalWin, the menu returns 1 + 2 + 1 = 4 s after
    // report 5.
    invoke("finalWin", 2);
  }
}

void gamecontroller17::checkgame(int32_t witch) {
  // The number comes from a piece's scene field, so anything outside 1 to 5 is dropped before it
  // can index the table.
  if (witch < 1 || witch > static_cast<int32_t>(std::size(kAfter17))) return;
  const After17& a = kAfter17[witch - 1];
  if (a.praise >= 0) lesson::play(dialog, a.praise);
  // Closes the touch task at once, so no second object answers in the 5 s before game5.
  if (witch == 1) lesson::setBoxColliders(chGame1, false);
  if (witch == 2) lesson::setAnimFlag(color.get(), firsbook ? "anim1" : "anim2", true);
  invoke(a.next, a.delay);
}

MV_REGISTER(touchGame_17, c) {
  c.field("charrecter", &touchGame_17::charrecter).field("game1", &touchGame_17::game1).field("gm", &touchGame_17::gm);
}

void touchGame_17::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    // `game1` is this piece's own flag, not the controller's step. The grey stays until game5
    // turns the objects of `chGame1` white.
    if (game1) setSpriteColor(&gameObject(), kWrongTint);
    return;
  }
  if (gamecontroller17* g = gm.get()) g->checkgame(witchGame);
  showFound();
  if (charrecter) lesson::enableAnimator(&gameObject(), true);
  if (game1) setSpriteColor(&gameObject(), kRightTint);
}

MV_REGISTER(dragGame_17, c) { c.field("ismouseup", &dragGame_17::ismouseup); }

// The base's start has to be called from here, as this override replaces it. The flag then begins
// cleared, whatever value the scene stored.
void dragGame_17::start() {
  DragPiece::start();
  ismouseup = false;
}

}  // namespace mv
