// The box connecting game: sections played in a random order, each showing two columns of boxes
// (animals and numbers) that pop up a pair at a time at shuffled places. The child joins each
// animal box to the number box of its pair with a line (LineScript); each joined pair is praised
// and its number spoken, the fourth ends the section, and after the last section the child gets
// 20 coins and a closing box with the coin texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/routine.h"

namespace mv {

class AudioSource;
class Button;

namespace connect {

inline constexpr double kPopStep = 0.2;
inline constexpr double kPraiseDelay = 2;
inline constexpr double kSectionChange = 3;
inline constexpr double kLastSectionPause = 1.6;
inline constexpr int32_t kRewardCoins = 20;
inline constexpr int32_t kPairsPerSection = 4;

// The texts of the closing box: child 1 tells the coins won, child 2 the total.
std::string coinsWonText(int32_t coins, bool best);
std::string coinsTotalText(int32_t total);

}  // namespace connect

class gamecontroller38 : public Component {
  MV_CLASS(gamecontroller38)
 public:
  std::vector<Ref<Button>> Menu_button;
  Ref<AudioSource> winsection;
  Ref<AudioSource> winfinal;
  std::vector<Ref<GameObject>> sections;
  Ref<GameObject> finalBox;
  bool showhand = false;
  int32_t counterSections = 0;

  // Starts the change to the next section, or the final reward after the last one.
  void sectionCompleted();
  void destLines();
  Routine winCoins(int32_t c, bool best);
  void changeScene(int32_t a);
  void ShuffleArray(std::vector<Ref<GameObject>>& objects);

  void awake() override;
  void start() override;

 private:
  Routine nextSection();
  Routine lastSection();
};

class minigamecontroller38 : public Component {
  MV_CLASS(minigamecontroller38)
 public:
  std::vector<Ref<GameObject>> AnimalBoxes;
  std::vector<Ref<GameObject>> NumberBoxes;
  std::vector<std::string> numberSounds;  // clip paths; [k - 1] speaks pair number k
  std::vector<Ref<GameObject>> AnimalPositions;
  std::vector<Ref<GameObject>> NumberPositions;
  Ref<AudioSource> win;
  Ref<AudioSource> win2;
  Ref<AudioSource> show;
  Ref<AudioSource> tut;
  Ref<AudioSource> audioSource;
  int32_t counterLines = 0;
  int32_t countershow = 0;

  void lineCreated(int32_t witch);
  Routine Liner(int32_t witch);
  Routine showboxes();
  void ShufflePositions(std::vector<Ref<GameObject>>& places);
  void AssignPositions(const std::vector<Ref<GameObject>>& boxes, const std::vector<Ref<GameObject>>& places);

  void onEnable() override;
};

}  // namespace mv
