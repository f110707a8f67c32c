// Colouring with pens: the child picks an animal, then in each of its levels dips the pen into
// one of three pots and brings it to the pale picture. The right colour fills the picture in,
// the animal plays and the next level opens; a wrong one shakes the picture.
//
//   firstGameController  one per level object: start wait, random pots, right and wrong colour,
//                        the animal's turn, coins, the next level
//   Drag                 the pen: follows the finger, dips, reports the colour at the picture
//   firstUIController    the animal menu and the home operation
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

class firstGameController : public Component {
  MV_CLASS(firstGameController)
 public:
  std::vector<Ref<AudioSource>> naritionFalse;
  Ref<AudioSource> naritionTrue;
  Ref<AudioSource> naritiontout;
  std::vector<Ref<GameObject>> satl, satl2, satl3;
  int32_t choosedSatl = 0;
  int32_t waitTime = 0;
  Ref<GameObject> animalAnim;
  Ref<GameObject> previousLevel;
  Ref<GameObject> NextLevel;
  Ref<GameObject> ghalam;
  Ref<GameObject> winAnim;
  int32_t toutorial = 0;
  int32_t MyIndex1 = 0, MyIndex2 = 0, MyIndex3 = 0, MyIndex4 = 0, MyIndex5 = 0;
  int32_t waitStartTime = 0;
  Ref<GameObject> rangro;
  Ref<GameObject> rangEzafe;
  Ref<GameObject> posSatlinner;
  bool isWin = false;
  bool isCancel = false;
  bool isnariotionFalsePlay = false;

  // The level starts each time its object is switched on.
  void onEnable() override;

  void restGame();
  Routine MystartGame();
  void showgame();
  void trueChoice();
  void lose();
  void falseAnim();
  Routine playAnimal();
  void playbackAgain();
  void loadNextLevel();
  void cancel();
  // The picture fills in, then the pots and the pen go and the win effect comes.
  Routine trueRoutine();
  // The picture shakes; the first wrong colour of a level is also narrated.
  Routine falseRoutine();

 private:
  template <class F>
  void eachPot(F&& f);
  AudioSource* music() const;
};

class Drag : public Component {
  MV_CLASS(Drag)
 public:
  Vec2 screenPoint{}, offset{};
  bool isRightPlace = false;
  bool issetidle = false;
  std::vector<Ref<GameObject>> nok;
  Ref<firstGameController> firstgame;
  int32_t witchColorPeak = 0;
  Ref<Collider2D> coll;
  std::string kamrang = "null";

  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onTriggerStay(Collider2D& other) override;
  void setIdle();
};

class firstUIController : public Component {
  MV_CLASS(firstUIController)
 public:
  Ref<GameObject> menu;
  Ref<GameObject> homebtn, exitbtn;
  std::vector<Ref<GameObject>> games, gamesController, Animals;

  void witchColor(int32_t w);
  // Buttons pass the animal by its object's name.
  void witchAnimal(std::string animal);
  void openAnimal(GameObject* animal);
  void home();
};

}  // namespace mv
