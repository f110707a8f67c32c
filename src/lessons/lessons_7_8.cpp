#include "lessons/lessons_7_8.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "lessons/coins.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

using lesson::at;

// =============================================================================== lesson 7

MV_REGISTER(gamecontroller7, c) {
  c.field("showSpeakerCh", &gamecontroller7::showSpeakerCh)
      .field("trailTemplate", &gamecontroller7::trailTemplate)
      .field("currentTrail", &gamecontroller7::currentTrail)
      .field("scount", &gamecontroller7::scount)
      .field("scount2", &gamecontroller7::scount2)
      .field("firstgame", &gamecontroller7::firstgame)
      .field("seceondgame", &gamecontroller7::seceondgame)
      .field("thirdgame", &gamecontroller7::thirdgame)
      .field("nextBtn", &gamecontroller7::nextBtn)
      .field("timer", &gamecontroller7::timer)
      .field("timeRemaining", &gamecontroller7::timeRemaining)
      .field("levelTime", &gamecontroller7::levelTime)
      .field("line", &gamecontroller7::line)
      .op("nextGame", &gamecontroller7::nextGame)
      .op("dontline", &gamecontroller7::dontline);
}

namespace {
constexpr int32_t kLastPicture = 2;
constexpr int32_t kWon = 3;
constexpr int32_t kCoins7 = 5;
constexpr double kWinDelay = 3;

float allowance(const std::vector<float>& times, int32_t picture) {
  return picture >= 0 && picture < static_cast<int32_t>(times.size()) ? times[picture] : 0.0f;
}

// The shortest decimal text that reads back as the same float ("19.98333", "5", "-0.0125"),
// cut to its first four characters.
std::string clockText(float seconds) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, seconds).ptr;
  return std::string(buf, std::min<ptrdiff_t>(end - buf, 4));
}

// A copy of a prefab placed in the running scene, named as instantiated copies are. The prefab
// is looked up in the scene's package first, as the scene's own placements are.
GameObject* placeCopy(World& world, const std::string& prefab, Vec3 at) {
  nlohmann::json doc = {{"objects", {{{"prefab", prefab}, {"position", {at.x, at.y, at.z}}}}}};
  std::vector<GameObject*> roots;
  std::string err = world.scenes().addFromText({doc.dump(), prefab + ".json", world.scenes().activePackage()}, &roots);
  if (!err.empty() || roots.empty()) {
    world.log().line("error: " + err);
    return nullptr;
  }
  roots.front()->setName(roots.front()->name() + "(Clone)");
  return roots.front();
}
}  // namespace

gamecontroller7::gamecontroller7() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount;
  spoken.range(dialog, 0, 2);
  howMuch = 7;
}

void gamecontroller7::start() {
  // The first picture's time runs from the start of the scene, through the greeting.
  timeRemaining = allowance(levelTime, 0);
  markFirstPlay();
  startIntro();
}

void gamecontroller7::update() {
  syncLips();
  if (line) draw();
  countDown();
}

void gamecontroller7::draw() {
  const Input& in = world().input();
  // A touch starts a stroke only once it moves; while it stays down (still or not) it goes on
  // drawing the same stroke; lifting it ends the stroke, so the next touch starts a new one.
  bool moving = in.touchCount() > 0 && in.touchPhase() == TouchPhase::Moved;
  bool drawing = moving || (in.pointerHeld() && currentTrail);
  if (!drawing) {
    currentTrail = {};
    return;
  }
  const Camera* cam = mainCamera();
  if (!cam) return;
  // The plane through the controller facing the camera; the camera looks along +z.
  Vec3 point = cam->screenPointToRayOnPlane(in.pointerPosition(), gameObject().position().z);
  if (GameObject* stroke = currentTrail.get()) {
    stroke->setPosition(point);
  } else if (GameObject* made = placeCopy(world(), trailTemplate, point)) {
    currentTrail = Ref<GameObject>(made);
  }
}

void gamecontroller7::countDown() {
  if (timeRemaining > 0) {
    timeRemaining -= deltaTime();
    if (Text* t = timer.get()) t->text = clockText(timeRemaining);
    return;
  }
  dontline();
  if (Text* t = timer.get()) t->text = "0.0";
}

void gamecontroller7::dontline() {
  line = false;
  lesson::setActive(nextBtn.get(), true);
}

void gamecontroller7::nextGame() {
  switch (scount2) {
    case 0: openPicture(firstgame.get(), seceondgame.get(), 1, 1); break;
    case 1: openPicture(seceondgame.get(), thirdgame.get(), 2, 2); break;
    case kLastPicture:
      // Won once: the button stays up until the scene changes, and further presses do nothing.
      scount2 = kWon;
      awardCoins(*this, kCoins7);
      invoke("laodMain", kWinDelay);
      break;
    default: break;
  }
}

void gamecontroller7::openPicture(GameObject* off, GameObject* on, int clip, int32_t picture) {
  lesson::setActive(off, false);
  lesson::setActive(on, true);
  lesson::play(dialog, clip);
  scount2 = picture;
  timeRemaining = allowance(levelTime, picture);
  lesson::setActive(nextBtn.get(), false);
  line = true;
  clearStrokes();
}

void gamecontroller7::clearStrokes() {
  for (GameObject* o : world().activeObjects())
    if (o->name().find("Clone") != std::string::npos) world().destroy(o);
  currentTrail = {};
}

// =============================================================================== lesson 8

MV_REGISTER(gamecontroller8, c) {
  c.field("num", &gamecontroller8::num)
      .field("foot", &gamecontroller8::foot)
      .field("animFirst", &gamecontroller8::animFirst)
      .field("bck2", &gamecontroller8::bck2)
      .field("seceondgame", &gamecontroller8::seceondgame)
      .field("thirdgame", &gamecontroller8::thirdgame)
      .field("numbers", &gamecontroller8::numbers)
      .field("btnNextGame", &gamecontroller8::btnNextGame)
      .field("scount2", &gamecontroller8::scount2)
      .field("win1", &gamecontroller8::win1)
      .field("win2", &gamecontroller8::win2)
      .field("win3", &gamecontroller8::win3)
      .field("counter1", &gamecontroller8::counter1)
      .field("counter2", &gamecontroller8::counter2)
      .field("counter3", &gamecontroller8::counter3)
      .op("showAnim", &gamecontroller8::showAnim)
      .op("playgame", &gamecontroller8::playgame)
      .op("secondgame", &gamecontroller8::secondgame)
      .op("thirdgamebegan", &gamecontroller8::thirdgamebegan)
      .op("playnum", &gamecontroller8::playnum)
      .op("shownumbers", &gamecontroller8::shownumbers);
}

namespace {
// The end of each stage, watched every frame in this order: the count it needs, its one-shot
// guard, and what follows after how long. The praise `dialog` [4] plays at once.
struct StageEnd {
  int32_t gamecontroller8::*counter;
  int32_t need;
  bool gamecontroller8::*guard;
  const char* then;
  double delay;
};
constexpr StageEnd kStageEnds[] = {
    {&gamecontroller8::counter1, 7, &gamecontroller8::win1, "secondgame", 3},
    {&gamecontroller8::counter2, 3, &gamecontroller8::win2, "thirdgamebegan", 3},
    {&gamecontroller8::counter3, 8, &gamecontroller8::win3, "shownumbers", 2},
};
constexpr int kPraise = 4;
}  // namespace

gamecontroller8::gamecontroller8() {
  intro = {.first = 1, .every = 1.5};
  introStep = &scount2;
  spoken.range(dialog, 0, 5);
}

void gamecontroller8::start() {
  startIntro();
  // The counted objects stand from the start but count only once stage 1 opens.
  lesson::setBoxColliders(foot, false);
  markFirstPlay();
}

void gamecontroller8::kickOff() { invoke("showAnim", 12); }

void gamecontroller8::showAnim() {
  lesson::enableAnimator(animFirst.get(), true);
  invoke("playgame", 10);
}

void gamecontroller8::playgame() {
  lesson::play(dialog, 1);
  lesson::setBoxColliders(foot, true);
}

void gamecontroller8::update() {
  syncLips();
  for (const StageEnd& s : kStageEnds)
    if (this->*s.counter == s.need && this->*s.guard) {
      this->*s.guard = false;
      invoke(s.then, s.delay);
      lesson::play(dialog, kPraise);
    }
}

void gamecontroller8::playnum(int32_t i) {
  // Stage 3 counts aloud too: the eight number clips reach its last answer. A count past the
  // clips (a stage-1 object touched again in stage 3) speaks nothing.
  const int32_t* counters[] = {&counter1, &counter2, &counter3};
  if (i < 1 || i > 3) return;
  lesson::play(num, *counters[i - 1] - 1);
}

void gamecontroller8::secondgame() {
  lesson::setActive(bck2.get(), true);
  lesson::play(dialog, 2);
  lesson::setActive(animFirst.get(), false);
  lesson::setActive(seceondgame.get(), true);
}

void gamecontroller8::thirdgamebegan() {
  lesson::play(dialog, 3);
  lesson::setBoxColliders(foot, true);
  lesson::setActive(seceondgame.get(), false);
  lesson::setActive(thirdgame.get(), true);
}

void gamecontroller8::shownumbers() {
  awardCoins(*this, 3);
  // The continue button leaves the lesson; its action is the scene's.
  lesson::setActive(numbers.get(), true);
  lesson::setActive(btnNextGame.get(), true);
}

MV_REGISTER(touchGame_8, c) { c.field("gm", &touchGame_8::gm).field("witchgame", &touchGame_8::witchgame); }

void touchGame_8::onPointerDown() {
  if (gamecontroller8* g = gm.get()) {
    g->counter1 += 1;
    g->playnum(witchgame);
  }
  lesson::setBoxCollider(&gameObject(), false);
  lesson::dim(&gameObject());
}

// Neither piece asks whether it is still draggable: a locked piece has no collider left.
constexpr lesson::DropRule kDrop8{.containment = false, .needsDrag = false};

MV_REGISTER(dragGame_8, c) {
  c.field("mypos", &dragGame_8::mypos)
      .field("falsepos", &dragGame_8::falsepos)
      .field("witchtarget", &dragGame_8::witchtarget)
      .field("gm", &dragGame_8::gm);
}

void dragGame_8::onTriggerStay(Collider2D& other) {
  // A wrong contact sends the piece back at once, without a sound.
  auto drop = lesson::dropCheck(gameObject(), other.gameObject(), witchtarget, kDrop8, isdrag, true, mypos.get(),
                                falsepos.get(), nullptr, nullptr);
  if (drop != lesson::Drop::Right) return;
  if (gamecontroller8* g = gm.get()) {
    g->counter2 += 1;
    g->playnum(2);
  }
}

MV_REGISTER(dragGame_8_2, c) { c.field("gm", &dragGame_8_2::gm); }

void dragGame_8_2::start() {
  DragPiece::start();
  lesson::setBoxCollider(&gameObject(), true);
}

void dragGame_8_2::onTriggerStay(Collider2D& other) {
  // Anything but a free "myt" leaves the piece where it is: no return place, no sound.
  GameObject& target = other.gameObject();
  auto drop = lesson::dropCheck(gameObject(), target, "myt", kDrop8, isdrag, true, nullptr, nullptr, nullptr, nullptr);
  if (drop != lesson::Drop::Right) return;
  if (gamecontroller8* g = gm.get()) {
    g->counter3 += 1;
    g->playnum(3);
  }
  // Each target takes one piece.
  lesson::setBoxCollider(&target, false);
  logLine("yess");
}

}  // namespace mv
