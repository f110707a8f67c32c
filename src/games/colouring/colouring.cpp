/*
 * Runs the colouring levels and the menu that opens them. Switching a level on resets its look and
 * starts a wait, after which showgame puts out the right pot and two drawn ones. Drag keeps the
 * colour of the pot the pen touched and, at the picture, compares it with the level's choosedSatl,
 * calling trueChoice or lose. A right colour leads through trueRoutine and playAnimal to
 * loadNextLevel, which switches on the next level object.
 */
#include "games/colouring/colouring.h"

#include "games/colour_words.h"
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

namespace {
constexpr int kColours = static_cast<int>(games::kColourWords.size());
constexpr int kColourCoins = 5;
constexpr const char* kPicture = "kam rang";
constexpr const char* kFrame = "ghab";

// Switches the drawing alone, so the object itself stays active. Null is accepted, which lets
// callers pass a name lookup's result directly.
void setSprite(GameObject* o, bool on) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->setEnabled(on);
}

void playOwn(GameObject* o) {
  if (!o) return;
  if (auto* a = o->getComponent<AudioSource>()) a->play();
}
}  // namespace

// ---------------------------------------------------------------------------- level controller

MV_REGISTER(firstGameController, c) {
  c.field("naritionFalse", &firstGameController::naritionFalse)
      .field("naritionTrue", &firstGameController::naritionTrue)
      .field("naritiontout", &firstGameController::naritiontout)
      .field("satl", &firstGameController::satl)
      .field("satl2", &firstGameController::satl2)
      .field("satl3", &firstGameController::satl3)
      .field("choosedSatl", &firstGameController::choosedSatl)
      .field("waitTime", &firstGameController::waitTime)
      .field("animalAnim", &firstGameController::animalAnim)
      .field("previousLevel", &firstGameController::previousLevel)
      .field("NextLevel", &firstGameController::NextLevel)
      .field("ghalam", &firstGameController::ghalam)
      .field("winAnim", &firstGameController::winAnim)
      .field("toutorial", &firstGameController::toutorial)
      .field("MyIndex1", &firstGameController::MyIndex1)
      .field("MyIndex2", &firstGameController::MyIndex2)
      .field("MyIndex3", &firstGameController::MyIndex3)
      .field("MyIndex4", &firstGameController::MyIndex4)
      .field("MyIndex5", &firstGameController::MyIndex5)
      .field("waitStartTime", &firstGameController::waitStartTime)
      .field("rangro", &firstGameController::rangro)
      .field("rangEzafe", &firstGameController::rangEzafe)
      .field("posSatlinner", &firstGameController::posSatlinner)
      .field("isWin", &firstGameController::isWin)
      .field("isCancel", &firstGameController::isCancel)
      .field("isnariotionFalsePlay", &firstGameController::isnariotionFalsePlay)
      .op("restGame", &firstGameController::restGame)
      .op("MystartGame", &firstGameController::MystartGame)
      .op("showgame", &firstGameController::showgame)
      .op("trueChoice", &firstGameController::trueChoice)
      .op("lose", &firstGameController::lose)
      .op("falseAnim", &firstGameController::falseAnim)
      .op("playAnimal", &firstGameController::playAnimal)
      .op("playbackAgain", &firstGameController::playbackAgain)
      .op("loadNextLevel", &firstGameController::loadNextLevel)
      .op("cancel", &firstGameController::cancel);
}

// Visits the pots of all three lists, 11 places in each, and passes over the empty ones.
template <class F>
void firstGameController::eachPot(F&& f) {
  for (auto* slot : {&satl, &satl2, &satl3})
    for (int i = 0; i < kColours; ++i)
      if (GameObject* pot = at(*slot, i)) f(*pot);
}

AudioSource* firstGameController::music() const {
  GameObject* m = world().findWithTag("music");
  return m ? m->getComponent<AudioSource>() : nullptr;
}

// The order matters: rangro and rangEzafe are taken from the picture before restGame switches
// their sprites, and waitStartTime is set before the routine that reads it starts.
void firstGameController::onEnable() {
  eachPot([](GameObject& pot) { pot.setActive(false); });
  isCancel = false;
  GameObject* picture = world().find(kPicture);
  if (!picture) logLine("firstGameController: no active \"kam rang\"");
  rangro = Ref<GameObject>(picture ? picture->child(0) : nullptr);
  rangEzafe = Ref<GameObject>(picture ? picture->child(1) : nullptr);
  if (AudioSource* m = music()) m->play();
  restGame();
  // Until tot1 has been stored as 1, the introduction plays and the wait is 19 seconds to leave
  // room for it; later starts wait 3.
  toutorial = prefs().getInt("tot1");
  if (toutorial != 1) {
    prefs().setInt("tot1", 1);
    if (naritiontout) naritiontout->play();
    waitStartTime = 19;
  } else {
    waitStartTime = 3;
  }
  startRoutine(MystartGame());
  isnariotionFalsePlay = true;
}

// Puts back the look that showgame, trueRoutine and playAnimal change. Pots get their sprites and
// colliders again but are not activated, so which of them stand in the scene is left to onEnable
// and showgame.
void firstGameController::restGame() {
  setActive(ghalam.get(), false);
  if (GameObject* pen = ghalam.get()) setSprite(pen->child(0), false);
  eachPot([](GameObject& pot) {
    setSprite(&pot, true);
    lesson::setBoxCollider(&pot, true);
  });
  GameObject* frame = world().find(kFrame);
  enableAnimator(frame, false);
  setSprite(world().find(kPicture), true);
  setSprite(frame, true);
  setSprite(rangro.get(), true);
  setSprite(rangEzafe.get(), true);
  enableAnimator(rangro.get(), false);
  setActive(animalAnim.get(), false);
}

Routine firstGameController::MystartGame() {
  co_await WaitSeconds{static_cast<double>(waitStartTime)};
  showgame();
}

void firstGameController::showgame() {
  // cancel raises a flag while MystartGame waits on, so the pending start is dropped here. The
  // next onEnable clears the flag.
  if (isCancel) return;
  playOwn(world().find("Audio fade"));
  setActive(ghalam.get(), true);
  enableAnimator(world().find(kFrame), true);
  setSprite(rangro.get(), false);
  setSprite(rangEzafe.get(), false);
  // MyIndex4 and MyIndex5 are spares for the first two draws. With choosedSatl 3 and draws 3, 5,
  // 1, 7, 2, first becomes 7 and second stays 5; MyIndex3 is 1, so satl3 shows pot 7, satl2 pot 5
  // and satl pot 3, the right one.
  Random& r = random();
  MyIndex1 = r.range(0, 10);
  MyIndex2 = r.range(0, 10);
  MyIndex3 = r.range(0, 2);
  MyIndex4 = r.range(0, 10);
  MyIndex5 = r.range(0, 10);
  // The replacement draw is not tested again: now and then two pots show the right colour.
  const int first = MyIndex1 == choosedSatl ? MyIndex4 : MyIndex1;
  const int second = MyIndex2 == choosedSatl ? MyIndex5 : MyIndex2;
  if (MyIndex3 == 1) {
    setActive(at(satl3, first), true);
    setActive(at(satl2, second), true);
    setActive(at(satl, choosedSatl), true);
  } else {
    setActive(at(satl, first), true);
    setActive(at(satl2, second), true);
    setActive(at(satl3, choosedSatl), true);
  }
}

// isWin makes lose ignore any later wrong colour, and the pots give up their colliders so that the
// pen finds nothing to dip into.
void firstGameController::trueChoice() {
  startRoutine(trueRoutine());
  isWin = true;
  eachPot([](GameObject& pot) { lesson::setBoxCollider(&pot, false); });
}

Routine firstGameController::trueRoutine() {
  setSprite(rangro.get(), true);
  enableAnimator(rangro.get(), true);
  playOwn(&gameObject());
  co_await WaitSeconds{5};
  eachPot([](GameObject& pot) { setSprite(&pot, false); });
  setActive(world().find("qalam"), false);
  setSprite(world().find(kFrame), false);
  setActive(rangEzafe.get(), true);
  setActive(winAnim.get(), true);
  // Not awaited, so the win effect overlaps the animal until falseAnim ends it 2 seconds later.
  startRoutine(playAnimal());
  invoke("falseAnim", 2);
}

Routine firstGameController::playAnimal() {
  awardCoins(*this, kColourCoins);
  // Timed on its own: the music is due back after 3 seconds, even when waitTime is longer.
  invoke("playbackAgain", 3);
  if (AudioSource* m = music()) m->pause();
  setSprite(world().find(kPicture), false);
  setSprite(rangro.get(), false);
  setSprite(rangEzafe.get(), false);
  setActive(animalAnim.get(), true);
  co_await WaitSeconds{static_cast<double>(waitTime)};
  setActive(animalAnim.get(), false);
  // The starting look is restored while the level is still on, before loadNextLevel switches
  // objects over.
  restGame();
  loadNextLevel();
}

void firstGameController::lose() {
  if (isWin) return;
  startRoutine(falseRoutine());
}

Routine firstGameController::falseRoutine() {
  // The flag drops again after a second, so another wrong colour can raise it anew.
  lesson::setFlag(world(), kPicture, "go", true);
  if (isnariotionFalsePlay) {
    isnariotionFalsePlay = false;
    lesson::play(naritionFalse, random().range(0, 3));
  }
  co_await WaitSeconds{1};
  lesson::setFlag(world(), kPicture, "go", false);
}

void firstGameController::falseAnim() { setActive(winAnim.get(), false); }

void firstGameController::playbackAgain() {
  if (AudioSource* m = music()) m->play();
}

// The old level goes off first; if the picture belongs to it, the new level's onEnable then does
// not pick up the old one under the same name.
void firstGameController::loadNextLevel() {
  setActive(previousLevel.get(), false);
  setActive(NextLevel.get(), true);
}

void firstGameController::cancel() { isCancel = true; }

// --------------------------------------------------------------------------------------- pen

MV_REGISTER(Drag, c) {
  c.field("screenPoint", &Drag::screenPoint)
      .field("offset", &Drag::offset)
      .field("isRightPlace", &Drag::isRightPlace)
      .field("issetidle", &Drag::issetidle)
      .field("nok", &Drag::nok)
      .field("firstgame", &Drag::firstgame)
      .field("witchColorPeak", &Drag::witchColorPeak)
      .field("coll", &Drag::coll)
      .field("kamrang", &Drag::kamrang)
      .op("setIdle", &Drag::setIdle);
}

void Drag::update() { lesson::keepInView(gameObject(), mainCamera()); }

// Arms the pen for one dip. A pot clears the flag and the picture judges only while it is clear,
// so a pen taken straight from the press to the picture gets no verdict.
void Drag::onPointerDown() { isRightPlace = true; }

void Drag::onPointerDrag() { lesson::fingerFollow(gameObject(), mainCamera(), input().pointerPosition()); }

// Serves pots and picture alike, told apart by name. A pot called "red2" gives index 8, so kamrang
// becomes "red", witchColorPeak 8 and, if the pen is armed, nok[8] is switched on alone.
void Drag::onTriggerStay(Collider2D& other) {
  logLine("col");
  GameObject& o = other.gameObject();
  const int i = games::colourIndexOf(o.name());
  if (i >= 0) {
    kamrang = std::string(games::kColourWords[static_cast<size_t>(i)]);
    witchColorPeak = i;
    // Passed once per arming; further calls over the same pot must not restart its sound or queue
    // more setIdle calls.
    if (isRightPlace) {
      setAnimFlag(&o, "anim", true);
      invoke("setIdle", 0.5);
      playOwn(&o);
      lesson::setActiveAll(nok, false);
      setActive(at(nok, i), true);
    }
    isRightPlace = false;
  }
  if (issetidle) {
    setAnimFlag(&o, "anim", false);
    issetidle = false;
  }
  if (o.name().find(kPicture) == std::string::npos || isRightPlace) return;
  firstGameController* game = firstgame.get();
  if (!game) return;
  // Both outcomes set isRightPlace again, so the picture gives one verdict per dip even while the
  // pen rests on it.
  if (game->choosedSatl == witchColorPeak) {
    game->trueChoice();
    isRightPlace = true;
    playOwn(world().find("Audio true"));
    lesson::setActiveAll(nok, false);
  } else {
    isRightPlace = true;
    game->lose();
  }
}

void Drag::setIdle() { issetidle = true; }

// -------------------------------------------------------------------------------------- menu

MV_REGISTER(firstUIController, c) {
  c.field("menu", &firstUIController::menu)
      .field("homebtn", &firstUIController::homebtn)
      .field("exitbtn", &firstUIController::exitbtn)
      .field("games", &firstUIController::games)
      .field("gamesController", &firstUIController::gamesController)
      .field("Animals", &firstUIController::Animals)
      .op("witchColor", &firstUIController::witchColor)
      .op("witchAnimal", &firstUIController::witchAnimal)
      .op("home", &firstUIController::home);
}

void firstUIController::witchColor(int32_t w) { prefs().setInt("color", w); }

// The animal may still be switched off, hence findAny. An unknown name is logged and the menu
// stays open.
void firstUIController::witchAnimal(std::string animal) {
  GameObject* o = world().findAny(animal);
  if (!o) {
    logLine("firstUIController: no animal \"" + animal + "\"");
    return;
  }
  openAnimal(o);
}

void firstUIController::openAnimal(GameObject* animal) {
  setActive(menu.get(), false);
  animal->setActive(true);
  setActive(animal->child(0), true);
  setActive(homebtn.get(), true);
  setActive(exitbtn.get(), true);
}

// The length of games drives the loop for all three lists, so gamesController and Animals must not
// be longer, or their later entries would stay on.
void firstUIController::home() {
  for (size_t k = 0; k < games.size(); ++k) {
    const int i = static_cast<int>(k);
    setActive(games[k].get(), false);
    setActive(at(gamesController, i), false);
    setActive(at(Animals, i), false);
  }
  setActive(menu.get(), true);
  setActive(homebtn.get(), false);
  setActive(exitbtn.get(), false);
}

}  // namespace mv
