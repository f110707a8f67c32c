// Lessons 4 to 6: their controllers and pieces.
//   Lesson 4 (colours and friends): a narrated colour animation, then six characters, each dragged
//     onto the one object whose name holds its word; six right drops win 5 coins. It has no speaker
//     and no lip sync: its opening clip plays as the scene starts.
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

class drag_game4 : public Component {
  MV_CLASS(drag_game4)
 public:
  Ref<GameObject> mypos;
  std::string witchtarget;
  bool isdrag = false;
  Ref<gamecontroller4> gm;
  Ref<AudioSource> oups;

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;

 private:
  // The finger that pressed the piece still carries it; a wrong contact takes it out of the
  // finger's hold until the next press, or the drag would carry it straight back.
  bool held_ = false;
};

}  // namespace mv
