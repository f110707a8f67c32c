/*
 * Moves three five-stage lessons along by timers and numbered reports. A right touch or drop gives
 * the controller a report number, and checkgame turns that number into a delayed call by name,
 * which opens the next stage or ends the lesson. Lesson 21 spells this out as a switch, while
 * lessons 22 and 27 fill in a table that PraisedStageLesson reads. Lesson 21's first stage instead
 * adds to a count polled each frame, and the other two leave their first stage on a fixed timer.
 */
#include "lessons/lessons_21_27.h"

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/physics.h"

namespace mv {

using lesson::at;
using lesson::Praise;
using lesson::StageFollow;

// =============================================================================== shared

namespace {
void playIf(const Ref<AudioSource>& a) {
  if (AudioSource* s = a.get()) s->play();
}
}  // namespace

namespace lesson {

bool voiceSpeaks(const Component& piece) {
  // A piece with no AudioSource counts as silent, so the per-frame lip sync can ask about it
  // without a check of its own.
  const auto* own = piece.gameObject().getComponent<AudioSource>();
  return own && own->isPlaying();
}

void playVoice(Component& piece) {
  if (auto* own = piece.gameObject().getComponent<AudioSource>()) own->play();
}

FiveStageLesson::FiveStageLesson() {
  intro = {.first = 1, .every = 1};
  introStep = &scount2;
}

void FiveStageLesson::openStage(int k) {
  // With the default shift of 1, stage 2 plays `dialog` [1]; lesson 21 sets the shift to 0, so its
  // stage 2 plays `dialog` [2].
  play(dialog, k - instructionShift);
  // The qualifier is needed: inside the class a plain openStage finds this member, not the helper
  // that takes the groups.
  lesson::openStage(games, k);
}

void FiveStageLesson::finalWin() {
  play(dialog, 2);
  logLine("you win");
  invoke("laodMain", 5);
}

void FiveStageLesson::laodMain() {
  setActive(at(games, 2), false);
  NarratedLesson::laodMain();
}

void PraisedStageLesson::start() {
  startIntro();
  markFirstPlay();
}

void PraisedStageLesson::update() { syncLips(); }

void PraisedStageLesson::checkgame(int32_t witch) {
  // Report 0 has to be refused before the subtraction below, where it would wrap to a huge index.
  if (witch < 1 || static_cast<size_t>(witch) > follows.size()) return;
  const StageFollow& f = follows[static_cast<size_t>(witch - 1)];
  // The clip comes from `narition` whatever Praise value the row carries, so a table used here
  // must mean narition in every row. In lesson 22, report 2 plays `narition` [1] and calls game4
  // after 3 s.
  play(narition, f.clip);
  invoke(f.then, f.delay);
}

void PraisedStageLesson::game6() {
  invoke("laodMain", 3);
  awardCoins(*this, coins);
}

}  // namespace lesson

// =============================================================================== lesson 21

namespace {
constexpr int32_t kShapes21 = 4;     // right drops that close the first stage
constexpr double kToStage2_21 = 8;   // from the fourth drop to stage 2
constexpr double kNextStage21 = 1.5;  // from a shape found to the next stage
}  // namespace

MV_REGISTER(gamecontroller21, c) {
  c.field("charrecter", &gamecontroller21::charrecter)
      .field("scount", &gamecontroller21::scount)
      .field("counter", &gamecontroller21::counter)
      .op("game1", &gamecontroller21::game1)
      .op("ShapeAnimation", &gamecontroller21::ShapeAnimation)
      .op("checkgame", &gamecontroller21::checkgame);
}

// Stage k asks with `dialog` [k]: `dialog` [1] belongs to the shapes coming alive.
gamecontroller21::gamecontroller21() {
  spoken.range(dialog, 0, 6);
  instructionShift = 0;
}

void gamecontroller21::start() {
  startIntro();
  // `counter` is also a scene field; a stored 4 would otherwise end the first stage on the first
  // update.
  counter = 0;
  lesson::setActive(at(games, 0), false);
  lesson::setActive(at(games, 1), false);
  markFirstPlay();
}

void gamecontroller21::kickOff() { invoke("game1", 1); }

void gamecontroller21::game1() { lesson::setActive(at(games, 0), true); }

void gamecontroller21::update() {
  syncLips();
  if (counter == kShapes21) {
    // Cleared before the report, so the next frame does not schedule stage 2 and the animation a
    // second time.
    counter = 0;
    checkgame(1);
  }
}

// The shapes start 1 s, 1.5 s, 2 s and 2.5 s after the fourth drop; the first one speaks.
void gamecontroller21::ShapeAnimation() {
  switch (scount) {
    case 0:
      lesson::enableAnimator(at(charrecter, 0), true);
      lesson::play(dialog, 1);
      break;
    case 1:
    case 2:
    case 3: lesson::enableAnimator(at(charrecter, scount), true); break;
    case 4: break;
    // The tick at 3 s takes `scount` from 4 to 5; later ticks of the repeating call end here and
    // change nothing.
    default: return;
  }
  scount += 1;
}

void gamecontroller21::checkgame(int32_t witch) {
  switch (witch) {
    case 1:
      // Both timers start together: the last shape comes alive at 2.5 s, well before stage 2 opens
      // at 8 s.
      invoke("game2", kToStage2_21);
      invokeRepeating("ShapeAnimation", 1, 0.5);
      break;
    case 2: invoke("game3", kNextStage21); break;
    case 3: invoke("game4", kNextStage21); break;
    case 4: invoke("game5", kNextStage21); break;
    case 5:
      lesson::play(dialog, 6);
      awardCoins(*this, 10);
      invoke("laodMain", 4);
      break;
    default: break;
  }
}

// Everything else a shape has comes from its base.
MV_REGISTER(dragGame21, c) {}

void dragGame21::onTriggerStay(Collider2D& other) {
  // onRightDrop takes no argument, so the touched object is kept here for the base call only and
  // cleared before it can go stale.
  contact_ = &other.gameObject();
  VoicedPiece::onTriggerStay(other);
  contact_ = nullptr;
}

void dragGame21::report() {
  // Only counts; the controller's update notices the fourth drop and makes report 1 itself.
  if (gamecontroller21* g = gm.get()) g->counter += 1;
}

void dragGame21::onRightDrop() {
  lesson::setActive(contact_, false);
  // The base hook plays the shape's own sound, which this override would otherwise drop.
  VoicedPiece::onRightDrop();
}

MV_REGISTER(touchGame21, c) { c.field("gm", &touchGame21::gm); }

void touchGame21::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller21* g = gm.get()) g->checkgame(witchGame);
  showFound();
}

// =============================================================================== lesson 22

namespace {
// Report w comes from stage w + 1.
constexpr StageFollow kFollow22[] = {
    {"game3", 4, Praise::Narition, 0},
    {"game4", 3, Praise::Narition, 1},
    {"game5", 4, Praise::Narition, 2},
    {"game6", 4, Praise::Narition, 3},
};
}  // namespace

MV_REGISTER(gamecontroller22, c) { c.op("game1", &gamecontroller22::game1); }

// `narition` [4] is the opening animation's own narration, which the animation plays.
gamecontroller22::gamecontroller22() {
  spoken.range(dialog, 0, 4).range(narition, 0, 4);
  coins = 13;
  // `follows` is a span and owns nothing; the table must outlive the controller, as a
  // namespace-scope constant does.
  follows = kFollow22;
}

void gamecontroller22::kickOff() { invoke("game1", 16); }

void gamecontroller22::game1() {
  lesson::enableAnimator(at(games, 0), true);
  // Counted from game1, so stage 2 opens 16 + 27 = 43 s after the kick-off.
  invoke("game2", 27);
}

MV_REGISTER(touchGame22, c) { c.field("gm", &touchGame22::gm).field("answer", &touchGame22::answer); }

void touchGame22::onPointerDown() {
  if (!isTrue) {
    playIf(opps);
    return;
  }
  if (gamecontroller22* g = gm.get()) g->checkgame(witchGame);
  gameObject().setActive(false);
  lesson::setActive(answer.get(), true);
  // Switching the object back on later would still leave its box collider off.
  lesson::setBoxCollider(&gameObject(), false);
  playIf(succes);
  logLine("true touch");
}

// =============================================================================== lesson 27

namespace {
// Reports 3 and 4 share their praise.
constexpr StageFollow kFollow27[] = {
    {"game2", 3, Praise::Narition, 0}, {"game3", 3, Praise::Narition, 1}, {"game4", 4, Praise::Narition, 2},
    {"game5", 4, Praise::Narition, 2}, {"game6", 4, Praise::Narition, 3},
};
}  // namespace

MV_REGISTER(gamecontroller27, c) { c.op("game1", &gamecontroller27::game1); }

gamecontroller27::gamecontroller27() {
  spoken.range(dialog, 0, 4).range(narition, 0, 3);
  coins = 10;
  follows = kFollow27;
}

void gamecontroller27::kickOff() { invoke("game1", 2); }

// Stage 2 follows on its timer whatever stage 1 reports.
void gamecontroller27::game1() {
  lesson::setActive(at(games, 0), true);
  invoke("game2", 14);
}

MV_REGISTER(dragGame27, c) {}

void dragGame27::onTriggerStay(Collider2D& other) {
  // Logged on every contact check, over the right shadow as well as a wrong one; the base call
  // decides what the contact means.
  logLine("noo");
  VoicedPiece::onTriggerStay(other);
}

}  // namespace mv
