// Small helpers that lessons, their pieces and the games share: animator flags, lip sync on
// "lips", showing and hiding objects, target-only colliders, dimming, and the behaviours most
// pieces share (keep-in-view, finger follow, the drop check). What every narrated lesson controller has is in
// lesson_base.h.
//
// Content may leave a reference empty or an index unused; every helper then does nothing for that
// entry instead of failing the lesson.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace mv {

class Animator;
class AudioSource;
class Camera;

namespace lesson {

// Names of the speaker objects the intro and the lip sync look up.
inline constexpr const char* kSpeaker = "speaker charrecter";
inline constexpr const char* kSpeakerHats = "speaker hats";
inline constexpr const char* kLips = "lips";

// Item i of a reference array, or null when the array is shorter or the reference is gone.
template <class T>
T* at(const std::vector<Ref<T>>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)].get() : nullptr;
}

// Sets an animator flag on the active object of that name (nothing when it or its animator is
// missing).
void setFlag(World& world, const char* objectName, const char* flag, bool value);

// The object's animator on or off, or one of its flags (nothing when it has no animator).
void enableAnimator(GameObject* o, bool on);
void setAnimFlag(GameObject* o, const char* flag, bool value);

// The animator of the active object of one name, for a lookup made every frame: the object is
// looked up again only when the world's objects, their names or their activity changed since
// the last look (World::lookupEpoch).
class NamedAnimator {
 public:
  explicit NamedAnimator(const char* name) : name_(name) {}
  Animator* get(World& world);

 private:
  const char* name_;
  Ref<Animator> animator_;
  uint64_t epoch_ = 0;
  bool looked_ = false;
};

// Lip sync for one frame: "dontspeak" false then "speak" true while speaking, else "speak" false
// then "dontspeak" true, on the object "lips". A controller that syncs every frame keeps its
// `lips` lookup.
void lipSync(World& world, bool speaking, NamedAnimator& lips);
void lipSync(World& world, bool speaking);

// Plays clip i of the array (from its start).
void play(const std::vector<Ref<AudioSource>>& clips, int i);

void setActive(GameObject* o, bool on);
void setActiveAll(const std::vector<Ref<GameObject>>& objects, bool on);
// Switches the object's box collider on or off.
void setBoxCollider(GameObject* o, bool on);
void setBoxColliders(const std::vector<Ref<GameObject>>& objects, bool on);
// Target-only colliders: the box collider of item `index` on, those of all other items off.
void targetOnlyColliders(const std::vector<Ref<GameObject>>& objects, int index);
// Dims the object's sprite to alpha 0.5, keeping its colour.
void dim(GameObject* o);

// Stage switch of the usual form for stage k >= 2: `games` [k-2] off, `games` [k-1] on (stage 1
// switches `games` [0] on only). The caller plays the stage's clip.
void openStage(const std::vector<Ref<GameObject>>& games, int k);

// Counted report, once per frame: when `counter` has reached `need`, `counter` goes back to 0 and
// `witch` grows by 1; returns true then, and the caller calls its checkgame(witch).
bool countedReport(int32_t& counter, int32_t need, int32_t& witch);
// Watched counter, once per frame per stage: when `counter` equals `need` while the one-shot
// `guard` is set, clears it and returns true (the caller schedules the next stage).
bool watchedCounter(int32_t counter, int32_t need, bool& guard);

// Keep-in-view: clamps the object's viewport x, y and depth to [0, 1] through the camera.
void keepInView(GameObject& o, const Camera* camera);
// Finger follow: puts the object at the world x and y under the pointer's screen point, z = 0.
void fingerFollow(GameObject& o, const Camera* camera, Vec2 pointerScreen);

// How a drag piece judges what it lies on; each piece states its own rule.
struct DropRule {
  bool containment = false;     // right when the other's name contains the target name (else equal)
  bool needsDrag = true;        // a right target counts only while the piece is still draggable
  bool waitForRelease = false;  // a wrong contact returns the piece only once the finger is up
  bool lockOnTarget = true;     // without a place, a right drop moves the piece onto the target
};
enum class Drop { Nothing, Right, Wrong };

// Drop check for one frame of contact between `piece` and `other`. Right: the piece locks (its
// box collider off, `isdrag` cleared), plays `courrect` and is put at `place` (null: where the
// target stands, or where it was let go when the rule does not lock on the target); the caller
// then reports. Anything else is wrong: the piece is put at `falsepos` and plays `oups` (with
// `waitForRelease`, only while `ismouseup` is set).
Drop dropCheck(GameObject& piece, GameObject& other, const std::string& target, const DropRule& rule, bool& isdrag,
               bool ismouseup, GameObject* place, GameObject* falsepos, AudioSource* courrect, AudioSource* oups);

// Touch answer on a press: a right answer switches the piece's box collider off, dims its sprite
// and plays `courrect`, and returns true (the caller reports); a wrong one only plays `wrong`.
bool touchAnswer(GameObject& piece, bool istrue, AudioSource* courrect, AudioSource* wrong);

// A piece the child carries with a finger: draggable from its start, kept in view every frame,
// and following the finger (centre under it) while `isdrag` is set and the finger that pressed it
// still holds it. A piece derives from it (declared with MV_DERIVED_CLASS, which registers
// `isdrag`) and states its own drop rule in onTriggerStay.
class DragPiece : public Component {
 public:
  static constexpr const char* kClassName = "DragPiece";
  bool isdrag = false;

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("isdrag", &DragPiece::isdrag);
  }

 protected:
  // Out of the finger's hold until the next press: a piece a wrong contact sent back would
  // otherwise be carried straight back by the drag.
  void letGo() { held_ = false; }

 private:
  bool held_ = false;
};

}  // namespace lesson

// One-shot touch piece: 0.9 s after its object is pressed, the object's box collider goes off, so
// the reaction the scene gives the object plays once.
class touchObject : public Component {
  MV_CLASS(touchObject)
 public:
  void onPointerDown() override;
  Routine switchOff();
};

}  // namespace mv
