// Lessons 13 to 15: their controllers and pieces. All three are touch lessons over pictures.
//   Lesson 13 (counting to six): three pictures, each with one right object to touch; then six
//     sleeping characters, each woken and counted by a touch while the next number sign shows.
//     The sixth count wins 10 coins.
//   Lesson 14 (numbers in a row): an opening picture, a picture with one right object, three
//     questions that ask for a number in a row where a chick hops onto each number found, then two
//     stages whose objects answer only in their order. 10 coins.
//   Lesson 15 (find them all): seven pictures, each hiding a number of right objects that show
//     themselves as they are found. 8 coins.
// Each controller derives from PictureLesson (itself a NarratedLesson), which holds the stage
// groups `games`, the second clip set `narition`, the win and the menu return; lessons 13 and 14
// through AppearLesson, which adds the appear sequence over `charrecter`. The fields here are the
// lesson's own, in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"

namespace mv {

class Animator;
class AudioSource;

namespace lesson {

// A narrated lesson over picture stage groups: a stage opens by playing its instruction and
// swapping one group for the next; the win awards the lesson's coins and returns to the menu after
// the lesson's delay, closing one group first.
class PictureLesson : public NarratedLesson {
  MV_DERIVED_CLASS(PictureLesson, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> games;
  std::vector<Ref<AudioSource>> narition;

  // Switches the animator of `games` [3] off.
  void falseAnim();
  void finalWin();
  void laodMain() override;
  // The usual opening of stage k (2 or more): plays `dialog` [k - 1], switches `games` [k - 2] off
  // and `games` [k - 1] on.
  template <int K>
  void openStage() {
    nextPicture(K - 1, K - 2, K - 1);
  }

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("games", &PictureLesson::games)
        .field("narition", &PictureLesson::narition)
        .op("falseAnim", &PictureLesson::falseAnim)
        .op("finalWin", &PictureLesson::finalWin);
  }

 protected:
  // The lesson's win, set by its constructor.
  struct Ending {
    int32_t coins = 0;
    double toMenu = 0;     // seconds from the win to the menu return
    int closedGroup = 0;  // the group the menu return switches off first
  };
  Ending ending;

  // A stage opening: plays `dialog` [clip], switches `games` [from] off and `games` [to] on.
  void nextPicture(int clip, int from, int to);
};

// A picture lesson whose scene's animations may show its characters one by one: each
// `appearObject` shows `charrecter` [scount] and steps `scount` on; past the last it does nothing.
// No code of the lesson calls it.
class AppearLesson : public PictureLesson {
  MV_DERIVED_CLASS(AppearLesson, PictureLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;
  int32_t scount = 0;

  void appearObject();

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    PictureLesson::describeBase(c);
    c.field("charrecter", &AppearLesson::charrecter)
        .field("scount", &AppearLesson::scount)
        .op("appearObject", &AppearLesson::appearObject);
  }
};

// What the touch pieces of these lessons share: whether the object is a right answer, its two
// sounds and the stage it reports. The controller it reports to is the piece's own field.
class TouchPiece : public Component {
  MV_CLASS(TouchPiece)
 public:
  bool isTrue = false;
  Ref<AudioSource> succes;
  Ref<AudioSource> opps;
  int32_t witchGame = 0;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("isTrue", &TouchPiece::isTrue)
        .field("succes", &TouchPiece::succes)
        .field("opps", &TouchPiece::opps)
        .field("witchGame", &TouchPiece::witchGame);
  }

 protected:
  // A found object: its sprite, hidden until now, shows; it locks and sounds right.
  void showFound();
};

}  // namespace lesson

// ---------------------------------------------------------------------------- lesson 13

// `charrecter` holds the six counting characters.
class gamecontroller13 : public lesson::AppearLesson {
  MV_DERIVED_CLASS(gamecontroller13, lesson::AppearLesson)
 public:
  std::vector<Ref<GameObject>> numbers;  // numbers [k - 1] shows when the k-th is counted
  Ref<Animator> mainAnim;
  int32_t scount2 = 0;
  int32_t counter = 0;

  gamecontroller13();
  void start() override;
  void update() override;

  void game1();
  void game2();
  void game3();
  void game4();
  // 1 to 3: a right object of that picture; 4: a character counted; 5: the win.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
  // Sets a flag of the main animation, whose states follow the stages.
  void mainFlag(const char* flag);
};

class touchgame_13 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchgame_13, lesson::TouchPiece)
 public:
  Ref<gamecontroller13> gm;
  Ref<GameObject> cheshm1;
  Ref<GameObject> cheshm2;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 14

class gamecontroller14 : public lesson::AppearLesson {
  MV_DERIVED_CLASS(gamecontroller14, lesson::AppearLesson)
 public:
  std::vector<Ref<GameObject>> numbers;  // the row of numbers
  Ref<GameObject> jooje;
  Ref<GameObject> back2;
  Ref<GameObject> jojePos;
  int32_t scount2 = 0;
  int32_t counter = 0;
  bool win = false;

  gamecontroller14();
  void start() override;
  void update() override;

  void game1();
  void game2();
  void game3();
  void game4();
  void game5();
  void game6();
  void game7();
  // 2 to 7: a stage done; praise and what follows.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
  // A number question: the chick back at its start, the numbers touchable, `answer` the right one.
  void askNumber(int clip, int32_t stage, int answer);
};

class touchGame_14 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchGame_14, lesson::TouchPiece)
 public:
  Ref<gamecontroller14> gm;
  Ref<GameObject> joje;
  Ref<GameObject> mypos;

  void start() override;
  void onPointerDown() override;
  void changejoje();
};

// An object of an ordered stage: it answers only while `win` is set, which the touch before it sets.
class touchGame_14_2 : public Component {
  MV_CLASS(touchGame_14_2)
 public:
  bool win = false;
  bool finalobj = false;
  Ref<gamecontroller14> gm;
  Ref<AudioSource> succes;
  Ref<AudioSource> opps;
  int32_t witchGame = 0;
  std::vector<Ref<touchGame_14_2>> touch;  // the sequence, in touch order
  int32_t mycount = 0;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 15

class gamecontroller15 : public lesson::PictureLesson {
  MV_DERIVED_CLASS(gamecontroller15, lesson::PictureLesson)
 public:
  std::vector<Ref<GameObject>> chGame1, chGame2, chGame3, chGame4, chGame5, chGame6, chGame7;
  int32_t scount2 = 0;
  int32_t counter1 = 0, counter2 = 0, counter3 = 0, counter4 = 0, counter5 = 0, counter6 = 0, counter7 = 0;

  gamecontroller15();
  void start() override;
  void update() override;

  // Stages 2 to 7 open by openStage, called as `game2` … `game7`.

  // A right touch of stage `witch` (1 to 7); the stage ends at its need.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
};

class touchgame_15 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchgame_15, lesson::TouchPiece)
 public:
  Ref<gamecontroller15> gm;

  void onPointerDown() override;
};

}  // namespace mv
