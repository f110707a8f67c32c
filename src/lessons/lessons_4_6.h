// Lessons 4 to 6: their controllers and pieces.
//   Lesson 4 (colours and friends): a narrated colour animation, then six characters, each dragged
//     onto the one object whose name holds its word; six right drops win 5 coins. It has no speaker
//     and no lip sync: its opening clip plays as the scene starts.
//   Lesson 5 (in their places): after the speaker's greeting a tutorial animation, then three
//     stages of objects (shown one by one, all at once, one by one); in each stage one right drop
//     opens the next. 9 coins.
//   Lesson 6 (touch the right ones): after the speaker's greeting an opening animation, then four
//     stages of objects to touch; four counted presses of right objects complete a stage. 15 coins.
// Each controller derives from NarratedLesson, which holds `dialog`, `loadingScreen`, `slider`,
// `sceneIndex`, `witchLevel`, `howMuch` and the menu return; the fields here are the lesson's own,
// in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"

namespace mv {

class AudioSource;
class Collider2D;

// ---------------------------------------------------------------------------- lesson 4

class gamecontroller4 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller4, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;
  std::vector<Ref<GameObject>> colors;
  Ref<GameObject> colorsgroup;
  Ref<GameObject> back2;
  int32_t counter = 0;
  bool win = false;

  void start() override;
  void update() override;

  void playanimation();
  void nextgame();
  void checkgame();
  void finalWin();
};

class drag_game4 : public lesson::DragPiece {
  MV_DERIVED_CLASS(drag_game4, lesson::DragPiece)
 public:
  Ref<GameObject> mypos;
  std::string witchtarget;
  Ref<gamecontroller4> gm;
  Ref<AudioSource> oups;

  void onTriggerStay(Collider2D& other) override;
};

// ---------------------------------------------------------------------------- lesson 5

class gamecontroller5 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller5, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> objects;
  std::vector<Ref<GameObject>> objects2;
  std::vector<Ref<GameObject>> objects3;
  Ref<GameObject> animAmozesh;
  Ref<GameObject> backL2;
  int32_t scount = 0;
  int32_t scount2 = 0;
  int32_t scount3 = 0;
  int32_t counter1 = 0;
  int32_t counter2 = 0;
  int32_t counter3 = 0;
  bool win1 = true;
  bool win2 = true;
  bool win3 = true;

  gamecontroller5();
  void start() override;
  void update() override;

  void AnimAmozesh();
  void gamebegan();
  void appearObject();
  void gamelvl2();
  void appearObject2();
  void gamelvl3();
  void appearObject3();
  // A right drop of stage i (1 to 3); other stages change nothing.
  void checkgame(int32_t i);
  void finalwin();

 private:
  void kickOff() override;
};

class dargG5 : public lesson::DragPiece {
  MV_DERIVED_CLASS(dargG5, lesson::DragPiece)
 public:
  Ref<GameObject> mypos;
  Ref<GameObject> falsepos;
  std::string witchtarget;
  Ref<gamecontroller5> gm;
  Ref<AudioSource> oups;
  int32_t switchGame = 0;

  void onTriggerStay(Collider2D& other) override;
};

// ---------------------------------------------------------------------------- lesson 6

class gamecontroller6 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller6, NarratedLesson)
 public:
  Ref<GameObject> animFirst;
  Ref<GameObject> bck2;
  Ref<GameObject> firstgame;
  Ref<GameObject> seceondgame;
  Ref<GameObject> thirdgame;
  Ref<GameObject> forthGame;
  int32_t scount2 = 0;
  bool win1 = true;
  bool win2 = true;
  bool win3 = true;
  bool win4 = true;
  int32_t counter1 = 0;
  int32_t counter2 = 0;
  int32_t counter3 = 0;
  int32_t counter4 = 0;

  gamecontroller6();
  void start() override;
  void update() override;

  void showAnim();
  void playgame();
  void secondgame();
  void thirdgamebegan();
  void forthgamebegan();
  // A right press of stage i (1 to 4); other stages change nothing.
  void checkgame(int32_t i);
  void finalWin();

 private:
  void kickOff() override;
};

// An object of a touch stage: a right one counts on every press and starts its reaction, a wrong
// one only says so.
class touch_game6 : public Component {
  MV_CLASS(touch_game6)
 public:
  Ref<gamecontroller6> gm;
  bool iscorrect = false;
  Ref<AudioSource> oops;
  Ref<AudioSource> correct;
  int32_t witchGame = 0;

  void onPointerDown() override;
};

}  // namespace mv
