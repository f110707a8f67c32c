/*
 * Runs three lessons, each by a controller that moves from stage to stage through delayed calls by
 * name and, in the first two, through counts that update checks. Small components on the objects
 * take touches, drags and overlaps and report them to their controller through gm. After the
 * intro, kickOff starts a repeating appearObject that brings the objects in one by one and does
 * nothing once they are out. Each lesson ends by invoking laodMain a few seconds after its last
 * clip starts. Apart from laodMain, the strings given to invoke match op names registered here, so
 * a rename must change both.
 */
#include "lessons/lessons_1_3.h"

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

// =============================================================================== lesson 1

MV_REGISTER(gamecontroller1, c) {
  c.field("charrecter", &gamecontroller1::charrecter)
      .field("charrecter_level2", &gamecontroller1::charrecter_level2)
      .field("light", &gamecontroller1::light)
      .field("back_l2", &gamecontroller1::back_l2)
      .field("ghab", &gamecontroller1::ghab)
      .field("scount", &gamecontroller1::scount)
      .field("scount2", &gamecontroller1::scount2)
      .field("introdu", &gamecontroller1::introdu)
      .field("L2", &gamecontroller1::L2)
      .field("witchCH", &gamecontroller1::witchCH)
      .field("doing", &gamecontroller1::doing)
      .field("win", &gamecontroller1::win)
      .op("appearObject", &gamecontroller1::appearObject)
      .op("intrudioce", &gamecontroller1::intrudioce)
      .op("nextgame", &gamecontroller1::nextgame)
      .op("startLevel2", &gamecontroller1::startLevel2)
      .op("doLevel2", &gamecontroller1::doLevel2)
      .op("winL2", &gamecontroller1::winL2);
}

gamecontroller1::gamecontroller1() {
  intro = {.first = 2, .every = 2};
  introStep = &scount2;
  spoken.range(dialog, 0, 6);
}

void gamecontroller1::start() {
  // True means the ending is still to come; update clears it when it schedules winL2.
  win = true;
  startIntro();
  markFirstPlay();
}

void gamecontroller1::kickOff() { invokeRepeating("appearObject", 4, 1); }

// Ticks come 4, 5, 6 and 7 s after the kick-off and show characters 0 to 3; intrudioce follows at
// 11 s. With scount at 4 neither branch matches, so later ticks cannot schedule it again.
void gamecontroller1::appearObject() {
  if (scount >= 0 && scount <= 2) {
    lesson::setActive(at(charrecter, scount), true);
    scount += 1;
  } else if (scount == 3) {
    lesson::setActive(at(charrecter, 3), true);
    invoke("intrudioce", 4);
    scount = 4;
  }
}

// Presents the character at index introdu. It runs first from the delayed call in appearObject,
// then from takeTouch, which sets introdu beforehand.
void gamecontroller1::intrudioce() {
  int k = introdu;
  lesson::play(dialog, k + 1);
  lesson::setActive(at(light, k), true);
  lesson::targetOnlyColliders(charrecter, k);
}

void gamecontroller1::takeTouch() {
  // Touching character k lights the next one, k + 1; touching the fourth closes the stage.
  // Any other number leaves the touch pending.
  const int k = witchCH;
  if (k < 1 || k > 4) return;
  // witchCH counts from 1, the lights from 0. For witchCH 2, light 1 goes off and introdu becomes
  // 2, so intrudioce plays dialog [3] and turns light 2 on.
  lesson::setActive(at(light, k - 1), false);
  if (k < 4) {
    introdu = k;
    intrudioce();
  } else {
    invoke("nextgame", 2);
  }
  // Marks the touch as handled; while doing stays true, update calls takeTouch again on every
  // frame.
  doing = false;
}

void gamecontroller1::update() {
  if (doing) takeTouch();
  syncLips();
  // Four placed pieces end the lesson. L2 is still 4 on the following frames, so win is cleared
  // here to schedule winL2 only once.
  if (L2 == 4 && win) {
    win = false;
    invoke("winL2", 1.5);
  }
}

// Swaps the scenery first; the second set of characters and its clip wait another 1.5 s, which
// makes 3.5 s after the fourth touch.
void gamecontroller1::nextgame() {
  lesson::setActiveAll(charrecter, false);
  lesson::setActive(back_l2.get(), true);
  lesson::setActive(ghab.get(), true);
  invoke("startLevel2", 1.5);
}

void gamecontroller1::startLevel2() {
  lesson::play(dialog, 5);
  lesson::setActiveAll(charrecter_level2, true);
}

// Called by drag_game1 when a piece is placed; update watches the total.
void gamecontroller1::doLevel2() { L2 += 1; }

void gamecontroller1::winL2() {
  lesson::play(dialog, 6);
  invoke("laodMain", 4);
}

MV_REGISTER(touch_game1, c) { c.field("gm", &touch_game1::gm).field("witch", &touch_game1::witch); }

// The character starts untouchable, and intrudioce sorts out the colliders when the turns begin.
void touch_game1::start() { lesson::setBoxCollider(&gameObject(), false); }

void touch_game1::onPointerDown() {
  if (gamecontroller1* g = gm.get()) {
    // The touch is left in two fields for the controller's update to pick up, not handled here. A
    // second touch before that update would replace the first.
    g->witchCH = witch;
    g->doing = true;
  }
  lesson::enableAnimator(&gameObject(), true);
}

// isRightPlace reads the other way round from its name: true means the piece may still be placed,
// and placing it sets it to false.
MV_REGISTER(drag_game1, c) {
  c.field("TargeName", &drag_game1::TargeName)
      .field("targetPos", &drag_game1::targetPos)
      .field("pos", &drag_game1::pos)
      .field("isdrag", &drag_game1::isdrag)
      .field("isRightPlace", &drag_game1::isRightPlace)
      .field("dist", &drag_game1::dist)
      .field("startPos", &drag_game1::startPos)
      .field("posX", &drag_game1::posX)
      .field("posZ", &drag_game1::posZ)
      .field("posY", &drag_game1::posY)
      .field("gm", &drag_game1::gm);
}

void drag_game1::start() {
  isdrag = true;
  // Kept because onTriggerStay later sends the target object to this spot, so that piece and
  // target trade places.
  pos = gameObject().position();
}

void drag_game1::update() { lesson::keepInView(gameObject(), mainCamera()); }

void drag_game1::onPointerDown() {
  Camera* cam = mainCamera();
  if (!cam) return;
  startPos = gameObject().position();
  dist = cam->worldToScreen(startPos);
  // The pointer is a screen point at depth 0.
  Vec2 p = input().pointerPosition();
  // The offset between pointer and object is kept so that the piece does not jump to the finger.
  // With the pointer at (110, 60) and the object at screen (100, 50, 8), posX and posY are 10 and
  // posZ is -8.
  posX = p.x - dist.x;
  posY = p.y - dist.y;
  posZ = 0 - dist.z;
}

void drag_game1::onPointerDrag() {
  if (!isdrag) return;
  Camera* cam = mainCamera();
  if (!cam) return;
  Vec2 p = input().pointerPosition();
  // Takes the offset off again, and 0 - posZ gives back the object's own depth. Continuing that
  // example, a pointer at (150, 80) becomes screen point (140, 70, 8).
  Vec3 w = cam->screenToWorld({p.x - posX, p.y - posY, 0 - posZ});
  // Height stays as it was at the press; only x and z follow the finger.
  gameObject().setPosition({w.x, startPos.y, w.z});
}

void drag_game1::onTriggerStay(Collider2D& other) {
  GameObject& target = other.gameObject();
  if (target.name() != TargeName || !isRightPlace) return;
  lesson::setBoxCollider(&gameObject(), false);
  // The place is read before the target is moved below. If targetPos is the target itself, the
  // other order would put the piece back at its start.
  if (GameObject* t = targetPos.get()) gameObject().setPosition(t->position());
  isdrag = false;
  target.setPosition(pos);
  if (gamecontroller1* g = gm.get()) g->doLevel2();
  // The overlap can be reported again while it lasts; this stops the piece from being counted
  // twice.
  isRightPlace = false;
}

// =============================================================================== lesson 2

MV_REGISTER(gamecontroller2, c) {
  c.field("freeGame", &gamecontroller2::freeGame)
      .field("hats", &gamecontroller2::hats)
      .field("hats2", &gamecontroller2::hats2)
      .field("backL2", &gamecontroller2::backL2)
      .field("target2", &gamecontroller2::target2)
      .field("drag", &gamecontroller2::drag)
      .field("charrecter", &gamecontroller2::charrecter)
      .field("scount", &gamecontroller2::scount)
      .field("scount2", &gamecontroller2::scount2)
      .field("mycount", &gamecontroller2::mycount)
      .field("mycountL2", &gamecontroller2::mycountL2)
      .field("counter", &gamecontroller2::counter)
      .field("win", &gamecontroller2::win)
      .field("winL2", &gamecontroller2::winL2)
      .op("appearObject", &gamecontroller2::appearObject)
      .op("count", &gamecontroller2::count)
      .op("countL2", &gamecontroller2::countL2)
      .op("nextgame", &gamecontroller2::nextgame)
      .op("startLevel2", &gamecontroller2::startLevel2)
      .op("showLevel2", &gamecontroller2::showLevel2)
      .op("finalWin", &gamecontroller2::finalWin);
}

gamecontroller2::gamecontroller2() {
  intro = {.first = 1, .every = 1, .speaker = lesson::kSpeakerHats};
  introStep = &scount2;
  // Both ends of the range count, so this covers 0 to 5, then 7 and 8; index 6 is left out.
  spoken.range(dialog, 0, 5).items(dialog, {7, 8});
}

void gamecontroller2::start() {
  markFirstPlay();
  win = false;
  winL2 = false;
  startIntro();
  // The hats begin in the counting stage, where a touch counts; update later switches them to
  // dragging.
  for (int i = 0; i < 4; ++i)
    if (dragGame_2* d = at(drag, i)) d->allowtouch = true;
  counter = 0;
}

void gamecontroller2::kickOff() { invokeRepeating("appearObject", 4, 0.7); }

// Shows hats 0 to 3, each touchable as soon as it appears. At scount 4 the repeating call has no
// further effect.
void gamecontroller2::appearObject() {
  if (scount >= 0 && scount <= 3) {
    GameObject* hat = at(hats, scount);
    lesson::setActive(hat, true);
    lesson::setBoxCollider(hat, true);
    scount += 1;
  }
}

// counter picks the clip, so the first touch plays dialog [1] and the fourth dialog [4]. It is
// separate from mycount because a level 2 piece sets it back to 0 as it starts, while mycount runs
// on.
void gamecontroller2::count() {
  lesson::play(dialog, counter + 1);
  counter += 1;
  mycount += 1;
}

void gamecontroller2::countL2() { mycountL2 += 1; }

void gamecontroller2::update() {
  syncLips();
  // A counted hat switches its own collider off, so four counts mean four different hats. win
  // keeps this from running again while mycount stays at 4.
  if (mycount == 4 && !win) {
    invoke("nextgame", 2);
    win = true;
    for (auto& r : drag)
      if (dragGame_2* d = r.get()) {
        d->allowtouch = false;
        // Dragging is allowed at once, but the hats' colliders stay off until nextgame switches
        // them on 2 s later.
        d->allowDrag = true;
      }
  }
  // Two placed level 2 pieces end the lesson; the coins come 3 s later, in finalWin.
  if (mycountL2 == 2 && !winL2) {
    winL2 = true;
    lesson::play(dialog, 8);
    invoke("finalWin", 3);
  }
}

void gamecontroller2::nextgame() {
  logLine("nextgame");
  lesson::play(dialog, 5);
  for (auto& r : hats)
    if (GameObject* h = r.get()) {
      // Undoes what counting did to each hat: the 1.2 scale and the disabled collider.
      h->setLocalScale({1, 1, 1});
      lesson::setBoxCollider(h, true);
    }
}

// Reached when a first-level hat lands on a target. target2 appears right away, while the change
// of hats waits 3 s.
void gamecontroller2::startLevel2() {
  invoke("showLevel2", 3);
  lesson::setActive(target2.get(), true);
}

void gamecontroller2::showLevel2() {
  lesson::play(dialog, 7);
  lesson::setActive(backL2.get(), true);
  lesson::setActiveAll(hats, false);
  lesson::setActiveAll(hats2, true);
  lesson::setActive(at(charrecter, 0), true);
  lesson::setActive(at(charrecter, 1), true);
}

void gamecontroller2::finalWin() {
  awardCoins(*this, 5);
  prefs().setInt("played", 1);
  // Set before laodMain runs 2 s later.
  if (freeGame) sceneIndex = "menu";
  invoke("laodMain", 2);
}

MV_REGISTER(dragGame_2, c) {
  c.field("isLevel2", &dragGame_2::isLevel2)
      .field("isdrag", &dragGame_2::isdrag)
      .field("isRightPlace", &dragGame_2::isRightPlace)
      .field("targetPos", &dragGame_2::targetPos)
      .field("targetPos2", &dragGame_2::targetPos2)
      .field("gm", &dragGame_2::gm)
      .field("bamaze", &dragGame_2::bamaze)
      .field("allowtouch", &dragGame_2::allowtouch)
      .field("allowDrag", &dragGame_2::allowDrag);
}

void dragGame_2::start() {
  isdrag = true;
  if (isLevel2) {
    // Level 2 pieces can be dragged from the start, since the controller's switch from touching to
    // dragging covers only the pieces listed in drag.
    allowDrag = true;
    isdrag = true;
    if (gamecontroller2* g = gm.get()) g->counter = 0;
  }
}

void dragGame_2::update() { lesson::keepInView(gameObject(), mainCamera()); }

void dragGame_2::onPointerDown() {
  if (!allowtouch) return;
  if (gamecontroller2* g = gm.get()) g->count();
  gameObject().setLocalScale({1.2f, 1.2f, 1});
  lesson::setBoxCollider(&gameObject(), false);
}

void dragGame_2::onPointerDrag() {
  // Both flags are needed: allowDrag opens the dragging stage, isdrag ends it for this piece once
  // it is placed.
  if (isdrag && allowDrag) lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

// With no place given, the piece stays where it is but is still locked. Clearing isRightPlace
// makes onTriggerStay ignore later overlaps.
void dragGame_2::lockAt(GameObject* place) {
  gameObject().setLocalScale({1.5f, 1.5f, 1});
  if (place) gameObject().setPosition(place->position());
  isdrag = false;
  isRightPlace = false;
}

void dragGame_2::onTriggerStay(Collider2D& other) {
  if (!isRightPlace) return;
  GameObject& o = other.gameObject();
  const std::string& name = o.name();
  if (name != "target" && name != "target2") return;
  // "target" leads to targetPos and "target2" to targetPos2. In the first level either one opens
  // level 2, but only "target" plays bamaze.
  bool first = name == "target";
  lockAt(first ? targetPos.get() : targetPos2.get());
  gamecontroller2* g = gm.get();
  if (!isLevel2) {
    if (g) g->startLevel2();
    if (first)
      if (AudioSource* s = bamaze.get()) s->play();
  } else {
    if (g) g->countL2();
    // A filled target is hidden so that the other piece cannot land on it as well.
    o.setActive(false);
  }
}

MV_REGISTER(touchgame_2, c) { c.field("gm", &touchgame_2::gm); }

// Counts through the same controller method as dragGame_2, without a permission flag; the disabled
// collider is what limits it to one touch.
void touchgame_2::onPointerDown() {
  if (gamecontroller2* g = gm.get()) g->count();
  gameObject().setLocalScale({1.2f, 1.2f, 1});
  lesson::setBoxCollider(&gameObject(), false);
  logLine("touch");
}

// =============================================================================== lesson 3

MV_REGISTER(gamecontroller3, c) {
  c.field("charrecter", &gamecontroller3::charrecter)
      .field("charrecterGroup", &gamecontroller3::charrecterGroup)
      .field("scount", &gamecontroller3::scount)
      .field("scount2", &gamecontroller3::scount2)
      .field("counter", &gamecontroller3::counter)
      .field("mycount", &gamecontroller3::mycount)
      .op("appearObject", &gamecontroller3::appearObject)
      .op("playanim", &gamecontroller3::playanim)
      .op("nextgame", &gamecontroller3::nextgame)
      .op("checkgame", &gamecontroller3::checkgame)
      .op("nextgame2", &gamecontroller3::nextgame2)
      .op("nextgame3", &gamecontroller3::nextgame3)
      .op("finalWin", &gamecontroller3::finalWin);
}

namespace {
// The three questions in the order they are asked: the character asked for (its `witch`), what a
// right touch starts, and the character then dimmed.
struct Question {
  int32_t answer;
  // Must set mycount to the answer of the next row, or the questions stop moving on.
  void (gamecontroller3::*then)();
  // An index from 0, hence one less than answer: character 6 is charrecter [5].
  int dim;
};
constexpr Question kQuestions[] = {
    {6, &gamecontroller3::nextgame2, 5},
    {3, &gamecontroller3::nextgame3, 2},
    {1, &gamecontroller3::finalWin, 0},
};
constexpr int kRightChime = 7;
constexpr int kWrongAnswer = 5;
}  // namespace

gamecontroller3::gamecontroller3() {
  introStep = &scount2;
  spoken.range(dialog, 0, 6);  // dialog [7] is the chime, not speech
}

void gamecontroller3::start() {
  markFirstPlay();
  startIntro();
  counter = 0;
  for (auto& r : charrecter) {
    // Colliders stay off while the characters appear and through the animation, so no touch is
    // judged before nextgame asks the first question.
    lesson::setBoxCollider(r.get(), false);
    lesson::setActive(r.get(), false);
  }
}

void gamecontroller3::kickOff() { invokeRepeating("appearObject", 4, 0.7); }

// Ticks 0.7 s apart show characters 0 to 5, the last one 7.5 s after the kick-off. playanim
// follows 2 s later and the first question 16 s after that.
void gamecontroller3::appearObject() {
  if (scount >= 0 && scount <= 4) {
    lesson::setActive(at(charrecter, scount), true);
    scount += 1;
  } else if (scount == 5) {
    lesson::setActive(at(charrecter, 5), true);
    invoke("playanim", 2);
    scount = 6;  // the sequence is over; later calls find nothing to do
  }
}

void gamecontroller3::playanim() {
  lesson::enableAnimator(charrecterGroup.get(), true);
  lesson::play(dialog, 1);
  invoke("nextgame", 16);
}

void gamecontroller3::nextgame() {
  lesson::play(dialog, 2);
  // mycount holds the number of the character now asked for, not a count; checkgame compares it
  // with the one touched.
  mycount = 6;
  lesson::setBoxColliders(charrecter, true);
}

void gamecontroller3::checkgame() {
  // A wrong touch leaves mycount alone, so the same question stays open for another try.
  if (counter != mycount) {
    lesson::play(dialog, kWrongAnswer);
    return;
  }
  // The return inside the loop matters because the handler changes mycount. After answer 6 it is
  // 3, which the next row would match, and the loop would run on to finalWin from a single touch.
  for (const Question& q : kQuestions)
    if (q.answer == mycount) {
      (this->*q.then)();
      lesson::dim(at(charrecter, q.dim));
      lesson::play(dialog, kRightChime);
      return;
    }
}

void gamecontroller3::nextgame2() {
  lesson::play(dialog, 3);
  mycount = 3;
}

void gamecontroller3::nextgame3() {
  lesson::play(dialog, 4);
  mycount = 1;
}

void gamecontroller3::finalWin() {
  awardCoins(*this, 7);
  logLine("you win");
  lesson::play(dialog, 6);
  // mycount is still 1 here, so another touch on character 1 would award the coins again if the
  // colliders stayed on.
  lesson::setBoxColliders(charrecter, false);
  invoke("laodMain", 4);
}

void gamecontroller3::update() { syncLips(); }

MV_REGISTER(touch_game3, c) {
  c.field("witch", &touch_game3::witch).field("gm", &touch_game3::gm).op("falseanim", &touch_game3::falseanim);
}

void touch_game3::onPointerDown() {
  if (gamecontroller3* g = gm.get()) {
    // counter carries the touched character's number and must be set before checkgame reads it.
    g->counter = witch;
    g->checkgame();
  }
  lesson::setAnimFlag(&gameObject(), "anim", true);
  // The flag goes up for right and wrong touches alike and comes down after 0.4 s, ready for the
  // next touch.
  invoke("falseanim", 0.4);
}

void touch_game3::falseanim() { lesson::setAnimFlag(&gameObject(), "anim", false); }

}  // namespace mv
