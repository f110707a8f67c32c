// Lessons 26 and 28: their controllers and pieces. Their pieces fall: each has a physics body that
// stands still until the child lets the piece go, and what it lands on decides what happens.
//   Lesson 26 (sink or float): five objects dropped into the water, each sinking out of sight or
//     floating; then two stages of touching the right objects, which fall to the ground. No coins.
//   Lesson 28 (the basket): five stages of dropping the right objects into the basket, three to a
//     stage; wrong objects are refused and fall through. 10 coins.
// Both controllers derive from FallingLesson (itself a NarratedLesson), which holds the stage
// groups, the intro and the opening of a stage; the drag pieces from FallingPiece. The fields
// here are the lesson's own, in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"

namespace mv {

class Animator;
class AudioSource;
class Rigidbody2D;

namespace lesson {

// A narrated lesson over stage groups whose pieces fall: the speaker intro ticks on `scount2`
// (first after 1 s, then every 1 s), `game1` follows the kick-off 2 s later and shows `games` [0].
class FallingLesson : public NarratedLesson {
  MV_DERIVED_CLASS(FallingLesson, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> games;
  std::vector<Ref<AudioSource>> narition;
  int32_t scount2 = 0;
  int32_t counter = 0;

  FallingLesson();
  // The intro, `counter` back to 0, then the first-play mark.
  void start() override;
  void game1();
  // 3 s to the menu return, and 10 coins.
  void game6();
  // Not called by the lessons' own steps: `dialog` [2], "you win" and the menu return 5 s later.
  void finalWin();
  // `games` [2] off, then the menu return.
  void laodMain() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("games", &FallingLesson::games)
        .field("narition", &FallingLesson::narition)
        .field("scount2", &FallingLesson::scount2)
        .field("counter", &FallingLesson::counter)
        .op("game1", &FallingLesson::game1)
        .op("game6", &FallingLesson::game6)
        .op("finalWin", &FallingLesson::finalWin);
  }

 protected:
  // Stage k (2 or more) opens: `dialog` [stopClip] stops (none when negative), `dialog` [k - 1]
  // plays, `games` [k - 2] goes off and `games` [k - 1] on. A stage the scene has no group or
  // clip for is logged and nothing changes.
  void openStage(int k, int stopClip = -1);
  // A stage done: `narition` [clip] at once and `next` after `delay`. Without that clip it is
  // logged and nothing is scheduled.
  void praiseThen(int clip, const char* next, double delay);

 private:
  void kickOff() override;
};

// A piece the child lets fall: carried by the finger while held, its body standing still until
// the finger lets go, when it falls. `domyJob` (the finger is up) gates what its contacts do;
// `onDrag` marks it falling until it lands.
class FallingPiece : public DragPiece {
  MV_DERIVED_CLASS(FallingPiece, DragPiece)
 public:
  Ref<AudioSource> drop;
  bool onDrag = false;
  bool domyJob = false;

  void start() override;
  void onPointerDown() override;
  void onPointerUp() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    DragPiece::describeBase(c);
    c.field("drop", &FallingPiece::drop).field("onDrag", &FallingPiece::onDrag).field("domyJob", &FallingPiece::domyJob);
  }

 protected:
  Rigidbody2D* body();
  // Stands still where it is (static, then kinematic) / falls from where it is.
  void stopBody();
  void fall();
};

}  // namespace lesson

// ---------------------------------------------------------------------------- lesson 26

class gamecontroller_26 : public lesson::FallingLesson {
  MV_DERIVED_CLASS(gamecontroller_26, lesson::FallingLesson)
 public:
  int32_t counter2 = 0;  // right touches of stage 2
  int32_t counter3 = 0;  // right touches of stage 3

  gamecontroller_26();
  void update() override;

  void game2();
  void game3();
  // Further stages of the scene's own; the lesson's three stages never reach them.
  void game4();
  void game5();
  // 1 to 3: a stage done, its praise and what follows; 4: the scene's fourth stage.
  void checkgame(int32_t witch);
};

// An object dropped into the water: it sinks out of sight or floats, and counts once it is in.
class dargGmae_26 : public lesson::FallingPiece {
  MV_DERIVED_CLASS(dargGmae_26, lesson::FallingPiece)
 public:
  Ref<gamecontroller_26> gm;
  bool underWater = false;  // sinks out of sight rather than floating

  void onTriggerStay(Collider2D& other) override;
  void setunder();
  void setun();
};

// An object of the touch stages: a right one falls to the ground and counts on every press.
class touchGame_26 : public Component {
  MV_CLASS(touchGame_26)
 public:
  bool IsTrue = false;
  int32_t witchLvl = 0;  // 2: a stage 2 object; any other value: stage 3
  Ref<gamecontroller_26> gm;
  Ref<AudioSource> correct;
  Ref<AudioSource> falseChose;

  void onPointerDown() override;
  void onTriggerStay(Collider2D& other) override;
};

// ---------------------------------------------------------------------------- lesson 28

class gamecontroller28 : public lesson::FallingLesson {
  MV_DERIVED_CLASS(gamecontroller28, lesson::FallingLesson)
 public:
  int32_t witch = 0;  // stages completed

  gamecontroller28();
  void update() override;

  void game2();
  void game3();
  void game4();
  void game5();
  // 1 to 5: a stage done, its praise and the next step.
  void checkgame(int32_t witch);
};

// An object dropped into the basket: a right one is counted once, a wrong one refused; both fall
// through the basket.
class dragGame_28 : public lesson::FallingPiece {
  MV_DERIVED_CLASS(dragGame_28, lesson::FallingPiece)
 public:
  bool used = false;  // counted
  Ref<Animator> sabad;
  Ref<AudioSource> trueVc;
  Ref<AudioSource> falseVc;
  Ref<gamecontroller28> gm;
  bool TrueObject = false;

  void onTriggerStay(Collider2D& other) override;
  void setidle();
  void mysabad();
};

}  // namespace mv
