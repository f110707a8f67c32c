/*
 * Runs a mixing level as a chain of delayed calls and collider contacts. Switching the level on
 * resets it and starts a wait, after which the bucket and the pots appear. A pot touching the
 * bucket makes the bucket pass a colour word to the controller's setTag, and the controller's
 * update judges the pair once counter is 2. A wrong pair clears the tags for another try; a right
 * one leads through timed steps to the pen, whose update ends in FinalWin.
 */
#include "games/mixing/mixing.h"

#include <algorithm>

#include "games/colour_words.h"
#include "games/motion.h"
#include "lessons/coins.h"
#include "lessons/lesson_core.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {

using lesson::at;
using lesson::enableAnimator;
using lesson::setActive;
using lesson::setAnimFlag;
using lesson::setBoxCollider;

namespace {
// A colour's index in kColourWords is also the index of its layer in the bucket's innerColor.
constexpr int kColours = static_cast<int>(games::kColourWords.size());
constexpr int kMixCoins = 10;

void setSpriteAlpha(GameObject* o, float a) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->setAlpha(a);
}

void setAnimateOn(GameObject* o, bool on) {
  if (!o) return;
  if (auto* a = o->getComponent<animate>()) a->setEnabled(on);
}
}  // namespace

// ---------------------------------------------------------------------------- level controller

MV_REGISTER(thirdGameController, c) {
  // The strings given to invoke and invokeRepeating in this class match operation names registered
  // here, so a rename has to be made in both places.
  c.field("tag1", &thirdGameController::tag1)
      .field("tag2", &thirdGameController::tag2)
      .field("tagtarget1", &thirdGameController::tagtarget1)
      .field("tagtarget2", &thirdGameController::tagtarget2)
      .field("winObject", &thirdGameController::winObject)
      .field("trueColor", &thirdGameController::trueColor)
      .field("falsecolor1", &thirdGameController::falsecolor1)
      .field("falsecolor2", &thirdGameController::falsecolor2)
      .field("falsecolor3", &thirdGameController::falsecolor3)
      .field("counter", &thirdGameController::counter)
      .field("scount", &thirdGameController::scount)
      .field("innerColler", &thirdGameController::innerColler)
      .field("falseSound", &thirdGameController::falseSound)
      .field("trueSound", &thirdGameController::trueSound)
      .field("naritiontout", &thirdGameController::naritiontout)
      .field("PosSatl", &thirdGameController::PosSatl)
      .field("ScaleSatl", &thirdGameController::ScaleSatl)
      .field("posMive", &thirdGameController::posMive)
      .field("scaleMive", &thirdGameController::scaleMive)
      .field("num1", &thirdGameController::num1)
      .field("num2", &thirdGameController::num2)
      .field("mainsatl", &thirdGameController::mainsatl)
      .field("ghab", &thirdGameController::ghab)
      .field("rangAsli", &thirdGameController::rangAsli)
      .field("rangEzafe", &thirdGameController::rangEzafe)
      .field("ghalam", &thirdGameController::ghalam)
      .field("miveAsli", &thirdGameController::miveAsli)
      .field("m_nextLevel", &thirdGameController::m_nextLevel)
      .field("pereviosLevel", &thirdGameController::pereviosLevel)
      .field("waitStartTime", &thirdGameController::waitStartTime)
      .field("win", &thirdGameController::win)
      .field("wrong", &thirdGameController::wrong)
      .field("iscancel", &thirdGameController::iscancel)
      .op("restGame", &thirdGameController::restGame)
      .op("MystartGame", &thirdGameController::MystartGame)
      .op("showgame", &thirdGameController::showgame)
      .op("showsatl", &thirdGameController::showsatl)
      .op("setTag", &thirdGameController::setTag)
      .op("showtruecolor", &thirdGameController::showtruecolor)
      .op("MytrueNarition", &thirdGameController::MytrueNarition)
      .op("hideinnercoler", &thirdGameController::hideinnercoler)
      .op("hideobject", &thirdGameController::hideobject)
      .op("ghalamm", &thirdGameController::ghalamm)
      .op("showfalse", &thirdGameController::showfalse)
      .op("FinalWin", &thirdGameController::FinalWin)
      .op("winoff", &thirdGameController::winoff)
      .op("nextLevel", &thirdGameController::nextLevel)
      .op("cancel", &thirdGameController::cancel);
}

// Arms a fresh round: counter 0 means no pour yet, and win and wrong both true let update give
// either verdict. Clearing iscancel lets a level closed through home lead on to the next one when
// it is opened again.
void thirdGameController::onEnable() {
  restGame();
  iscancel = false;
  showPots(false);
  setActive(ghalam.get(), false);
  setActive(mainsatl.get(), false);
  counter = 0;
  scount = 0;
  win = true;
  wrong = true;
  if (prefs().getInt("tot3") == 1) {
    waitStartTime = 3;
    startRoutine(MystartGame());
    return;
  }
  // The first play ever: the bucket and the pots come at once, while the tutorial narration
  // tells what to do with them.
  prefs().setInt("tot3", 1);
  if (naritiontout) naritiontout->play();
  // After these 17 s showPicture starts a second repeat of showsatl, which finds scount at 3 and
  // returns.
  waitStartTime = 17;
  startRoutine(MystartGame());
  setActive(mainsatl.get(), true);
  invokeRepeating("showsatl", 0.2, 0.5);
}

// Undoes what a finished round leaves behind. FinalWin lets the animate component move and scale
// miveAsli, so its place and size are put back from the stored fields and the component is
// switched off.
void thirdGameController::restGame() {
  tagtarget1.clear();
  tagtarget2.clear();
  if (GameObject* r = rangAsli.get()) {
    r->setActive(true);
    setSpriteAlpha(r, 1);
  }
  if (GameObject* b = mainsatl.get()) {
    setAnimFlag(b, "win", false);
    b->setPosition(PosSatl);
    b->setLocalScale(ScaleSatl);
  }
  if (GameObject* f = miveAsli.get()) {
    f->setPosition(posMive);
    f->setLocalScale(scaleMive);
  }
  enableAnimator(ghab.get(), false);
  enableAnimator(ghalam.get(), false);
  setActive(mainsatl.get(), false);
  setActive(trueColor.get(), false);
  setActive(ghab.get(), true);
  setActive(ghalam.get(), false);
  setActive(rangEzafe.get(), true);
  setAnimateOn(miveAsli.get(), false);
  enableAnimator(miveAsli.get(), false);
  setActive(winObject.get(), false);
}

Routine thirdGameController::MystartGame() {
  co_await WaitSeconds{static_cast<double>(waitStartTime)};
  showgame();
}

void thirdGameController::showgame() {
  enableAnimator(ghab.get(), true);
  startRoutine(showPicture());
}

// The alpha is set to 0 besides switching the object off, because hideobject switches rangAsli on
// again and it then comes back transparent.
Routine thirdGameController::showPicture() {
  setSpriteAlpha(rangAsli.get(), 0);
  setActive(rangAsli.get(), false);
  setActive(rangEzafe.get(), false);
  co_await WaitSeconds{1.5};
  setActive(mainsatl.get(), true);
  invokeRepeating("showsatl", 0.2, 0.5);
}

// Shows one pot per call: 0.2, 0.7 and 1.2 s after invokeRepeating. Later calls of the repeat
// change nothing, as scount stays at 3 until onEnable.
void thirdGameController::showsatl() {
  switch (scount) {
    case 0: setActive(falsecolor1.get(), true); break;
    case 1: setActive(falsecolor2.get(), true); break;
    case 2: setActive(falsecolor3.get(), true); break;
    default: return;
  }
  scount += 1;
}

// An empty tagtarget1 marks the first slot as free, so mytarget must not be empty. From counter 0,
// the first pour gives 1 and shows num1; the second gives 2, swaps num1 for num2 and lets update
// judge.
void thirdGameController::setTag(std::string mytarget) {
  if (tagtarget1.empty()) {
    tagtarget1 = std::move(mytarget);
  } else {
    tagtarget2 = std::move(mytarget);
  }
  if (counter == 2) {
    counter = 0;
    return;
  }
  counter += 1;
  if (counter == 1) {
    setActive(num1.get(), true);
  } else {
    setActive(num1.get(), false);
    setActive(num2.get(), true);
  }
}

// The order of pouring does not matter: with tag1 A and tag2 B, pouring B then A fails the first
// comparison and passes the second. Matching is exact, so both tags must be spelled like the words
// in kColourWords.
bool thirdGameController::rightPair() const {
  return (tag1 == tagtarget1 && tag2 == tagtarget2) || (tag2 == tagtarget1 && tag1 == tagtarget2);
}

// Counter stays at 2 for many frames while the verdict's delay runs, so win and wrong act as
// latches that keep it from being scheduled again.
void thirdGameController::update() {
  if (counter != 2) return;
  if (rightPair() && win) {
    win = false;
    logLine("you win");
    invoke("showtruecolor", 1);
    // Without this, the next frame would find win false, fall into the other branch and schedule
    // showfalse for a right pair.
    wrong = false;
  } else if (wrong) {
    wrong = false;
    logLine("you lose");
    invoke("showfalse", 2);
  }
}

// Timeline from here: sound 0 and trueColor at once, the paint layers gone after 1 s, the pen in
// place of the pots after 3 s, sound 1 after 4.1 s.
void thirdGameController::showtruecolor() {
  startRoutine(MytrueNarition());
  setActive(trueColor.get(), true);
  invoke("hideobject", 3);
  invoke("hideinnercoler", 1);
  setActive(num1.get(), false);
  setActive(num2.get(), false);
}

Routine thirdGameController::MytrueNarition() {
  lesson::play(trueSound, 0);
  if (AudioSource* s = at(trueSound, 2)) s->stop();
  co_await WaitSeconds{4.1};
  lesson::play(trueSound, 1);
}

void thirdGameController::hideinnercoler() { lesson::setActiveAll(innerColler, false); }

void thirdGameController::hideobject() {
  if (GameObject* b = mainsatl.get()) {
    setAnimFlag(b, "win", true);
    if (auto* s = b->getComponent<SpriteRenderer>()) s->sortingOrder = 1;
  }
  showPots(false);
  setActive(ghalam.get(), true);
  enableAnimator(ghalam.get(), true);
  invoke("ghalamm", 2.4);
  setActive(rangAsli.get(), true);
}

// Ends the pen's entry animation 2.4 s after hideobject began it; the pen itself stays active for
// dragging.
void thirdGameController::ghalamm() { enableAnimator(ghalam.get(), false); }

// Opens the next try: counter 0 stops the judging, empty tags send the next pour to the first
// slot, and wrong is armed again. win needs no reset, since a wrong pair leaves it true.
void thirdGameController::showfalse() {
  lesson::play(falseSound, random().range(0, 3));
  wrong = true;
  counter = 0;
  tagtarget1.clear();
  tagtarget2.clear();
  if (GameObject* b = mainsatl.get())
    if (auto* s = b->getComponent<AudioSource>()) s->play();
  startRoutine(shake());
}

// The layers stay visible during the 1.3 s shake. With showfalse's own delay, the bucket is
// emptied about 3.3 s after the second pour.
Routine thirdGameController::shake() {
  setAnimFlag(mainsatl.get(), "anim", true);
  co_await WaitSeconds{1.3};
  setAnimFlag(mainsatl.get(), "anim", false);
  for (auto& layer : innerColler) {
    setAnimFlag(layer.get(), "full", false);
    setAnimFlag(layer.get(), "half", false);
    setActive(layer.get(), false);
  }
  setActive(num1.get(), false);
  setActive(num2.get(), false);
}

// Called by the pen's afterwin. winObject shows for 2 s, and the next level follows 3 s after it
// has gone.
void thirdGameController::FinalWin() {
  awardCoins(*this, kMixCoins);
  setActive(mainsatl.get(), false);
  setActive(ghab.get(), false);
  setActive(ghalam.get(), false);
  setActive(rangEzafe.get(), true);
  setAnimateOn(miveAsli.get(), true);
  enableAnimator(miveAsli.get(), true);
  setActive(winObject.get(), true);
  invoke("winoff", 2);
  invoke("nextLevel", 5);
}

void thirdGameController::winoff() { setActive(winObject.get(), false); }

// home can close the level during the 5 s wait; iscancel then keeps this delayed call from opening
// the next one.
void thirdGameController::nextLevel() {
  if (iscancel) return;
  setActive(m_nextLevel.get(), true);
  setActive(pereviosLevel.get(), false);
}

void thirdGameController::cancel() { iscancel = true; }

void thirdGameController::showPots(bool on) {
  setActive(falsecolor1.get(), on);
  setActive(falsecolor2.get(), on);
  setActive(falsecolor3.get(), on);
}

// ------------------------------------------------------------------------------------ bucket

MV_REGISTER(TargetInstructure, c) {
  c.field("innerColor", &TargetInstructure::innerColor)
      .field("count", &TargetInstructure::count)
      .field("m_color", &TargetInstructure::m_color)
      .field("mytag", &TargetInstructure::mytag)
      .field("mypos", &TargetInstructure::mypos)
      .field("gamecontroller", &TargetInstructure::gamecontroller)
      .op("goidle", &TargetInstructure::goidle);
}

void TargetInstructure::start() { count = 0; }

// Each accepted contact counts as one pour, although a stay contact can be reported repeatedly
// while colliders overlap; this relies on the pot switching both colliders off. count runs 0, 1,
// 0, so a first pour half fills and a second fills up. It is separate from the controller's
// counter, which is not reset here.
void TargetInstructure::onTriggerStay(Collider2D& other) {
  logLine("col");
  const std::string& name = other.gameObject().name();
  const int i = games::colourIndexOf(name);
  if (i < 0) return;
  // The controller gets the table's word, not the object's name, so that it can be compared with
  // tag1 and tag2.
  if (thirdGameController* g = gamecontroller.get()) g->setTag(std::string(games::kColourWords[static_cast<size_t>(i)]));
  GameObject* layer = at(innerColor, i);
  setActive(layer, true);
  if (count == 0) {
    setAnimFlag(layer, "half", true);
    invoke("goidle", 2);
    count = 1;
    return;
  }
  // A second pour of another paint than the layer's own is laid over the first, see-through.
  const bool plain = static_cast<size_t>(i) < mytag.size() && name == mytag[static_cast<size_t>(i)];
  setAnimFlag(layer, "full", true);
  // If mytag has no entry for this index, plain is false and the layer is treated as an overlay.
  if (!plain && layer) {
    mypos = layer->position();
    mypos.z = -1;
    layer->setPosition(mypos);
    setSpriteAlpha(layer, 0.4f);
  }
  count = 0;
  invoke("goidle", 2);
}

// Clears every colour's layer, so the delayed call need not know which pour scheduled it.
void TargetInstructure::goidle() {
  for (int i = 0; i < kColours; ++i) {
    setAnimFlag(at(innerColor, i), "full", false);
    setAnimFlag(at(innerColor, i), "half", false);
  }
}

// -------------------------------------------------------------------------------------- pots

MV_REGISTER(dragTarkib, c) {
  c.field("issetidle", &dragTarkib::issetidle)
      .field("targetPos", &dragTarkib::targetPos)
      .field("offsett", &dragTarkib::offsett)
      .field("target", &dragTarkib::target)
      .field("snd", &dragTarkib::snd)
      .field("isrightplace", &dragTarkib::isrightplace)
      .field("toutorial", &dragTarkib::toutorial)
      .field("screenPoint", &dragTarkib::screenPoint)
      .field("offset", &dragTarkib::offset)
      .field("witchColorPeak", &dragTarkib::witchColorPeak)
      .field("coll", &dragTarkib::coll)
      .field("kamrang", &dragTarkib::kamrang)
      .op("gonomal", &dragTarkib::gonomal)
      .op("next", &dragTarkib::next);
}

// The preference is read once, so a pot that started before the first press stays silent when
// pressed, until its next start.
void dragTarkib::start() {
  issetidle = true;
  toutorial = prefs().getInt("tot3drag");
}

void dragTarkib::update() { lesson::keepInView(gameObject(), mainCamera()); }

// Arms one pour per press: onTriggerStay clears isrightplace, and the pot has to be pressed again
// before it can pour again.
void dragTarkib::onPointerDown() {
  isrightplace = true;
  if (toutorial == 1) {
    if (auto* own = getComponent<AudioSource>()) own->play();
  } else {
    prefs().setInt("tot3drag", 1);
  }
}

// issetidle is false from the pour until gonomal, so the pot ignores the finger while it pours.
void dragTarkib::onPointerDrag() {
  if (issetidle) lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

void dragTarkib::onTriggerStay(Collider2D& other) {
  logLine("col");
  if (other.gameObject().name().find("satl asli") == std::string::npos || !isrightplace) return;
  // Both colliders go off as the pot pours, so that the bucket hears this pour once.
  issetidle = false;
  setBoxCollider(target.get(), false);
  setAnimFlag(&gameObject(), "anim", true);
  setBoxCollider(&gameObject(), false);
  invoke("gonomal", 2);
  isrightplace = false;
  if (snd) snd->play();
}

// The pot goes to targetPos before the bucket's collider comes back; provided that spot is clear
// of the bucket, its return is not heard as another pour.
void dragTarkib::gonomal() {
  setBoxCollider(&gameObject(), true);
  gameObject().setPosition(targetPos);
  setBoxCollider(target.get(), true);
  setAnimFlag(&gameObject(), "anim", false);
  issetidle = true;
}

void dragTarkib::next() {}

// --------------------------------------------------------------------------------------- pen

MV_REGISTER(dragGhalam, c) {
  c.field("sprite", &dragGhalam::sprite)
      .field("hide", &dragGhalam::hide)
      .field("alphaSpeed", &dragGhalam::alphaSpeed)
      .field("_alpha", &dragGhalam::_alpha)
      .field("isRightPlace", &dragGhalam::isRightPlace)
      .field("win", &dragGhalam::win)
      .field("pickedcolor", &dragGhalam::pickedcolor)
      .field("gameController", &dragGhalam::gameController)
      .field("mycolor", &dragGhalam::mycolor)
      .op("afterwin", &dragGhalam::afterwin);
}

void dragGhalam::onEnable() {
  _alpha = 0;
  win = true;
  pickedcolor = false;
}

void dragGhalam::onPointerDrag() { lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition()); }

// isRightPlace is rewritten by each contact and keeps the last answer in between. pickedcolor
// stays set, so one dip lasts for the whole painting.
void dragGhalam::onTriggerStay(Collider2D& other) {
  const std::string& name = other.gameObject().name();
  isRightPlace = name.find("rang ro") != std::string::npos;
  if (isRightPlace) logLine("col");
  if (name.find("satl asli") != std::string::npos) {
    logLine("pick color");
    setActive(mycolor.get(), true);
    pickedcolor = true;
  }
}

// The min and max stop exactly at the goal, which update's test against 1 needs. With alphaSpeed 1
// and a 0.02 s frame, 0.99 becomes 1, not 1.01, and a full fade takes about 1 s.
void dragGhalam::moveAlphaToward(float goal) {
  const float step = deltaTime() * alphaSpeed;
  _alpha = _alpha < goal ? std::min(goal, _alpha + step) : std::max(goal, _alpha - step);
  if (SpriteRenderer* s = sprite.get()) s->setAlpha(_alpha);
}

// Painting needs a dipped pen on the picture; _alpha keeps the progress while either is missing.
// With hide set the sprite fades out instead and the win branch is not reached.
void dragGhalam::update() {
  lesson::keepInView(gameObject(), mainCamera());
  if (!isRightPlace || !pickedcolor) return;
  if (hide) {
    if (_alpha > 0) moveAlphaToward(0);
  } else if (_alpha < 1) {
    logLine("painting");
    moveAlphaToward(1);
  } else if (win) {
    logLine("you are winner");
    setActive(mycolor.get(), false);
    // Keeps the following frames, with _alpha still at 1, from scheduling afterwin again.
    win = false;
    invoke("afterwin", 1);
  }
}

// The picture stays painted: _alpha is the stored progress, and this class writes the renderer in
// moveAlphaToward alone.
void dragGhalam::afterwin() {
  _alpha = 0;
  if (thirdGameController* g = gameController.get()) g->FinalWin();
}

// -------------------------------------------------------------------------------------- home

MV_REGISTER(thirdUiManager, c) {
  c.field("games", &thirdUiManager::games).field("gamesManager", &thirdUiManager::gamesManager).op("home", &thirdUiManager::home);
}

// The two lists run in parallel: entry k of gamesManager holds the controller for entry k of
// games. cancel is called besides switching the level off, so that a pending nextLevel does
// nothing.
void thirdUiManager::home() {
  for (size_t k = 0; k < games.size(); ++k) {
    setActive(games[k].get(), false);
    GameObject* holder = at(gamesManager, static_cast<int>(k));
    auto* level = holder ? holder->getComponent<thirdGameController>() : nullptr;
    if (level) {
      level->cancel();
    } else {
      logLine("thirdUiManager: no level controller for game " + std::to_string(k));
    }
  }
}

}  // namespace mv
