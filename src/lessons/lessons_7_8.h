// Lessons 7 and 8: their controllers and pieces.
//   Lesson 7 (free drawing): the child draws with a finger on three pictures in turn, each with
//     a time allowance counted down on screen; when it runs out drawing stops and a continue
//     button leads to the next picture, clearing the strokes. After the third, 5 coins.
//   Lesson 8 (counting): seven objects counted by touch, three objects dragged onto targets of
//     their own, eight objects dragged onto eight like targets; every counted answer speaks the
//     next number, in the order the child answers. A number board and a continue button close
//     it; 3 coins.
// Each controller derives from NarratedLesson, which holds `dialog`, `loadingScreen`, `slider`,
// `sceneIndex`, `witchLevel`, `howMuch`, the intro, the lip sync and the menu return; the fields
// here are the lesson's own, in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"

namespace mv {

class AudioSource;
class Collider2D;
class Text;

// ---------------------------------------------------------------------------- lesson 7

class gamecontroller7 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller7, NarratedLesson)
 public:
  bool showSpeakerCh = false;
  // The prefab one stroke is made from: an object with a trail, tagged "trail". Strokes are
  // copies named "<name>(Clone)", which is how clearing finds them.
  std::string trailTemplate;
  Ref<GameObject> currentTrail;  // the stroke being drawn; none between touches
  int32_t scount = 0;            // intro step
  int32_t scount2 = 0;           // picture: 0, 1, 2 (3 once won)
  Ref<GameObject> firstgame;
  Ref<GameObject> seceondgame;
  Ref<GameObject> thirdgame;
  Ref<GameObject> nextBtn;
  Ref<Text> timer;
  float timeRemaining = 0;
  std::vector<float> levelTime;  // seconds allowed for each picture
  bool line = true;              // drawing is allowed

  gamecontroller7();
  void start() override;
  void update() override;

  // The continue button: the next picture, or the win after the third.
  void nextGame();
  // The time is up: no more drawing on this picture, the continue button shows.
  void dontline();

 private:
  bool speakerWalks() const override { return showSpeakerCh; }
  void draw();
  void countDown();
  void openPicture(GameObject* off, GameObject* on, int clip, int32_t picture);
  void clearStrokes();
};

// ---------------------------------------------------------------------------- lesson 8

class gamecontroller8 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller8, NarratedLesson)
 public:
  std::vector<Ref<AudioSource>> num;  // num [n - 1] says the number n
  std::vector<Ref<GameObject>> foot;  // the objects counted by touch
  Ref<GameObject> animFirst;
  Ref<GameObject> bck2;
  Ref<GameObject> seceondgame;
  Ref<GameObject> thirdgame;
  Ref<GameObject> numbers;
  Ref<GameObject> btnNextGame;
  int32_t scount2 = 0;
  bool win1 = true;
  bool win2 = true;
  bool win3 = true;
  int32_t counter1 = 0;
  int32_t counter2 = 0;
  int32_t counter3 = 0;

  gamecontroller8();
  void start() override;
  void update() override;

  void showAnim();
  void playgame();
  void secondgame();
  void thirdgamebegan();
  // Speaks the number counter i (1, 2 or 3) has reached; the counter is left as it is.
  void playnum(int32_t i);
  void shownumbers();

 private:
  void kickOff() override;
};

// A counted object: each press counts once.
class touchGame_8 : public Component {
  MV_CLASS(touchGame_8)
 public:
  Ref<gamecontroller8> gm;
  int32_t witchgame = 0;  // whose number the press speaks

  void onPointerDown() override;
};

// An object carried onto the one target of its name.
class dragGame_8 : public lesson::DragPiece {
  MV_DERIVED_CLASS(dragGame_8, lesson::DragPiece)
 public:
  Ref<GameObject> mypos;
  Ref<GameObject> falsepos;
  std::string witchtarget;
  Ref<gamecontroller8> gm;

  void onTriggerStay(Collider2D& other) override;
};

// An object carried onto any free target named "myt".
class dragGame_8_2 : public lesson::DragPiece {
  MV_DERIVED_CLASS(dragGame_8_2, lesson::DragPiece)
 public:
  Ref<gamecontroller8> gm;

  void start() override;
  void onTriggerStay(Collider2D& other) override;
};

}  // namespace mv
