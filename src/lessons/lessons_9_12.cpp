#include "lessons/lessons_9_12.h"

#include "lessons/coins.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"

namespace mv {

using lesson::Praise;
using lesson::StageFollow;

// =============================================================================== shared

StagedLesson::StagedLesson() { introStep = &scount2; }

void StagedLesson::openStage(int k) {
  if (k >= 2 || firstStageSpeaks) lesson::play(dialog, k - instructionShift);
  stageExtras(k);
  lesson::openStage(games, k);
}

void StagedLesson::checkgame(int32_t stage) {
  if (stage < 1 || static_cast<size_t>(stage) > follows.size()) return;
  const StageFollow& f = follows[static_cast<size_t>(stage - 1)];
  invoke(f.then, f.delay);
  if (f.from == Praise::Dialog) lesson::play(dialog, f.clip);
  if (f.from == Praise::Narition)
    if (const auto* clips = narration()) lesson::play(*clips, f.clip);
}

void StagedLesson::finalWin() {
  awardCoins(*this, coins);
  lesson::play(dialog, 2);
  logLine("you win");
  invoke("laodMain", 5);
}

void StagedLesson::laodMain() {
  lesson::setActive(lesson::at(games, stageCount - 1), false);
  NarratedLesson::laodMain();
}

// The release is what lets a wrong drop send the piece back: while the finger holds it, the piece
// may cross anything on its way.
void StageDragPiece::start() {
  DragPiece::start();
  ismouseup = false;
}

void StageDragPiece::onPointerDown() {
  DragPiece::onPointerDown();
  ismouseup = false;
}

void StageDragPiece::onPointerUp() { ismouseup = true; }

void StageDragPiece::onTriggerStay(Collider2D& other) {
  static constexpr lesson::DropRule kRule{.containment = false, .needsDrag = true, .waitForRelease = true};
  switch (lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kRule, isdrag, ismouseup, nullptr,
                            falsepos.get(), courrect.get(), oups.get())) {
    case lesson::Drop::Right:
      report();
      onRightDrop();
      break;
    case lesson::Drop::Wrong:
      letGo();
      onWrongDrop();
      break;
    case lesson::Drop::Nothing: break;
  }
}

CountedStageLesson::CountedStageLesson() {
  intro = {.first = 1, .every = 1.5};
  instructionShift = 1;
  firstStageSpeaks = false;
}

void CountedStageLesson::start() {
  startIntro();
  markFirstPlay();
}

void CountedStageLesson::kickOff() { invoke("game1", 6); }

void CountedStageLesson::update() {
  syncLips();
  if (!lesson::countedReport(counter, need, witch)) return;
  if (silencesAtStageEnd)
    for (auto& d : dialog)
      if (AudioSource* a = d.get()) a->stop();
  checkgame(witch);
}

// =============================================================================== lesson 9

namespace {
constexpr StageFollow kFollow9[] = {
    {"game2", 2}, {"game3", 2}, {"game4", 3}, {"game5", 2}, {"game6", 2}, {"laodMain", 4, Praise::Dialog, 7},
};
}  // namespace

MV_REGISTER(gamecontroller9, c) {
  c.field("back2", &gamecontroller9::back2).field("animFirst", &gamecontroller9::animFirst);
}

gamecontroller9::gamecontroller9() {
  intro = {.first = 1, .every = 1};
  spoken.range(dialog, 0, 7);
  coins = 4;
  follows = kFollow9;
}

void gamecontroller9::start() {
  markFirstPlay();
  startIntro();
  lesson::setActive(back2.get(), false);
}

void gamecontroller9::kickOff() { invoke("game1", 20); }

void gamecontroller9::update() { syncLips(); }

// Stage 4 changes the scenery: the opening picture gives way to the second background.
void gamecontroller9::stageExtras(int k) {
  if (k != 4) return;
  lesson::setActive(animFirst.get(), false);
  lesson::setActive(back2.get(), true);
}

// Everything a lesson 9 piece has comes from its base.
MV_REGISTER(dragGame_9, c) {}

MV_REGISTER(touchGame_9, c) {
  c.field("gm", &touchGame_9::gm)
      .field("witchgame", &touchGame_9::witchgame)
      .field("istrue", &touchGame_9::istrue)
      .field("oops", &touchGame_9::oops)
      .field("courrect", &touchGame_9::courrect);
}

void touchGame_9::onPointerDown() {
  if (!lesson::touchAnswer(gameObject(), istrue, courrect.get(), oops.get())) return;
  if (gamecontroller9* g = gm.get()) g->checkgame(witchgame);
}

// =============================================================================== lesson 10

namespace {
constexpr StageFollow kFollow10[] = {
    {"game2", 4, Praise::Narition, 0}, {"game3", 4, Praise::Narition, 1}, {"game4", 4, Praise::Narition, 2},
    {"game5", 4, Praise::Narition, 3}, {"game6", 4, Praise::Narition, 4}, {"laodMain", 6, Praise::Narition, 5},
};
}  // namespace

MV_REGISTER(gamecontroller10, c) {
  c.field("narition", &gamecontroller10::narition)
      .field("animFirst", &gamecontroller10::animFirst)
      .op("game1Anim", &gamecontroller10::game1Anim);
}

gamecontroller10::gamecontroller10() {
  intro = {.first = 1, .every = 1.5};
  spoken.range(dialog, 0, 7).range(narition, 0, 5);
  coins = 8;
  follows = kFollow10;
}

void gamecontroller10::start() {
  startIntro();
  lesson::setActiveAll(games, false);
  lesson::setActive(animFirst.get(), true);
  markFirstPlay();
}

void gamecontroller10::kickOff() { invoke("game1Anim", 6); }

void gamecontroller10::game1Anim() {
  lesson::setAnimFlag(animFirst.get(), "first", true);
  invoke("game1", 8);
}

void gamecontroller10::update() { syncLips(); }

// Stage 1 shows its group still (its animator stays off) and puts the opening away; stage 4
// puts it away again, should the scene have shown it since.
void gamecontroller10::stageExtras(int k) {
  if (k == 1) lesson::enableAnimator(lesson::at(games, 0), false);
  if (k == 1 || k == 4) lesson::setActive(animFirst.get(), false);
}

MV_REGISTER(dragGame_10, c) { c.field("myAnim", &dragGame_10::myAnim).op("falseAnim", &dragGame_10::falseAnim); }

// Picked up: the animal speaks (the sound on its own object) and holds still in the finger.
void dragGame_10::onPointerDown() {
  StageReportingPiece::onPointerDown();
  if (auto* voice = gameObject().getComponent<AudioSource>()) voice->play();
  if (Animator* a = myAnim.get()) a->setEnabled(false);
}

void dragGame_10::onTriggerStay(Collider2D& other) {
  if (Animator* a = myAnim.get()) a->setEnabled(true);
  StageReportingPiece::onTriggerStay(other);
}

// The animal's outline is its only collider; the shared lock switches box colliders only.
void dragGame_10::onRightDrop() {
  if (auto* poly = gameObject().getComponent<PolygonCollider2D>()) poly->setEnabled(false);
  if (Animator* a = myAnim.get()) a->setBool("anim", true);
}

void dragGame_10::onWrongDrop() {
  if (Animator* a = myAnim.get()) a->setBool("animfalse", true);
  invoke("falseAnim", 0.9);
}

void dragGame_10::falseAnim() {
  if (Animator* a = myAnim.get()) a->setBool("animfalse", false);
}

// =============================================================================== lesson 11

namespace {
constexpr StageFollow kFollow11[] = {
    {"game2", 4, Praise::Dialog, 6}, {"game3", 4, Praise::Dialog, 7}, {"game4", 4},
    {"game5", 4, Praise::Dialog, 6}, {"game6", 4, Praise::Dialog, 7}, {"laodMain", 6, Praise::Dialog, 6},
};
}  // namespace

MV_REGISTER(gamecontroller11, c) { c.field("charrecter", &gamecontroller11::charrecter); }

// A finished stage silences the speaker before its praise.
gamecontroller11::gamecontroller11() {
  spoken.range(dialog, 0, 7);
  coins = 9;
  follows = kFollow11;
  need = 2;
  silencesAtStageEnd = true;
}

// Stage 1's two things lie there from the start but can be carried only once it opens.
void gamecontroller11::stageExtras(int k) {
  if (k != 1) return;
  lesson::setBoxCollider(lesson::at(charrecter, 0), true);
  lesson::setBoxCollider(lesson::at(charrecter, 1), true);
}

MV_REGISTER(dragGame_11, c) {}

// =============================================================================== lesson 12

namespace {
constexpr StageFollow kFollow12[] = {
    {"game2", 4, Praise::Narition, 0}, {"game3", 4, Praise::Narition, 1}, {"laodMain", 6, Praise::Dialog, 3}};
}  // namespace

MV_REGISTER(gamecontroller12, c) { c.field("narition", &gamecontroller12::narition); }

// Three stages of six; clips go on over a stage's end.
gamecontroller12::gamecontroller12() {
  stageCount = 3;
  spoken.range(dialog, 0, 3).range(narition, 0, 2);
  coins = 10;
  follows = kFollow12;
  need = 6;
}

MV_REGISTER(dragGame_12, c) {}

}  // namespace mv
