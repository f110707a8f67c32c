/*
 * Runs one level of colouring shapes with a dipped pen. Two named timers step through the opening
 * and the closing, with `scount` and `scount2` holding the next step. In between, contacts drive
 * the pen: the paint loads it, a listed shape gains alpha under it, and a full shape calls
 * `rotate`, which adds one to the level's `conuter`. The level's `update` compares that count with
 * `wordsCount` and starts the closing.
 */
#include "games/wordcolour/wordcolour.h"

#include <algorithm>

#include "games/motion.h"
#include "lessons/coins.h"
#include "lessons/lesson_core.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

namespace {

constexpr int32_t kLevelCoins = 6;
constexpr int kPraises = 5;                          // audiotrue [0] to [4]
constexpr double kOpeningFirst = 1, kOpeningEvery = 0.5;
constexpr double kTutorial = 21;                     // the tutorial narration before the pen comes
constexpr double kClosingFirst = 3.5, kClosingEvery = 2;
constexpr const char* kTutorialMark = "tot4";
constexpr const char* kBackMusic = "Audio back";
constexpr const char* kMenu = "menu";

void play(AudioSource* a) {
  if (a) a->play();
}

void stop(GameObject* o) {
  if (auto* a = o ? o->getComponent<AudioSource>() : nullptr) a->stop();
}

// The closing motion of a coloured shape.
void startMotion(GameObject* o) {
  if (auto* m = o ? o->getComponent<animate>() : nullptr) m->setEnabled(true);
}

}  // namespace

// ----------------------------------------------------------------------------- the level

MV_REGISTER(forthGameController, c) {
  c.field("words", &forthGameController::words)
      .field("porrang", &forthGameController::porrang)
      .field("ghalm", &forthGameController::ghalm)
      .field("satl", &forthGameController::satl)
      .field("lastLevel", &forthGameController::lastLevel)
      .field("nextLevel", &forthGameController::nextLevel)
      .field("narition", &forthGameController::narition)
      .field("naritionEn", &forthGameController::naritionEn)
      .field("naritiontout", &forthGameController::naritiontout)
      .field("audiotrue", &forthGameController::audiotrue)
      .field("scount", &forthGameController::scount)
      .field("scount2", &forthGameController::scount2)
      .field("wordsCount", &forthGameController::wordsCount)
      .field("conuter", &forthGameController::conuter)
      .field("win", &forthGameController::win)
      .field("lastGame", &forthGameController::lastGame)
      .op("showsatl", &forthGameController::showsatl)
      .op("showgame", &forthGameController::showgame)
      .op("winPlayer", &forthGameController::winPlayer)
      .op("count", &forthGameController::count)
      .op("afterwin", &forthGameController::afterwin);
}

void forthGameController::start() {
  scount = 0;
  scount2 = 0;
  conuter = 0;
  // Here true means not yet won: update clears it at the win, so the coins and the closing come
  // once.
  win = true;
  invokeRepeating("showsatl", kOpeningFirst, kOpeningEvery);
}

void forthGameController::update() {
  if (conuter != wordsCount || !win) return;
  awardCoins(*this, kLevelCoins);
  win = false;
  play(at(audiotrue, random().range(0, kPraises)));
  invokeRepeating("winPlayer", kClosingFirst, kClosingEvery);
  for (int k = 0; k < kShapes; ++k) stop(at(porrang, k));
}

// Each timer tick does one step: ticks 1 to 7 show a shape each, from 1 to 4 seconds, tick 8 plays
// naritionEn, and tick 9, at 5 seconds, brings the tools or the tutorial. Then scount is 9, which
// no branch matches, so later ticks do nothing.
void forthGameController::showsatl() {
  if (scount < kShapes) {
    lesson::setActive(at(words, scount), true);
    ++scount;
  } else if (scount == kShapes) {
    play(naritionEn.get());
    scount = kShapes + 1;
  } else if (scount == kShapes + 1) {
    if (prefs().getInt(kTutorialMark) == 1) {
      showgame();
    } else {
      // Stored before the narration plays, so the tutorial counts as heard even if the child
      // leaves during it.
      prefs().setInt(kTutorialMark, 1);
      play(naritiontout.get());
      invoke("showgame", kTutorial);
    }
    scount = kShapes + 2;
  }
}

void forthGameController::showgame() {
  lesson::setActive(ghalm.get(), true);
  lesson::setActive(satl.get(), true);
}

// The ticks are due 3.5, 5.5, 7.5 and 9.5 seconds after the win, one case each. The last does
// something only when lastGame is set.
void forthGameController::winPlayer() {
  switch (scount2) {
    case 0:
      for (int k = 0; k < kShapes; ++k) startMotion(at(porrang, k));
      lesson::setActive(ghalm.get(), false);
      lesson::setActive(satl.get(), false);
      play(narition.get());
      scount2 = 1;
      break;
    case 1:
      for (int k = 0; k < kShapes; ++k) lesson::setAnimFlag(at(porrang, k), "anim", true);
      scount2 = 2;
      break;
    case 2:
      if (lastGame) {
        GameObject* back = world().find(kBackMusic);
        stop(back ? back : world().findAny(kBackMusic));
      }
      lesson::setActive(lastLevel.get(), false);
      lesson::setActive(nextLevel.get(), true);
      scount2 = 3;
      break;
    default:
      if (lastGame) world().scenes().loadScene(kMenu);
      break;
  }
}

void forthGameController::count() { ++conuter; }

void forthGameController::afterwin() {}

// ----------------------------------------------------------------------------- the pen

MV_REGISTER(dragWord, c) {
  c.field("finalcolor", &dragWord::finalcolor)
      .field("finalObject", &dragWord::finalObject)
      .field("kmRngObject", &dragWord::kmRngObject)
      .field("hide", &dragWord::hide)
      .field("alphaSpeed", &dragWord::alphaSpeed)
      .field("colorname", &dragWord::colorname)
      .field("alphabetName", &dragWord::alphabetName)
      .field("_alpha", &dragWord::_alpha)
      .field("pickedcolor", &dragWord::pickedcolor)
      .field("isRightplace", &dragWord::isRightplace)
      .field("win", &dragWord::win)
      .field("isplay", &dragWord::isplay)
      .field("mycolor", &dragWord::mycolor)
      .field("Gamecontroller", &dragWord::Gamecontroller)
      .op("rotate", &dragWord::rotate);
}

void dragWord::start() {
  _alpha.assign(kShapes, 0.0f);
  isRightplace.assign(kShapes, false);
  // In win and isplay, true means still to do: the shape is not finished, or has not spoken in
  // this press.
  win.assign(kShapes, true);
  isplay.assign(kShapes, true);
  pickedcolor = false;
}

void dragWord::update() {
  lesson::keepInView(gameObject(), mainCamera());
  soundRule();
}

void dragWord::onPointerDown() {
  held_ = true;
  fit();
  isplay.assign(isplay.size(), true);
}

void dragWord::onPointerDrag() {
  if (held_) lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

// Letting go empties the pen, so the next press has to touch the paint again. The alpha gained
// stays in _alpha, and a half-filled shape goes on from there.
void dragWord::onPointerUp() {
  held_ = false;
  pickedcolor = false;
  lesson::setActive(mycolor.get(), false);
  stopSounds();
}

// The per-shape lists hold seven entries from the start on; a scene that sets one shorter gets it
// filled up rather than read past its end.
void dragWord::fit() {
  constexpr size_t n = kShapes;
  if (_alpha.size() < n) _alpha.resize(n, 0.0f);
  if (isRightplace.size() < n) isRightplace.resize(n, false);
  if (win.size() < n) win.resize(n, true);
  if (isplay.size() < n) isplay.resize(n, true);
}

// Runs for as long as a contact lasts, not once per touch, which lets paint add a little alpha at
// each call.
void dragWord::onTriggerStay(Collider2D& other) {
  fit();
  logLine("col");
  const std::string& name = other.gameObject().name();
  const int names = std::min(static_cast<int>(alphabetName.size()), kShapes);
  int shape = -1;
  for (int k = 0; k < names && shape < 0; ++k)
    if (name == alphabetName[static_cast<size_t>(k)]) shape = k;
  if (shape >= 0) {
    isRightplace[static_cast<size_t>(shape)] = true;
    if (pickedcolor) paint(shape);
  } else {
    // Marks stay set while the pen moves from shape to shape. Paint whose name is not in
    // alphabetName also lands here, so old marks are gone before the pen is loaded below and no
    // earlier shape speaks.
    isRightplace.assign(kShapes, false);
  }
  // An empty colorname is found in every name, so without the first test any contact would load
  // the pen.
  if (!colorname.empty() && name.find(colorname) != std::string::npos) {
    logLine("pick color");
    lesson::setActive(mycolor.get(), true);
    pickedcolor = true;
  }
}

void dragWord::paint(int k) {
  float& a = _alpha[static_cast<size_t>(k)];
  if (a < 1) {
    // Capped at exactly 1, because the branch below tests for equality. At alphaSpeed 1 and 0.02
    // seconds a call, 0.99 becomes 1 and not 1.01, and the next call finishes the shape.
    a = std::min(1.0f, a + deltaTime() * alphaSpeed);
    if (SpriteRenderer* layer = at(finalcolor, k)) layer->setAlpha(a);
    logLine("painting " + std::to_string(k) + " : " + std::to_string(a));
  } else if (a == 1 && win[static_cast<size_t>(k)]) {
    logLine("you are winner");
    // Cleared before rotate, so further rubbing cannot count the shape again.
    win[static_cast<size_t>(k)] = false;
    rotate(k);
  }
}

void dragWord::rotate(int32_t a) {
  if (a < 0 || a >= kShapes) {
    logLine("dragWord: no shape " + std::to_string(a));
    return;
  }
  fit();
  lesson::enableAnimator(at(finalObject, a), true);
  lesson::setActive(at(kmRngObject, a), false);
  if (forthGameController* level = Gamecontroller.get()) level->count();
  isplay[static_cast<size_t>(a)] = false;
}

// Speaks at most one shape a frame, the lowest index that is marked and has not spoken. When the
// pen slides from shape 2 to shape 4 both are marked, but isplay[2] is already false, so 4 speaks.
void dragWord::soundRule() {
  if (!pickedcolor) return;
  fit();
  for (int k = 0; k < kShapes; ++k) {
    if (!isRightplace[static_cast<size_t>(k)] || !isplay[static_cast<size_t>(k)]) continue;
    stopSounds();
    if (GameObject* o = at(finalObject, k))
      if (auto* s = o->getComponent<AudioSource>()) s->play();
    // Cleared even when the shape has no sound; otherwise the loop would return at it every frame
    // and never reach a higher index.
    isplay[static_cast<size_t>(k)] = false;
    return;
  }
}

void dragWord::stopSounds() {
  for (int k = 0; k < kShapes; ++k) stop(at(finalObject, k));
}

}  // namespace mv
