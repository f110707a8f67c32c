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

namespace {
// The object's own sound: the one audio source on the object itself.
void playOwn(GameObject& o) {
  if (auto* a = o.getComponent<AudioSource>()) a->play();
}
void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
}  // namespace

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

void AppearLesson::appearObject() {
  if (scount < 0 || static_cast<size_t>(scount) >= charrecter.size()) return;
  setActive(charrecter[static_cast<size_t>(scount)].get(), true);
  scount += 1;
}

void TouchPiece::showFound() {
  if (auto* s = gameObject().getComponent<SpriteRenderer>()) s->setEnabled(true);
  setBoxCollider(&gameObject(), false);
  playIf(succes);
  logLine("true touch");
}

}  // namespace lesson

// =============================================================================== lesson 13

namespace {
constexpr int kCharacters13 = 6;  // counts that win
constexpr double kNextPicture13 = 4;
}  // namespace

MV_REGISTER(gamecontroller13, c) {
  c.field("numbers", &gamecontroller13::numbers)
      .field("mainAnim", &gamecontroller13::mainAnim)
      .field("scount2", &gamecontroller13::scount2)
      .field("counter", &gamecontroller13::counter)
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

void gamecontroller13::mainFlag(const char* flag) {
  if (Animator* a = mainAnim.get()) a->setBool(flag, true);
}

void gamecontroller13::game1() { lesson::setActive(at(games, 0), true); }

void gamecontroller13::game2() {
  openStage<2>();
  mainFlag("anim1");
}

void gamecontroller13::game3() {
  openStage<3>();
  mainFlag("anim2");
}

// The counting stage has no group of its own: the characters stand in the scene, untouchable
// until now.
void gamecontroller13::game4() {
  lesson::play(dialog, 3);
  lesson::setActive(at(games, 2), false);
  mainFlag("anim3");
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

// =============================================================================== lesson 14

namespace {
constexpr int kOrdered14 = 4;  // touches that end the first ordered stage
constexpr double kChickHop = 2;

// What follows each stage of lesson 14, from stage 2 on: its praise (`narition` [stage - 2]) at
// once, the next step after `delay` (none: at once), and whether the numbers go untouchable until
// the next question.
struct After14 {
  const char* next;
  double delay;
  bool numbersOff;
};
constexpr After14 kAfter14[] = {
    {"game3", 5, true},      // 2: the right object of the second picture
    {"game4", 5, true},      // 3 to 5: the number questions
    {"game5", 5, true},
    {"game6", 6, true},
    {"game7", 3, false},     // 6: the first ordered stage
    {"finalWin", 0, false},  // 7: the second ordered stage
};
constexpr int32_t kFirstStage14 = 2;
}  // namespace

MV_REGISTER(gamecontroller14, c) {
  c.field("numbers", &gamecontroller14::numbers)
      .field("jooje", &gamecontroller14::jooje)
      .field("back2", &gamecontroller14::back2)
      .field("jojePos", &gamecontroller14::jojePos)
      .field("scount2", &gamecontroller14::scount2)
      .field("counter", &gamecontroller14::counter)
      .field("win", &gamecontroller14::win)
      .op("game1", &gamecontroller14::game1)
      .op("game2", &gamecontroller14::game2)
      .op("game3", &gamecontroller14::game3)
      .op("game4", &gamecontroller14::game4)
      .op("game5", &gamecontroller14::game5)
      .op("game6", &gamecontroller14::game6)
      .op("game7", &gamecontroller14::game7)
      .op("checkgame", &gamecontroller14::checkgame);
}

gamecontroller14::gamecontroller14() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  // The last instruction plays without moving the lips.
  spoken.range(dialog, 0, 5).range(narition, 0, 5);
  ending = {.coins = 10, .toMenu = 5, .closedGroup = 2};
}

void gamecontroller14::start() {
  startIntro();
  counter = 0;
  win = true;
  markFirstPlay();
}

void gamecontroller14::kickOff() { invoke("game1", 2); }

// The opening picture has no task: the second picture follows on its own.
void gamecontroller14::game1() {
  lesson::setActive(at(games, 0), true);
  invoke("game2", 13);
}

void gamecontroller14::game2() { openStage<2>(); }

void gamecontroller14::askNumber(int clip, int32_t stage, int answer) {
  lesson::play(dialog, clip);
  if (GameObject* chick = jooje.get(); chick && jojePos.get()) chick->setPosition(jojePos->position());
  lesson::setBoxColliders(numbers, true);
  for (size_t i = 0; i < numbers.size(); ++i) {
    GameObject* n = numbers[i].get();
    auto* piece = n ? n->getComponent<touchGame_14>() : nullptr;
    if (!piece) continue;
    piece->witchGame = stage;
    piece->isTrue = static_cast<int>(i) == answer;
  }
}

void gamecontroller14::game3() { askNumber(2, 3, 8); }
void gamecontroller14::game4() { askNumber(3, 4, 4); }
void gamecontroller14::game5() { askNumber(4, 5, 1); }

void gamecontroller14::game6() {
  lesson::play(dialog, 5);
  lesson::setActive(back2.get(), true);
  lesson::setActive(at(games, 1), false);
  lesson::setActive(at(games, 2), true);
}

void gamecontroller14::game7() { nextPicture(6, 2, 3); }

void gamecontroller14::checkgame(int32_t witch) {
  int i = witch - kFirstStage14;
  if (i < 0 || i >= static_cast<int>(std::size(kAfter14))) return;
  const After14& a = kAfter14[i];
  lesson::play(narition, i);
  if (a.numbersOff) lesson::setBoxColliders(numbers, false);
  if (a.delay > 0)
    invoke(a.next, a.delay);
  else
    finalWin();
}

// The first ordered stage ends on its fourth touch, once: the second stage's touches count from 0
// again and reach four as well.
void gamecontroller14::update() {
  syncLips();
  if (lesson::watchedCounter(counter, kOrdered14, win)) {
    counter = 0;
    checkgame(6);
  }
}

MV_REGISTER(touchGame_14, c) {
  c.field("gm", &touchGame_14::gm)
      .field("joje", &touchGame_14::joje)
      .field("mypos", &touchGame_14::mypos)
      .op("changejoje", &touchGame_14::changejoje);
}

void touchGame_14::start() { mypos = Ref<GameObject>(&gameObject()); }

void touchGame_14::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller14* g = gm.get()) g->checkgame(witchGame);
  showFound();
  invoke("changejoje", kChickHop);
}

void touchGame_14::changejoje() {
  if (GameObject* chick = joje.get(); chick && mypos.get()) chick->setPosition(mypos->position());
}

MV_REGISTER(touchGame_14_2, c) {
  c.field("win", &touchGame_14_2::win)
      .field("finalobj", &touchGame_14_2::finalobj)
      .field("gm", &touchGame_14_2::gm)
      .field("succes", &touchGame_14_2::succes)
      .field("opps", &touchGame_14_2::opps)
      .field("witchGame", &touchGame_14_2::witchGame)
      .field("touch", &touchGame_14_2::touch)
      .field("mycount", &touchGame_14_2::mycount);
}

// Out of turn only sounds wrong; in turn the touch hands the turn to the piece whose place in the
// sequence equals the touches so far.
void touchGame_14_2::onPointerDown() {
  if (!win) {
    playIf(opps);
    return;
  }
  gamecontroller14* g = gm.get();
  if (g) g->counter += 1;
  mycount = g ? g->counter : mycount + 1;
  for (size_t i = 0; i < touch.size(); ++i)
    if (touchGame_14_2* t = touch[i].get()) t->win = static_cast<int32_t>(i) == mycount;
  lesson::setBoxCollider(&gameObject(), false);
  playOwn(gameObject());
  if (finalobj && g) g->checkgame(witchGame);
}

// =============================================================================== lesson 15

namespace {
// Each stage of lesson 15: its right touches, its objects, its praise and what follows after 3 s.
struct Stage15 {
  int32_t gamecontroller15::*counter;
  std::vector<Ref<GameObject>> gamecontroller15::*objects;
  int32_t need;
  int praise;
  const char* next;
};
const Stage15 kStages15[] = {
    {&gamecontroller15::counter1, &gamecontroller15::chGame1, 5, 0, "game2"},
    {&gamecontroller15::counter2, &gamecontroller15::chGame2, 4, 1, "game3"},
    {&gamecontroller15::counter3, &gamecontroller15::chGame3, 5, 0, "game4"},
    {&gamecontroller15::counter4, &gamecontroller15::chGame4, 2, 0, "game5"},
    {&gamecontroller15::counter5, &gamecontroller15::chGame5, 4, 1, "game6"},
    {&gamecontroller15::counter6, &gamecontroller15::chGame6, 3, 1, "game7"},
    {&gamecontroller15::counter7, &gamecontroller15::chGame7, 3, 2, "finalWin"},
};
constexpr double kNextStage15 = 3;
}  // namespace

MV_REGISTER(gamecontroller15, c) {
  c.field("chGame1", &gamecontroller15::chGame1)
      .field("chGame2", &gamecontroller15::chGame2)
      .field("chGame3", &gamecontroller15::chGame3)
      .field("chGame4", &gamecontroller15::chGame4)
      .field("chGame5", &gamecontroller15::chGame5)
      .field("chGame6", &gamecontroller15::chGame6)
      .field("chGame7", &gamecontroller15::chGame7)
      .field("scount2", &gamecontroller15::scount2)
      .field("counter1", &gamecontroller15::counter1)
      .field("counter2", &gamecontroller15::counter2)
      .field("counter3", &gamecontroller15::counter3)
      .field("counter4", &gamecontroller15::counter4)
      .field("counter5", &gamecontroller15::counter5)
      .field("counter6", &gamecontroller15::counter6)
      .field("counter7", &gamecontroller15::counter7)
      .op("game2", &gamecontroller15::openStage<2>)
      .op("game3", &gamecontroller15::openStage<3>)
      .op("game4", &gamecontroller15::openStage<4>)
      .op("game5", &gamecontroller15::openStage<5>)
      .op("game6", &gamecontroller15::openStage<6>)
      .op("game7", &gamecontroller15::openStage<7>)
      .op("checkgame", &gamecontroller15::checkgame);
}

gamecontroller15::gamecontroller15() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  spoken.range(dialog, 0, 6).range(narition, 0, 2);
  ending = {.coins = 8, .toMenu = 1, .closedGroup = 6};
}

void gamecontroller15::start() {
  startIntro();
  markFirstPlay();
}

// The first picture needs no instruction of its own: the greeting asks for it.
void gamecontroller15::kickOff() { lesson::setActive(at(games, 0), true); }

void gamecontroller15::update() { syncLips(); }

// A stage may offer more right objects than it needs: at the need, the rest of them go untouchable
// with it. Wrong objects are not in the stage's list and keep sounding wrong.
void gamecontroller15::checkgame(int32_t witch) {
  if (witch < 1 || witch > static_cast<int32_t>(std::size(kStages15))) return;
  const Stage15& s = kStages15[witch - 1];
  this->*s.counter += 1;
  if (this->*s.counter != s.need) return;
  lesson::play(narition, s.praise);
  invoke(s.next, kNextStage15);
  lesson::setBoxColliders(this->*s.objects, false);
}

MV_REGISTER(touchgame_15, c) { c.field("gm", &touchgame_15::gm); }

// Unlike the common touch answer it does not dim: the found object's sprite shows instead.
void touchgame_15::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller15* g = gm.get()) g->checkgame(witchGame);
  showFound();
}

}  // namespace mv
