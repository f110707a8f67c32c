#include "lessons/lessons_4_6.h"

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace mv {

// =============================================================================== lesson 4

namespace {
constexpr int kPieces = 6;   // right drops that win
constexpr int kCoins4 = 5;
}  // namespace

MV_REGISTER(gamecontroller4, c) {
  c.field("charrecter", &gamecontroller4::charrecter)
      .field("colors", &gamecontroller4::colors)
      .field("colorsgroup", &gamecontroller4::colorsgroup)
      .field("back2", &gamecontroller4::back2)
      .field("counter", &gamecontroller4::counter)
      .field("win", &gamecontroller4::win)
      .op("playanimation", &gamecontroller4::playanimation)
      .op("nextgame", &gamecontroller4::nextgame)
      .op("checkgame", &gamecontroller4::checkgame)
      .op("finalWin", &gamecontroller4::finalWin);
}

// No speaker walks in: the opening clip starts with the scene, and the characters wait switched
// off (and untouchable) until the colour animation has run.
void gamecontroller4::start() {
  markFirstPlay();
  invoke("playanimation", 5);
  lesson::play(dialog, 0);
  counter = 0;
  win = true;
  lesson::setActive(back2.get(), false);
  for (auto& r : charrecter) {
    lesson::setBoxCollider(r.get(), false);
    lesson::setActive(r.get(), false);
  }
}

void gamecontroller4::playanimation() {
  lesson::enableAnimator(colorsgroup.get(), true);
  invoke("nextgame", 25);
}

void gamecontroller4::nextgame() {
  lesson::play(dialog, 1);
  lesson::setActive(back2.get(), true);
  for (auto& r : charrecter) {
    lesson::setActive(r.get(), true);
    lesson::setBoxCollider(r.get(), true);
  }
  lesson::setActiveAll(colors, false);
}

void gamecontroller4::checkgame() { counter += 1; }

// The sixth drop wins in the frame it is seen; the guard keeps later frames from winning again.
void gamecontroller4::update() {
  if (counter == kPieces && win) {
    win = false;
    finalWin();
  }
}

void gamecontroller4::finalWin() {
  awardCoins(*this, kCoins4);
  lesson::play(dialog, 2);
  invoke("laodMain", 5);
  logLine("you win");
}

MV_REGISTER(drag_game4, c) {
  c.field("mypos", &drag_game4::mypos)
      .field("witchtarget", &drag_game4::witchtarget)
      .field("gm", &drag_game4::gm)
      .field("oups", &drag_game4::oups);
}

// Judged on every frame of contact, held or not: a wrong object sends the piece home at once (and
// out of the finger), so the child has to carry it round the others; a right drop locks the piece
// where it first touched its target.
void drag_game4::onTriggerStay(Collider2D& other) {
  static constexpr lesson::DropRule kRule{.containment = true, .needsDrag = false, .lockOnTarget = false};
  lesson::Drop d = lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kRule, isdrag, false, nullptr,
                                     mypos.get(), nullptr, oups.get());
  if (d == lesson::Drop::Right) {
    if (gamecontroller4* g = gm.get()) g->checkgame();
  } else if (d == lesson::Drop::Wrong) {
    letGo();
    logLine("go");
  }
}

// =============================================================================== lesson 5

namespace {
constexpr int kShownOneByOne = 7;  // objects of stages 1 and 3 the appear calls show
constexpr double kStageEnd = 2;    // seconds from a stage's right drop to what follows it
constexpr int kCoins5 = 9;
}  // namespace

MV_REGISTER(gamecontroller5, c) {
  c.field("objects", &gamecontroller5::objects)
      .field("objects2", &gamecontroller5::objects2)
      .field("objects3", &gamecontroller5::objects3)
      .field("animAmozesh", &gamecontroller5::animAmozesh)
      .field("backL2", &gamecontroller5::backL2)
      .field("scount", &gamecontroller5::scount)
      .field("scount2", &gamecontroller5::scount2)
      .field("scount3", &gamecontroller5::scount3)
      .field("counter1", &gamecontroller5::counter1)
      .field("counter2", &gamecontroller5::counter2)
      .field("counter3", &gamecontroller5::counter3)
      .field("win1", &gamecontroller5::win1)
      .field("win2", &gamecontroller5::win2)
      .field("win3", &gamecontroller5::win3)
      .op("AnimAmozesh", &gamecontroller5::AnimAmozesh)
      .op("gamebegan", &gamecontroller5::gamebegan)
      .op("appearObject", &gamecontroller5::appearObject)
      .op("gamelvl2", &gamecontroller5::gamelvl2)
      .op("appearObject2", &gamecontroller5::appearObject2)
      .op("gamelvl3", &gamecontroller5::gamelvl3)
      .op("appearObject3", &gamecontroller5::appearObject3)
      .op("checkgame", &gamecontroller5::checkgame)
      .op("finalwin", &gamecontroller5::finalwin);
}

gamecontroller5::gamecontroller5() {
  intro = {.first = 1, .every = 1.5, .speaker = lesson::kSpeakerHats};
  introStep = &scount2;
  spoken.range(dialog, 0, 4);
}

void gamecontroller5::start() {
  markFirstPlay();
  startIntro();
}

void gamecontroller5::kickOff() {
  invoke("AnimAmozesh", 5.5);
  invoke("gamebegan", 25);
}

void gamecontroller5::AnimAmozesh() { lesson::setActive(animAmozesh.get(), true); }

void gamecontroller5::gamebegan() {
  lesson::setActive(animAmozesh.get(), false);
  lesson::setActive(backL2.get(), true);
  lesson::play(dialog, 1);
  invokeRepeating("appearObject", 0.2, 0.7);
}

void gamecontroller5::appearObject() {
  if (scount < 0 || scount >= kShownOneByOne) return;
  lesson::setActive(lesson::at(objects, scount), true);
  scount += 1;
}

// Each stage ends once: the guards keep a second right drop of a finished stage from scheduling
// its follow-up again.
void gamecontroller5::update() {
  syncLips();
  if (lesson::watchedCounter(counter1, 1, win1)) {
    invoke("gamelvl2", kStageEnd);
    logLine("win lvl1");
  }
  if (lesson::watchedCounter(counter2, 1, win2)) invoke("gamelvl3", kStageEnd);
  if (lesson::watchedCounter(counter3, 1, win3)) invoke("finalwin", kStageEnd);
}

// A quick first drop ends stage 1 before all its objects have been shown; the appear calls stop
// with it, so none of the stage's objects comes back over stage 2.
void gamecontroller5::gamelvl2() {
  cancelInvoke("appearObject");
  lesson::play(dialog, 2);
  invoke("appearObject2", 0.2);
  lesson::setActiveAll(objects, false);
}

void gamecontroller5::appearObject2() {
  lesson::setActiveAll(objects, false);
  lesson::setActiveAll(objects2, true);
}

void gamecontroller5::gamelvl3() {
  lesson::play(dialog, 3);
  invokeRepeating("appearObject3", 0.2, 0.7);
  lesson::setActiveAll(objects2, false);
}

void gamecontroller5::appearObject3() {
  lesson::setActiveAll(objects2, false);
  if (scount3 < 0 || scount3 >= kShownOneByOne) return;
  lesson::setActive(lesson::at(objects3, scount3), true);
  scount3 += 1;
}

void gamecontroller5::checkgame(int32_t i) {
  switch (i) {
    case 1: counter1 = 1; break;
    case 2: counter2 = 1; break;
    case 3: counter3 = 1; break;
    default: break;
  }
}

void gamecontroller5::finalwin() {
  awardCoins(*this, kCoins5);
  lesson::play(dialog, 4);
  invoke("laodMain", 5);
}

MV_REGISTER(dargG5, c) {
  c.field("mypos", &dargG5::mypos)
      .field("falsepos", &dargG5::falsepos)
      .field("witchtarget", &dargG5::witchtarget)
      .field("gm", &dargG5::gm)
      .field("oups", &dargG5::oups)
      .field("switchGame", &dargG5::switchGame);
}

// Judged on every frame of contact, held or not: anything but an object whose name holds the
// piece's word sends it back to `falsepos` at once, so the child carries it round the others; a
// right drop locks it at `mypos` and reports the piece's stage.
void dargG5::onTriggerStay(Collider2D& other) {
  static constexpr lesson::DropRule kRule{.containment = true, .needsDrag = false};
  logLine("go");
  lesson::Drop d = lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kRule, isdrag, false, mypos.get(),
                                     falsepos.get(), nullptr, oups.get());
  if (d == lesson::Drop::Right) {
    if (gamecontroller5* g = gm.get()) g->checkgame(switchGame);
  } else if (d == lesson::Drop::Wrong) {
    letGo();
  }
}

// =============================================================================== lesson 6

namespace {
constexpr int32_t kPresses = 4;  // counted presses that complete a stage
constexpr double kStageEnd6 = 3;  // seconds from a stage's fourth press to what follows it
constexpr int kPraise6 = 4;
constexpr int kCoins6 = 15;
}  // namespace

MV_REGISTER(gamecontroller6, c) {
  c.field("animFirst", &gamecontroller6::animFirst)
      .field("bck2", &gamecontroller6::bck2)
      .field("firstgame", &gamecontroller6::firstgame)
      .field("seceondgame", &gamecontroller6::seceondgame)
      .field("thirdgame", &gamecontroller6::thirdgame)
      .field("forthGame", &gamecontroller6::forthGame)
      .field("scount2", &gamecontroller6::scount2)
      .field("win1", &gamecontroller6::win1)
      .field("win2", &gamecontroller6::win2)
      .field("win3", &gamecontroller6::win3)
      .field("win4", &gamecontroller6::win4)
      .field("counter1", &gamecontroller6::counter1)
      .field("counter2", &gamecontroller6::counter2)
      .field("counter3", &gamecontroller6::counter3)
      .field("counter4", &gamecontroller6::counter4)
      .op("showAnim", &gamecontroller6::showAnim)
      .op("playgame", &gamecontroller6::playgame)
      .op("secondgame", &gamecontroller6::secondgame)
      .op("thirdgamebegan", &gamecontroller6::thirdgamebegan)
      .op("forthgamebegan", &gamecontroller6::forthgamebegan)
      .op("checkgame", &gamecontroller6::checkgame)
      .op("finalWin", &gamecontroller6::finalWin);
}

gamecontroller6::gamecontroller6() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  // [5] is the scene's own: the controller never plays it, but the lips move while it plays.
  spoken.range(dialog, 0, 5);
}

void gamecontroller6::start() {
  startIntro();
  markFirstPlay();
}

void gamecontroller6::kickOff() { invoke("showAnim", 4); }

void gamecontroller6::showAnim() {
  lesson::setActive(animFirst.get(), true);
  invoke("playgame", 14);
}

void gamecontroller6::playgame() {
  lesson::setActive(bck2.get(), true);
  lesson::setActive(animFirst.get(), false);
  lesson::play(dialog, 1);
  lesson::setActive(firstgame.get(), true);
}

// Each stage ends once, on the frame its count is exactly four: the guard keeps presses of a
// finished stage (its objects stay touchable until the next stage opens) from ending it again.
void gamecontroller6::update() {
  syncLips();
  struct StageEnd {
    int32_t counter;
    bool& guard;
    const char* then;
  };
  const StageEnd ends[] = {{counter1, win1, "secondgame"},
                           {counter2, win2, "thirdgamebegan"},
                           {counter3, win3, "forthgamebegan"},
                           {counter4, win4, "finalWin"}};
  for (const StageEnd& e : ends)
    if (lesson::watchedCounter(e.counter, kPresses, e.guard)) {
      invoke(e.then, kStageEnd6);
      lesson::play(dialog, kPraise6);
    }
}

void gamecontroller6::secondgame() {
  lesson::play(dialog, 2);
  lesson::setActive(firstgame.get(), false);
  lesson::setActive(seceondgame.get(), true);
}

void gamecontroller6::thirdgamebegan() {
  lesson::play(dialog, 3);
  lesson::setActive(seceondgame.get(), false);
  lesson::setActive(thirdgame.get(), true);
}

// No clip of the controller's: what stage 4 asks for is the scene's to say.
void gamecontroller6::forthgamebegan() {
  lesson::setActive(thirdgame.get(), false);
  lesson::setActive(forthGame.get(), true);
}

void gamecontroller6::checkgame(int32_t i) {
  int32_t* counters[] = {&counter1, &counter2, &counter3, &counter4};
  if (i < 1 || i > 4) return;
  *counters[i - 1] += 1;
}

void gamecontroller6::finalWin() {
  awardCoins(*this, kCoins6);
  invoke("laodMain", 1);
}

MV_REGISTER(touch_game6, c) {
  c.field("gm", &touch_game6::gm)
      .field("iscorrect", &touch_game6::iscorrect)
      .field("oops", &touch_game6::oops)
      .field("correct", &touch_game6::correct)
      .field("witchGame", &touch_game6::witchGame);
}

// The collider stays on and the sprite keeps its colour: the same right object counts again on
// every press.
void touch_game6::onPointerDown() {
  if (!iscorrect) {
    if (AudioSource* a = oops.get()) a->play();
    return;
  }
  if (gamecontroller6* g = gm.get()) g->checkgame(witchGame);
  lesson::enableAnimator(&gameObject(), true);
  if (AudioSource* a = correct.get()) a->play();
}

}  // namespace mv
