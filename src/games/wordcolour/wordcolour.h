// Word colouring: levels that follow one another in one scene. In each level the shapes of a word
// (its letters) appear one after another in pale outline, a narration plays, and a pen and a
// paint bucket come in. The child dips the pen into the bucket and rubs it over each shape; a
// shape under a loaded pen speaks once per press and fills with colour after a second of rubbing.
// When the level's shapes are all coloured the child gets 6 coins and praise, the coloured word
// plays its closing animation and the next level opens; the last level returns to the menu.
//
// `forthGameController` runs one level (one per level object); `dragWord` is the level's pen.
// Every array a level indexes holds seven entries, shape k at index k.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"

namespace mv {

class AudioSource;
class SpriteRenderer;

class forthGameController : public Component {
  MV_CLASS(forthGameController)
 public:
  static constexpr int kShapes = 7;

  std::vector<Ref<GameObject>> words;
  std::vector<Ref<GameObject>> porrang;
  Ref<GameObject> ghalm;
  Ref<GameObject> satl;
  Ref<GameObject> lastLevel;
  Ref<GameObject> nextLevel;
  Ref<AudioSource> narition;
  Ref<AudioSource> naritionEn;
  Ref<AudioSource> naritiontout;
  std::vector<Ref<AudioSource>> audiotrue;
  int32_t scount = 0;
  int32_t scount2 = 0;
  int32_t wordsCount = 0;
  int32_t conuter = 0;
  bool win = false;
  bool lastGame = false;

  void start() override;
  void update() override;

  void showsatl();
  void showgame();
  void winPlayer();
  void count();
  void afterwin();
};

class dragWord : public Component {
  MV_CLASS(dragWord)
 public:
  static constexpr int kShapes = forthGameController::kShapes;

  std::vector<Ref<SpriteRenderer>> finalcolor;
  std::vector<Ref<GameObject>> finalObject;
  std::vector<Ref<GameObject>> kmRngObject;
  bool hide = false;
  float alphaSpeed = 1;
  std::string colorname;
  std::vector<std::string> alphabetName;
  std::vector<float> _alpha = std::vector<float>(kShapes);
  bool pickedcolor = false;
  std::vector<bool> isRightplace = std::vector<bool>(kShapes);
  std::vector<bool> win = std::vector<bool>(kShapes, true);
  std::vector<bool> isplay = std::vector<bool>(kShapes, true);
  Ref<GameObject> mycolor;
  Ref<forthGameController> Gamecontroller;

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onPointerUp() override;
  void onTriggerStay(Collider2D& other) override;

  void rotate(int32_t a);

 private:
  void fit();
  void paint(int k);
  void soundRule();
  void stopSounds();

  bool held_ = false;  // pressed, and not released since
};

}  // namespace mv
