/*
 * Plays a memory round: some objects are shown alone, the screen goes dark, and new ones join them
 * to be picked out. The controller shuffles its list and then treats positions in it as roles, so
 * everything after the shuffle depends on that order staying fixed. A touched piece reports its
 * istrue mark to the controller, which counts right touches towards the win or, on a wrong one,
 * marks the answers and reloads the scene.
 */
#include "games/newobjects/newobjects.h"

#include <algorithm>

#include "lessons/arithmetic.h"  // lesson::claimInstance
#include "lessons/coins.h"
#include "lessons/lesson_base.h"
#include "lessons/lesson_core.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

namespace {

constexpr int32_t kWinCoins = 7;
constexpr double kMemorise = 11;   // the first objects alone
constexpr double kDark = 1;        // the dark screen before the new objects join
constexpr double kDarkAfter = 3;   // the dark screen fades over the objects of the second phase
constexpr double kBoxAfter = 1.5;  // from the winning touch to the closing box
constexpr double kReplayAfter = 5;

void setAlpha(GameObject* o, float a) {
  if (auto* s = o ? o->getComponent<SpriteRenderer>() : nullptr) s->setAlpha(a);
}

touchGame33* piece(GameObject* o) { return o ? o->getComponent<touchGame33>() : nullptr; }

}  // namespace

MV_REGISTER(minigamecontroller33, c) {
  c.field("randomFirst", &minigamecontroller33::randomFirst)
      .field("m_objects", &minigamecontroller33::m_objects)
      .field("blackScene", &minigamecontroller33::blackScene)
      .field("randomShow", &minigamecontroller33::randomShow)
      .field("howMuch", &minigamecontroller33::howMuch)
      .field("counterGame", &minigamecontroller33::counterGame)
      .field("audioSource", &minigamecontroller33::audioSource)
      .field("sounds", &minigamecontroller33::sounds)
      .field("finalBox", &minigamecontroller33::finalBox)
      .field("homeBtn", &minigamecontroller33::homeBtn)
      .field("menuName", &minigamecontroller33::menuName)
      .field("witchLevel", &minigamecontroller33::witchLevel)
      .field("howMuchs", &minigamecontroller33::howMuchs)
      .field("shuffleItem", &minigamecontroller33::shuffleItem)
      .op("startGame", &minigamecontroller33::startGame)
      .op("makeGame", &minigamecontroller33::makeGame)
      .op("detectGame", &minigamecontroller33::detectGame)
      .op("winGame", &minigamecontroller33::winGame)
      .op("Shuffle", &minigamecontroller33::Shuffle)
      .op("replay", &minigamecontroller33::replay)
      .op("gotoHome", &minigamecontroller33::gotoHome);
}

void minigamecontroller33::awake() { lesson::claimInstance(*this); }

void minigamecontroller33::onEnable() {
  audioSource = Ref<AudioSource>(getComponent<AudioSource>());
  counterGame = 0;
  for (auto& o : m_objects) {
    lesson::setBoxCollider(o.get(), false);
    lesson::setActive(o.get(), false);
  }
  Shuffle();
  const int32_t n = static_cast<int32_t>(m_objects.size());
  // The draw needs randomFirst + 5 objects; with fewer, the second phase is cut to the objects
  // there are, so that every new object counted can be shown.
  randomShow = random().range(randomFirst + 3, n - 1);
  if (n < randomFirst + 5) {
    logLine("minigamecontroller33: " + std::to_string(n) + " objects, fewer than randomFirst + 5");
    randomShow = std::min(randomShow, n);
  }
  // howMuch is one more than the number of new objects, as makeGame skips the position randomFirst
  // itself. With randomFirst 3 and randomShow 6, howMuch is 3 and the new ones are at 4 and 5.
  howMuch = randomShow - randomFirst;
  logLine("randomFirst : " + std::to_string(randomFirst));
  logLine("randomShow : " + std::to_string(randomShow));
  logLine("howMuch : " + std::to_string(howMuch));
  makeGame(false);
  co = startRoutine(startGame());
}

void minigamecontroller33::start() {
  lesson::firstPlayMark(*this, witchLevel, howMuchs);
  playSound(1);
}

// Swaps each place with a random one, so every handle stays in the list exactly once. The upper
// bound of range is exclusive, which keeps j a valid index; an empty list draws nothing.
void minigamecontroller33::Shuffle() {
  const int32_t n = static_cast<int32_t>(m_objects.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = random().range(0, n);
    shuffleItem = m_objects[static_cast<size_t>(i)];
    m_objects[static_cast<size_t>(i)] = m_objects[static_cast<size_t>(j)];
    m_objects[static_cast<size_t>(j)] = shuffleItem;
  }
}

// Before the start the first randomFirst objects are shown with colliders off, so they can be
// looked at but not touched. Afterwards colliders go on and istrue is set before an object is
// shown: false for the old ones, true for the new.
void minigamecontroller33::makeGame(bool started) {
  for (size_t k = 0; k < m_objects.size(); ++k) {
    GameObject* o = m_objects[k].get();
    if (!o) continue;
    const int32_t i = static_cast<int32_t>(k);
    if (!started) {
      lesson::setActive(o, i < randomFirst);
      if (i < randomFirst) lesson::setBoxCollider(o, false);
      continue;
    }
    lesson::setBoxCollider(o, true);
    const bool old = i < randomFirst;
    const bool isNew = i > randomFirst && i < randomShow;
    if (touchGame33* p = piece(o); p && (old || isNew)) p->istrue = isNew;
    lesson::setActive(o, old || isNew);
  }
}

// The level can be switched off while startGame waits, so each step after a wait asks this first.
bool minigamecontroller33::stillHere() const { return gameObject().activeInHierarchy(); }

// Measured from the start, the dark screen comes at 11 s, the new objects at 12 s, and the dark
// screen is switched off at 15 s.
Routine minigamecontroller33::startGame() {
  co_await WaitSeconds{kMemorise};
  if (stillHere()) {
    if (Animator* dark = blackScene.get()) {
      dark->gameObject().setActive(true);
      dark->play("black");
    }
  }
  co_await WaitSeconds{kDark};
  if (stillHere()) makeGame(true);
  co_await WaitSeconds{kDarkAfter};
  if (stillHere())
    if (Animator* dark = blackScene.get()) dark->gameObject().setActive(false);
}

// Wins on touch number howMuch - 1, which is the number of new objects. With howMuch 3, the first
// right touch raises counterGame to 1 and the second finds 1 < 1 false and wins. A change to the
// range in makeGame has to be matched here.
void minigamecontroller33::detectGame(bool istrue) {
  if (!istrue) {
    startRoutine(loseSequence());
    return;
  }
  if (counterGame < howMuch - 2) {
    ++counterGame;
  } else {
    logLine("winned");
    winGame();
  }
  logLine(std::to_string(counterGame));
}

// Colliders go off first so that no touch counts during the 5 s in which the dimmed new objects
// show the answer.
Routine minigamecontroller33::loseSequence() {
  playSound(3);
  for (auto& o : m_objects) {
    lesson::setBoxCollider(o.get(), false);
    if (touchGame33* p = piece(o.get()); p && p->istrue) setAlpha(o.get(), 0.5f);
  }
  co_await WaitSeconds{kReplayAfter};
  replay();
}

void minigamecontroller33::winGame() { startRoutine(winSequence()); }

Routine minigamecontroller33::winSequence() {
  playSound(2);
  awardCoins(*this, kWinCoins);
  co_await WaitSeconds{kBoxAfter};
  lesson::setActive(finalBox.get(), true);
  lesson::setActive(homeBtn.get(), false);
}

// A missing source or a list too short for the index leaves the game silent but running.
void minigamecontroller33::playSound(size_t i) {
  AudioSource* a = audioSource.get();
  if (!a || i >= sounds.size()) return;
  a->clip = sounds[i];
  a->play();
}

// Loading the active scene again gives a new shuffle and a new draw through onEnable.
void minigamecontroller33::replay() { world().scenes().loadScene(world().scenes().activeSceneName()); }

void minigamecontroller33::gotoHome() { world().scenes().loadScene(menuName); }

MV_REGISTER(touchGame33, c) { c.field("istrue", &touchGame33::istrue); }

// Dimmed by a touch or by the lost play's marking; shown again it is whole.
void touchGame33::onEnable() { setAlpha(&gameObject(), 1); }

// detectGame just counts calls and does not know which object was touched, so the collider goes
// off here to keep one object from counting twice.
void touchGame33::onPointerDown() {
  lesson::setBoxCollider(&gameObject(), false);
  setAlpha(&gameObject(), 0.5f);
  if (GameObject* select = world().find("select"))
    if (auto* a = select->getComponent<AudioSource>()) a->play();
  if (minigamecontroller33* game = minigamecontroller33::instance(world())) game->detectGame(istrue);
}

}  // namespace mv
