// The new-objects memory game: the child sees `randomFirst` objects for eleven seconds, the screen
// goes dark for a moment and more objects join them; the child must touch every new one. Touching
// them all wins 7 coins and the closing box; touching one of the first objects loses, marks the
// new ones and plays the scene again five seconds later with a fresh draw.
//
// `minigamecontroller33` runs the game (one per scene, the shared instance); `touchGame33` sits on
// every object that may be shown and reports its touch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace mv {

class Animator;
class AudioSource;

class minigamecontroller33 : public Component {
  MV_CLASS(minigamecontroller33)
 public:
  static minigamecontroller33* instance(World& w) { return w.shared<minigamecontroller33>(); }

  int32_t randomFirst = 0;
  std::vector<Ref<GameObject>> m_objects;
  Ref<Animator> blackScene;
  int32_t randomShow = 0;
  int32_t howMuch = 0;
  int32_t counterGame = 0;
  Ref<AudioSource> audioSource;
  std::vector<std::string> sounds;  // [1] opening narration, [2] win, [3] wrong touch
  Ref<GameObject> finalBox;
  Ref<GameObject> homeBtn;
  std::string menuName;
  std::string witchLevel;
  int32_t howMuchs = 0;
  RoutineHandle co;
  Ref<GameObject> shuffleItem;

  void awake() override;
  void onEnable() override;
  void start() override;

  Routine startGame();
  void makeGame(bool started);
  void detectGame(bool istrue);
  void winGame();
  void Shuffle();
  void replay();
  void gotoHome();

 private:
  Routine winSequence();
  Routine loseSequence();
  void playSound(size_t i);
  bool stillHere() const;
};

class touchGame33 : public Component {
  MV_CLASS(touchGame33)
 public:
  bool istrue = false;

  void onEnable() override;
  void onPointerDown() override;
};

}  // namespace mv
