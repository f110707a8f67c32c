// Lessons 1 to 3: their controllers and pieces.
//   Lesson 1 (shapes): four characters introduced one at a time, each lit and the only one that can
//     be touched; then four pieces slid sideways into a frame, each swapping with its target.
//   Lesson 2 (hats): four hats counted by touch, one hat dragged onto a target, then two hats for
//     two characters; 5 coins and "played".
//   Lesson 3 (colours): six characters, a group dance, then three questions in a fixed order; 7 coins.
// Each controller derives from NarratedLesson, which holds `dialog`, `loadingScreen`, `slider`,
// `sceneIndex`, `witchLevel`, `howMuch`, the intro, the lip sync and the menu return; the fields
// here are the lesson's own, in the order scenes list them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"
#include "platform/math.h"

namespace mv {

class AudioSource;
class Slider;
class Collider2D;

// ---------------------------------------------------------------------------- lesson 1

class gamecontroller1 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller1, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;
  std::vector<Ref<GameObject>> charrecter_level2;
  std::vector<Ref<GameObject>> light;
  Ref<GameObject> back_l2;
  Ref<GameObject> ghab;
  int32_t scount = 0;
  int32_t scount2 = 0;
  int32_t introdu = 0;
  int32_t L2 = 0;
  int32_t witchCH = 0;
  bool doing = false;
  bool win = false;

  gamecontroller1();
  void start() override;
  void update() override;

  void appearObject();
  void intrudioce();
  void nextgame();
  void startLevel2();
  void doLevel2();
  void winL2();

 private:
  void kickOff() override;
  // The touch of character `witchCH` (1 to 4) that the controller takes up.
  void takeTouch();
};

class touch_game1 : public Component {
  MV_CLASS(touch_game1)
 public:
  Ref<gamecontroller1> gm;
  int32_t witch = 0;

  void start() override;
  void onPointerDown() override;
};

class drag_game1 : public Component {
  MV_CLASS(drag_game1)
 public:
  std::string TargeName;
  Ref<GameObject> targetPos;
  Vec3 pos{};
  bool isdrag = false;
  bool isRightPlace = true;
  Vec3 dist{};
  Vec3 startPos{};
  float posX = 0, posZ = 0, posY = 0;
  Ref<gamecontroller1> gm;

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;
};

// ---------------------------------------------------------------------------- lesson 2

class dragGame_2;

class gamecontroller2 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller2, NarratedLesson)
 public:
  bool freeGame = false;
  std::vector<Ref<GameObject>> hats;
  std::vector<Ref<GameObject>> hats2;
  Ref<GameObject> backL2;
  Ref<GameObject> target2;
  std::vector<Ref<dragGame_2>> drag;
  std::vector<Ref<GameObject>> charrecter;
  int32_t scount = 0;
  int32_t scount2 = 0;
  int32_t mycount = 0;
  int32_t mycountL2 = 0;
  int32_t counter = 0;
  bool win = false;
  bool winL2 = false;

  gamecontroller2();
  void start() override;
  void update() override;

  void appearObject();
  void count();
  void countL2();
  void nextgame();
  void startLevel2();
  void showLevel2();
  void finalWin();

 private:
  void kickOff() override;
};

class dragGame_2 : public Component {
  MV_CLASS(dragGame_2)
 public:
  bool isLevel2 = false;
  bool isdrag = false;
  bool isRightPlace = true;
  Ref<GameObject> targetPos;
  Ref<GameObject> targetPos2;
  Ref<gamecontroller2> gm;
  Ref<AudioSource> bamaze;
  bool allowtouch = false;
  bool allowDrag = false;

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;

 private:
  void lockAt(GameObject* place);
};

class touchgame_2 : public Component {
  MV_CLASS(touchgame_2)
 public:
  Ref<gamecontroller2> gm;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 3

class gamecontroller3 : public NarratedLesson {
  MV_DERIVED_CLASS(gamecontroller3, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;
  Ref<GameObject> charrecterGroup;
  int32_t scount = 0;
  int32_t scount2 = 0;
  int32_t counter = 0;
  int32_t mycount = 0;

  gamecontroller3();
  void start() override;
  void update() override;

  void appearObject();
  void playanim();
  void nextgame();
  void checkgame();
  void nextgame2();
  void nextgame3();
  void finalWin();

 private:
  void kickOff() override;
};

class touch_game3 : public Component {
  MV_CLASS(touch_game3)
 public:
  int32_t witch = 0;
  Ref<gamecontroller3> gm;

  void onPointerDown() override;
  void falseanim();
};

}  // namespace mv
