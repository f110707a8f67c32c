// The addition and subtraction drag games: ten small problems, each answered by dragging one of
// five number tiles into the answer slot. `gameManager1` runs addition, `gameManager1Mines`
// subtraction; they share every field and operation (ArithmeticGame) and differ in how a problem
// is drawn and in the timings of what follows a solved one. The number pieces (`dragObject`) are
// the answer tiles, which the child drags, and the number plates of the problem, which speak
// their number when tapped.
//
// A piece carries its number twice: as the text on its child 0 and as the name of its layer
// ("0" to "20"), which is what a tapped plate reads back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace mv {

class AudioSource;
class SpriteRenderer;

namespace lesson {

// The class-wide instance of T: the first component of T created while none of its class is
// alive takes it.
template <class T>
void claimInstance(T& self) {
  if (!self.world().template shared<T>()) self.world().setShared(&self);
}

// One problem as drawn: the two operands, the result and where the pool of wrong candidates
// starts (it runs up to 19).
struct Problem {
  int32_t first = 0;
  int32_t second = 0;
  int32_t result = 0;
  int32_t poolFirst = 1;
};

// One step of a completion or closing sequence, `after` seconds after the step before it (0: in
// the same frame).
struct TimedStep {
  enum Kind { SpeakResult, ShowResult, MarkSound, NextProblem, HideAll, ShowBox, BoxTouchable };
  double after;
  Kind kind;
};

// What the two games share. A game states its sequences and its drawing rule.
class ArithmeticGame : public Component {
  MV_CLASS(ArithmeticGame)
 public:
  static constexpr int kProblems = 10;
  static constexpr int kTiles = 5;
  static constexpr int kCandidates = 7;

  std::string menuName;
  Ref<AudioSource> audioSource;
  std::vector<Ref<GameObject>> questions;  // first operand, second operand, result
  std::vector<Ref<GameObject>> answers;    // the five tiles
  std::vector<Ref<SpriteRenderer>> checkMark;
  std::vector<std::string> AnswerVoice;  // clip n says the number n
  std::vector<std::string> FanteziVoice;
  std::string roshan;  // the lit mark's sprite
  Ref<GameObject> closingBox;
  std::vector<Ref<AudioSource>> gameSounds;  // mark sound, final win, right answer
  Ref<GameObject> positiontrue;              // the answer slot
  std::vector<std::string> numbers = std::vector<std::string>(3 + kCandidates);
  int32_t counter = 0;
  bool win = false;
  std::string witchLevel;
  int32_t howMuch = 0;

  void start() override;
  void update() override;

  void makeScene();
  Routine changeGame();
  Routine winCoins(int32_t c);
  Routine winGame();
  void playQuestionSound(int32_t a);
  void playFanteziSound(int32_t a);
  void StopFantezi();
  void gotoHome();

  // Whether a placed tile leaves the screen when it goes back to its start.
  bool hidesPlacedTile() const { return pace.hidesPlacedTile; }
  // Whether `o` is the answer slot (or holds it).
  bool isSlot(const GameObject& o) const;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("menuName", &ArithmeticGame::menuName)
        .field("audioSource", &ArithmeticGame::audioSource)
        .field("questions", &ArithmeticGame::questions)
        .field("answers", &ArithmeticGame::answers)
        .field("checkMark", &ArithmeticGame::checkMark)
        .field("AnswerVoice", &ArithmeticGame::AnswerVoice)
        .field("FanteziVoice", &ArithmeticGame::FanteziVoice)
        .field("roshan", &ArithmeticGame::roshan)
        .field("closingBox", &ArithmeticGame::closingBox)
        .field("gameSounds", &ArithmeticGame::gameSounds)
        .field("positiontrue", &ArithmeticGame::positiontrue)
        .field("numbers", &ArithmeticGame::numbers)
        .field("counter", &ArithmeticGame::counter)
        .field("win", &ArithmeticGame::win)
        .field("witchLevel", &ArithmeticGame::witchLevel)
        .field("howMuch", &ArithmeticGame::howMuch)
        .op("makeScene", &ArithmeticGame::makeScene)
        .op("changeGame", &ArithmeticGame::changeGame)
        .op("winCoins", &ArithmeticGame::winCoins)
        .op("winGame", &ArithmeticGame::winGame)
        .op("playQuestionSound", &ArithmeticGame::playQuestionSound)
        .op("playFanteziSound", &ArithmeticGame::playFanteziSound)
        .op("StopFantezi", &ArithmeticGame::StopFantezi)
        .op("gotoHome", &ArithmeticGame::gotoHome);
  }

 protected:
  // The game's own timings, set by its constructor.
  struct Pace {
    std::vector<TimedStep> completion;  // after problems 1 to 9
    std::vector<TimedStep> closing;     // after the tenth
    bool hidesPlacedTile = false;
  };
  Pace pace;

  // The next problem's numbers; counts it in `counter`.
  virtual Problem drawProblem() = 0;

  // A uniform whole number from `min` to `max`, both included, from the app's one random source.
  int32_t draw(int32_t min, int32_t max);

 private:
  Routine runSteps(const std::vector<TimedStep>& steps);
  void step(TimedStep::Kind kind);
  void lightMark(const char* state);
  void showProblem(const Problem& p);
};

}  // namespace lesson

class gameManager1 : public lesson::ArithmeticGame {
  MV_DERIVED_CLASS(gameManager1, lesson::ArithmeticGame)
 public:
  static gameManager1* instance(World& w) { return w.shared<gameManager1>(); }
  gameManager1();
  void awake() override { lesson::claimInstance(*this); }

 protected:
  lesson::Problem drawProblem() override;
};

class gameManager1Mines : public lesson::ArithmeticGame {
  MV_DERIVED_CLASS(gameManager1Mines, lesson::ArithmeticGame)
 public:
  static gameManager1Mines* instance(World& w) { return w.shared<gameManager1Mines>(); }
  gameManager1Mines();
  void awake() override { lesson::claimInstance(*this); }

 protected:
  lesson::Problem drawProblem() override;
};

// A number piece: an answer tile (`canDrag` set in the scene) or a number plate.
class dragObject : public Component {
  MV_CLASS(dragObject)
 public:
  bool ifMines = false;
  bool canDrag = false;
  bool truepos = false;
  Vec2 StartPosition{};

  static dragObject* instance(World& w) { return w.shared<dragObject>(); }

  void awake() override { lesson::claimInstance(*this); }
  void start() override;
  void update() override;
  void onPointerDown() override;
  void onPointerDrag() override;
  void onPointerUp() override;
  void onTriggerStay(Collider2D& other) override;

  void resetGame();
  Routine afterTruePosition();

 private:
  lesson::ArithmeticGame* game() const;
  void backToStart();
  void showMarker(bool on);

  bool tile_ = false;  // a tile from its start; a plate never becomes one
  bool held_ = false;  // pressed, and not sent back since
};

}  // namespace mv
