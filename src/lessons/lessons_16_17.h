// Lessons 16 and 17: their controllers and pieces. Both run long narrated picture sequences that
// move on by timers alone, broken by short tasks.
//   Lesson 16 (cars): five pieces carried onto their places, then the first car with its word and
//     its pictures, a touch task, a colour task, the second car with its pictures and a last touch
//     task. 11 coins.
//   Lesson 17 (books): a book in two scenes. Objects show while the book opens; the child touches
//     the right one, colours, makes two choices and presses the green button. The first book hands
//     over to the second (and gives nothing); the second book wins 10 coins.
// Both controllers derive from TimedLesson (itself a NarratedLesson), which holds the intro step
// and the win; the touch pieces from the shared TouchPiece. The fields here are the lesson's own,
// in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "lessons/lessons_13_15.h"
#include "lessons/lessons_9_12.h"
#include "platform/component.h"

namespace mv {

class AudioSource;

namespace lesson {

// A narrated lesson whose steps follow one another on timers: the speaker intro ticks on
// `scount2` (first after 1 s, then every 1.5 s), and the win awards the lesson's coins and returns
// to the menu 1 s later.
class TimedLesson : public NarratedLesson {
  MV_DERIVED_CLASS(TimedLesson, NarratedLesson)
 public:
  int32_t scount2 = 0;

  TimedLesson();
  void finalWin();

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("scount2", &TimedLesson::scount2).op("finalWin", &TimedLesson::finalWin);
  }

 protected:
  int32_t coins = 0;  // set by the lesson's constructor
};

}  // namespace lesson

// ---------------------------------------------------------------------------- lesson 16

class gamecontroller16 : public lesson::TimedLesson {
  MV_DERIVED_CLASS(gamecontroller16, lesson::TimedLesson)
 public:
  std::vector<Ref<GameObject>> chGame1;  // the pieces of the first stage
  std::vector<Ref<GameObject>> chGame2;  // the pictures of both sequences, one shown at a time
  std::vector<Ref<AudioSource>> narition;
  Ref<GameObject> mashinWord;
  Ref<GameObject> mashin1;
  Ref<GameObject> mashin2;
  Ref<GameObject> textbox;
  Ref<GameObject> touchGame1;
  Ref<GameObject> touchGame2;
  Ref<GameObject> colorGame;
  int32_t counter1 = 0;

  gamecontroller16();
  void start() override;
  void update() override;

  void game1();
  void game100();
  void game2();
  void game3();
  void game4();
  void game5();
  void game6();
  void game7();
  void game8();
  void game9();
  // 1: a piece placed (the fifth closes the stage); 2 to 4: a task done.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
  // Picture `from` of `chGame2` gives way to picture `to`.
  void nextPicture(int from, int to);
};

// A piece of the first stage, carried onto the one object named `witchtarget`; pressed, it says
// its own name.
class dragDame_16 : public StageReportingPiece<gamecontroller16> {
  MV_DERIVED_CLASS(dragDame_16, StageReportingPiece<gamecontroller16>)
 public:
  void onPointerDown() override;
};

class touchGame_16 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchGame_16, lesson::TouchPiece)
 public:
  Ref<gamecontroller16> gm;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 17

class gamecontroller17 : public lesson::TimedLesson {
  MV_DERIVED_CLASS(gamecontroller17, lesson::TimedLesson)
 public:
  std::vector<Ref<GameObject>> chGame1;  // the objects shown with the book and touched first
  Ref<GameObject> question;
  Ref<GameObject> color;
  Ref<GameObject> chooseCh1;
  Ref<GameObject> chooseCh2;
  Ref<GameObject> book1;
  Ref<GameObject> book2;
  Ref<GameObject> games2;
  Ref<GameObject> sabzBtn1;
  Ref<GameObject> sabzBtn2;
  Ref<GameObject> mybook;
  bool firsbook = false;  // the first book's scene, rather than the second's

  gamecontroller17();
  void start() override;
  void update() override;

  void game1();
  void game2();
  void game3();
  void game4();
  void game5();
  void game6();
  void game7();
  void game8();
  void game9();
  // 1 to 5: a task done; its praise and the next step.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
};

class touchGame_17 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchGame_17, lesson::TouchPiece)
 public:
  bool charrecter = false;  // a right touch sets the object's own animation going
  bool game1 = false;       // the touch tints the object: green when right, grey when wrong
  Ref<gamecontroller17> gm;

  void onPointerDown() override;
};

// A thing the child may move about freely; it judges no drop and reports nothing.
class dragGame_17 : public lesson::DragPiece {
  MV_DERIVED_CLASS(dragGame_17, lesson::DragPiece)
 public:
  bool ismouseup = false;

  void start() override;
};

}  // namespace mv
