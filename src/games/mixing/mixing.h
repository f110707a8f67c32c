// The colour mixing game: each level shows a fruit without its colour, a bucket and three paint
// pots. Two pots poured into the bucket that make the fruit's colour bring in a pen; the pen,
// dipped in the bucket and rubbed over the picture, paints the colour back and wins the level.
//
//   thirdGameController  one per level object: start wait, pots, judging pairs, praise, pen, win
//   TargetInstructure    the bucket: registers every pour and shows the paint layers
//   dragTarkib           a paint pot: dragged onto the bucket, pours, goes home
//   dragGhalam           the pen: dipped in the bucket, then painting the picture's colour in
//   thirdUiManager       the home operation that closes every level
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace mv {

class AudioSource;
class Collider2D;
class SpriteRenderer;

class thirdGameController : public Component {
  MV_CLASS(thirdGameController)
 public:
  std::string tag1, tag2;
  std::string tagtarget1, tagtarget2;
  Ref<GameObject> winObject;
  Ref<GameObject> trueColor;
  Ref<GameObject> falsecolor1, falsecolor2, falsecolor3;
  int32_t counter = 0;
  int32_t scount = 0;
  std::vector<Ref<GameObject>> innerColler;
  std::vector<Ref<AudioSource>> falseSound;
  std::vector<Ref<AudioSource>> trueSound;
  Ref<AudioSource> naritiontout;
  Vec3 PosSatl{}, ScaleSatl{1, 1, 1};
  Vec3 posMive{}, scaleMive{1, 1, 1};
  Ref<GameObject> num1, num2;
  Ref<GameObject> mainsatl;
  Ref<GameObject> ghab;
  Ref<GameObject> rangAsli;
  Ref<GameObject> rangEzafe;
  Ref<GameObject> ghalam;
  Ref<GameObject> miveAsli;
  Ref<GameObject> m_nextLevel;
  Ref<GameObject> pereviosLevel;
  int32_t waitStartTime = 0;
  bool win = true;
  bool wrong = true;
  bool iscancel = false;

  // The level starts each time its object is switched on.
  void onEnable() override;
  // Judges the pair once two pours have come in.
  void update() override;

  void restGame();
  Routine MystartGame();
  void showgame();
  // Fades the picture's colour away, then brings in the bucket and the pots.
  Routine showPicture();
  void showsatl();
  void setTag(std::string mytarget);
  void showtruecolor();
  Routine MytrueNarition();
  void hideinnercoler();
  void hideobject();
  void ghalamm();
  void showfalse();
  // The bucket shakes and is emptied.
  Routine shake();
  void FinalWin();
  void winoff();
  void nextLevel();
  void cancel();

 private:
  void showPots(bool on);
  bool rightPair() const;
};

class TargetInstructure : public Component {
  MV_CLASS(TargetInstructure)
 public:
  std::vector<Ref<GameObject>> innerColor;
  int32_t count = 0;
  int32_t m_color = 0;
  std::vector<std::string> mytag;
  Vec3 mypos{};
  Ref<thirdGameController> gamecontroller;

  void start() override;
  void onTriggerStay(Collider2D& other) override;
  void goidle();
};

class dragTarkib : public Component {
  MV_CLASS(dragTarkib)
 public:
  bool issetidle = true;
  Vec3 targetPos{};
  float offsett = 0.1f;
  Ref<GameObject> target;
  Ref<AudioSource> snd;
  bool isrightplace = false;
  int32_t toutorial = 0;
  // Declared for the scenes' sake; nothing of this game reads them.
  Vec2 screenPoint{}, offset{};
  int32_t witchColorPeak = 0;
  Ref<Collider2D> coll;
  std::string kamrang = "null";

  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;
  void gonomal();
  void next();
};

class dragGhalam : public Component {
  MV_CLASS(dragGhalam)
 public:
  Ref<SpriteRenderer> sprite;
  bool hide = false;
  float alphaSpeed = 1;
  float _alpha = 0;
  bool isRightPlace = false;
  bool win = true;
  bool pickedcolor = false;
  Ref<thirdGameController> gameController;
  Ref<GameObject> mycolor;

  void onEnable() override;
  void update() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;
  void afterwin();

 private:
  void moveAlphaToward(float goal);
};

class thirdUiManager : public Component {
  MV_CLASS(thirdUiManager)
 public:
  std::vector<Ref<GameObject>> games;
  std::vector<Ref<GameObject>> gamesManager;

  void home();
};

}  // namespace mv
