// Lessons 18 and 20: their controllers, mini lessons and pieces. In both, the tasks are run by a
// mini lesson: a second controller inside a stage group, which starts when its group is first
// switched on, runs its own short sequence with its own clips and tells the lesson when it is done.
//   Lesson 18 (animals): five stages, one animal each, shown half transparent. Four pieces carried
//     onto their places make the animal whole; then its food carried onto it makes it grow. The
//     fifth animal wins 20 coins.
//   Lesson 20 (cars): a narrated opening with car sounds, then a parking task: five cars touched one
//     at a time, each asked for by a clip, each driving into its place. The mini lesson awards 10
//     coins and the lesson returns to the menu. A control of the scene may ask whether the
//     internet can be reached (`checkForShow`).
// Both controllers derive from HostedLesson (itself a NarratedLesson), which holds the stage groups,
// the intro step, the first stage and the win. The fields here are the lesson's own, in the order
// scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "lessons/lesson_core.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Animator;
class AudioSource;
class Collider2D;

namespace lesson {

// A narrated lesson whose tasks live in mini lessons inside its stage groups `games`: every group
// is switched off as it starts (so no mini lesson starts before its stage), the speaker intro
// ticks on `scount2` (first after 1 s, then every 1.5 s), the kick-off opens the first group 3 s
// later, and the win awards the lesson's coins (if any) and returns to the menu 1 s later.
class HostedLesson : public NarratedLesson {
  MV_DERIVED_CLASS(HostedLesson, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> games;
  int32_t scount2 = 0;

  HostedLesson();
  void start() override;
  void update() override;

  // Opens `games` [0]; a lesson adds what follows it.
  virtual void game1();
  // Switches the animator of `games` [3] off; a lesson with fewer groups logs and does nothing.
  void falseAnim();
  void finalWin();

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("games", &HostedLesson::games)
        .field("scount2", &HostedLesson::scount2)
        .op("game1", &HostedLesson::game1)
        .op("falseAnim", &HostedLesson::falseAnim)
        .op("finalWin", &HostedLesson::finalWin);
  }

 protected:
  int32_t coins = 0;  // set by the lesson's constructor; none: the win awards nothing

 private:
  void kickOff() override;
};

}  // namespace lesson

// ---------------------------------------------------------------------------- lesson 18

class gamecontroller18 : public lesson::HostedLesson {
  MV_DERIVED_CLASS(gamecontroller18, lesson::HostedLesson)
 public:
  gamecontroller18();

  // Stage k (2 to 5): `games` [k - 2] off, `games` [k - 1] on; no clip.
  void game2();
  void game3();
  void game4();
  void game5();
  // The fifth animal is fed: the win 3 s later.
  void game6();
  // Stage `witch` (1 to 5) is done: the next one opens at once.
  void checkgame(int32_t witch);
};

// One animal's stage: the pieces that make it whole, then its food.
class gamecontrollerMini18 : public Component {
  MV_CLASS(gamecontrollerMini18)
 public:
  Ref<gamecontroller18> Gm;
  int32_t witchGame = 0;  // the stage reported to the lesson when done
  std::vector<Ref<AudioSource>> dialog;  // [0] pieces, [1] food, [2] whole, [3] fed
  std::vector<Ref<GameObject>> minigame;  // [0] the pieces (with an animator), [1] the food
  Ref<GameObject> Animal;
  Ref<GameObject> targets;
  int32_t waitTime = 0;
  int32_t counter = 0;
  bool winGame = false;  // set by the food when the animal has been fed

  gamecontrollerMini18();
  void start() override;
  void update() override;

  void firstGame();
  // The pieces' opening animation is over: they stop, and their places take them.
  void falseAnim();
  // A piece has been placed.
  void checkGame();
  void nextMini();
  void nextGame();

 private:
  lesson::SpokenClips spoken_;
  lesson::NamedAnimator lips_{lesson::kLips};
};

// A piece of the animal (`switchGame` 1) or its food (2), carried onto the object whose name holds
// `witchtarget`.
class dargGame_18 : public lesson::DragPiece {
  MV_DERIVED_CLASS(dargGame_18, lesson::DragPiece)
 public:
  Ref<GameObject> mypos;  // where a placed piece is put; where a wrongly dropped food goes back
  Ref<GameObject> animal;
  Ref<GameObject> food;
  std::string witchtarget;
  Ref<gamecontrollerMini18> gm;
  Ref<AudioSource> oups;
  Ref<AudioSource> correct;
  int32_t switchGame = 0;

  void onTriggerStay(Collider2D& other) override;
  // After feeding: the food goes and the animal grows.
  void fating();
};

// The animals' own touch: nothing happens.
class touchGame_18 : public Component {
  MV_CLASS(touchGame_18)
};

// ---------------------------------------------------------------------------- lesson 20

class gamecontroller20 : public lesson::HostedLesson {
  MV_DERIVED_CLASS(gamecontroller20, lesson::HostedLesson)
 public:
  Ref<GameObject> textAlarm;  // shown when the internet cannot be reached
  Ref<GameObject> btnretry;   // asks again
  Ref<AudioSource> car;
  std::vector<Ref<AudioSource>> cars;  // five car sounds, one a second
  int32_t scount = 0;

  gamecontroller20();

  void game1() override;
  void game2();
  void game3();
  void carVoice();
  void game3_1();
  void game3_1_1();
  // The parking task is done: the end follows.
  void checkgame();
  void game4();
  // Asks whether the internet can be reached: when it can, the lesson gives way to the menu;
  // when not, it shows the message and the retry control, and nothing else changes.
  Routine checkForShow();
};

// The parking task: five cars asked for one at a time; only the car asked for can be touched.
class gamecontrollerMini20 : public Component {
  MV_CLASS(gamecontrollerMini20)
 public:
  std::vector<Ref<AudioSource>> quiestion;  // [0] to [4] ask for cars 1 to 5, [5] praise
  std::vector<Ref<GameObject>> cars;
  Ref<gamecontroller20> gm;

  gamecontrollerMini20();
  void start() override;
  void update() override;

  void game1();
  void game2();
  void game3();
  void game4();
  void game5();
  void game6();
  // Car `check` (1 to 5) has been touched: the next question 5 s later.
  void checkGame(int32_t check);

 private:
  void ask(int k);
  lesson::SpokenClips spoken_;
  lesson::NamedAnimator lips_{lesson::kLips};
};

class touchGame_20 : public Component {
  MV_CLASS(touchGame_20)
 public:
  Ref<gamecontrollerMini20> gm;
  Ref<AudioSource> succes;
  int32_t witchGame = 0;  // the car's number, 1 to 5
  Ref<Animator> parking;  // its parking place

  void onPointerDown() override;
  // Its parking place stops showing itself.
  void idleP();
};

}  // namespace mv
