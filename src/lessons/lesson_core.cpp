/*
 * Applies the small scene changes that lessons and pieces are built from, testing each looked-up
 * object or component before using it. The drop and touch checks change only the piece and its
 * sounds and return the outcome, so the caller decides what to report. The counter helpers turn
 * such reports, polled each frame, into a single stage change.
 */
#include "lessons/lesson_core.h"

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {
namespace lesson {

void setFlag(World& world, const char* objectName, const char* flag, bool value) {
  if (GameObject* o = world.find(objectName)) setAnimFlag(o, flag, value);
}

void enableAnimator(GameObject* o, bool on) {
  if (!o) return;
  if (auto* a = o->getComponent<Animator>()) a->setEnabled(on);
}

void setAnimFlag(GameObject* o, const char* flag, bool value) {
  if (!o) return;
  if (auto* a = o->getComponent<Animator>()) a->setBool(flag, value);
}

Animator* NamedAnimator::get(World& world) {
  // A failed lookup is remembered too, so a missing object costs no search until the epoch
  // changes. looked_ forces the first search even if the world's epoch equals the initial 0.
  if (looked_ && world.lookupEpoch() == epoch_) return animator_.get();
  GameObject* o = world.find(name_);
  animator_ = Ref<Animator>(o ? o->getComponent<Animator>() : nullptr);
  epoch_ = world.lookupEpoch();
  looked_ = true;
  return animator_.get();
}

void lipSync(World& world, bool speaking, NamedAnimator& lips) {
  Animator* a = lips.get(world);
  if (!a) return;
  if (speaking) {
    // The old flag drops before the new one rises, so the two are not both set in between.
    a->setBool("dontspeak", false);
    a->setBool("speak", true);
  } else {
    a->setBool("speak", false);
    a->setBool("dontspeak", true);
  }
}

void lipSync(World& world, bool speaking) {
  NamedAnimator lips(kLips);
  lipSync(world, speaking, lips);
}

void play(const std::vector<Ref<AudioSource>>& clips, int i) {
  if (AudioSource* a = at(clips, i)) a->play();
}

void setActive(GameObject* o, bool on) {
  if (o) o->setActive(on);
}

void setActiveAll(const std::vector<Ref<GameObject>>& objects, bool on) {
  for (auto& r : objects) setActive(r.get(), on);
}

void setBoxCollider(GameObject* o, bool on) {
  if (!o) return;
  if (auto* c = o->getComponent<BoxCollider2D>()) c->setEnabled(on);
}

void setBoxColliders(const std::vector<Ref<GameObject>>& objects, bool on) {
  for (auto& r : objects) setBoxCollider(r.get(), on);
}

void targetOnlyColliders(const std::vector<Ref<GameObject>>& objects, int index) {
  // An index that matches no item, such as -1, switches them all off.
  for (size_t i = 0; i < objects.size(); ++i) setBoxCollider(objects[i].get(), static_cast<int>(i) == index);
}

void dim(GameObject* o) {
  if (!o) return;
  if (auto* s = o->getComponent<SpriteRenderer>()) s->setAlpha(0.5f);
}

void openStage(const std::vector<Ref<GameObject>>& games, int k) {
  // For k = 3 this hides games[1] and shows games[2].
  if (k >= 2) setActive(at(games, k - 2), false);
  setActive(at(games, k - 1), true);
}

bool countedReport(int32_t& counter, int32_t need, int32_t& witch) {
  // Tests equality, so a count that passes need between two calls is not reported.
  if (counter != need) return false;
  counter = 0;
  witch += 1;
  return true;
}

bool watchedCounter(int32_t counter, int32_t need, bool& guard) {
  // The counter is left as it is, so the cleared guard alone stops a repeat: with need 4, a later
  // climb back to 4 returns false until the caller sets the guard again.
  if (counter != need || !guard) return false;
  guard = false;
  return true;
}

void keepInView(GameObject& o, const Camera* camera) {
  if (!camera) return;
  // Clamps the object's position, not its outline: a viewport x of 1.2 comes back as 1.
  Vec3 v = camera->worldToViewport(o.position());
  v = {clamp01(v.x), clamp01(v.y), clamp01(v.z)};
  o.setPosition(camera->viewportToWorld(v));
}

void fingerFollow(GameObject& o, const Camera* camera, Vec2 pointerScreen) {
  if (!camera) return;
  Vec3 w = camera->screenToWorld({pointerScreen.x, pointerScreen.y, 0});
  o.setPosition({w.x, w.y, 0});
}

Drop dropCheck(GameObject& piece, GameObject& other, const std::string& target, const DropRule& rule, bool& isdrag,
               bool ismouseup, GameObject* place, GameObject* falsepos, AudioSource* courrect, AudioSource* oups) {
  const std::string& name = other.name();
  // With containment a target "cup" also accepts "cup 2"; without it only "cup" matches.
  bool right = rule.containment ? name.find(target) != std::string::npos : name == target;
  if (right && (!rule.needsDrag || isdrag)) {
    setBoxCollider(&piece, false);
    isdrag = false;
    if (courrect) courrect->play();
    if (!place && rule.lockOnTarget) place = &other;
    if (place) piece.setPosition(place->position());
    return Drop::Right;
  }
  // Nothing has changed yet, so the caller can ask again on the next frame of contact.
  if (rule.waitForRelease && !ismouseup) return Drop::Nothing;
  if (falsepos) piece.setPosition(falsepos->position());
  if (oups) oups->play();
  return Drop::Wrong;
}

bool touchAnswer(GameObject& piece, bool istrue, AudioSource* courrect, AudioSource* wrong) {
  // Returns before the collider is touched, so a wrong piece can be pressed again.
  if (!istrue) {
    if (wrong) wrong->play();
    return false;
  }
  setBoxCollider(&piece, false);
  dim(&piece);
  if (courrect) courrect->play();
  return true;
}

void DragPiece::start() { isdrag = true; }

void DragPiece::update() { keepInView(gameObject(), mainCamera()); }

void DragPiece::onPointerDown() { held_ = true; }

void DragPiece::onPointerDrag() {
  // A press sets only held_, so a piece locked by dropCheck, which clears isdrag, stays put
  // however often it is pressed.
  if (isdrag && held_) fingerFollow(gameObject(), mainCamera(), input().pointerPosition());
}

}  // namespace lesson

// No fields and no operations: the press alone drives it.
MV_REGISTER(touchObject, c) {}

void touchObject::onPointerDown() { startRoutine(switchOff()); }

// Presses during the wait each start their own routine; the later ones just switch off a collider
// that is already off.
Routine touchObject::switchOff() {
  co_await WaitSeconds{0.9};
  lesson::setBoxCollider(&gameObject(), false);
}

}  // namespace mv
