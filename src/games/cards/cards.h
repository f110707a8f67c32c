// The memory cards game: a grid of face-down cards dealt from one of four picture sets; the
// child turns two at a time, a pair of equal pictures stays face up and counts, any other pair
// turns back after half a second. The running total of pairs found outlives the scene under
// "shebahatScore". The scene holds one card; the deal makes the others as copies of it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/routine.h"

namespace mv {

class AudioSource;
class Text;
class MainCard;

namespace cards {

// The picture numbers of set s, in deal order; a deal of n pairs takes the first n of them.
inline constexpr std::array<std::array<int32_t, 4>, 4> kPictureSets{{{4, 5, 6, 7}, {0, 1, 2, 3}, {2, 1, 7, 4}, {6, 5, 1, 2}}};
inline constexpr const char* kScoreKey = "shebahatScore";
inline constexpr double kTurnBackDelay = 0.5;
inline constexpr double kWinPanelDelay = 1.5;

// The deal list of `pairs` pairs from set `set`: each picture number twice in a row; empty for a
// count other than 2, 3 or 4 or a set outside 0..3.
std::vector<int32_t> dealList(int set, int32_t pairs);

}  // namespace cards

class SceneController : public Component {
  MV_CLASS(SceneController)
 public:
  int32_t gridRows = 2;
  int32_t gridCols = 4;
  float offsetX = 4;
  float offsetY = 5;
  int32_t WinCounter = 0;
  Ref<MainCard> originalCard;
  std::vector<std::string> images;  // sprite names by picture number
  Ref<GameObject> winP;
  Ref<AudioSource> succes;
  std::string nextScene;
  bool win = false;
  std::string witchLevel;
  int32_t howMuch = 0;
  Ref<MainCard> _firstRevealed;
  Ref<MainCard> _secondRevealed;
  int32_t _score = 0;
  int32_t _scoreToShow = 0;
  Ref<Text> scoreLabel;

  // A card may be turned while no second card of a pair is turned.
  bool canReveal() const { return !_secondRevealed; }
  void CardRevealed(MainCard* card);
  Routine CheckMatch();
  // A shuffled copy; the input stays as it is.
  std::vector<int32_t> ShuffleArray(const std::vector<int32_t>& numbers);
  void winPanel();
  void Restart();
  void goMain();
  void goNext();

  void start() override;
  void update() override;

 private:
  void deal();
  void showScore();
};

class MainCard : public Component {
  MV_CLASS(MainCard)
 public:
  Ref<SceneController> controller;
  Ref<GameObject> Card_Back;
  int32_t _id = 0;

  int32_t id() const { return _id; }
  void ChangeSprite(int32_t id, const std::string& image);
  void Unreveal();

  void onPointerDown() override;
};

}  // namespace mv
