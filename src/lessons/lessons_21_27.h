// Lessons 21, 22 and 27: their controllers and pieces. All three show five stage groups `games`
// in turn after a quick speaker intro (a tick every second), and in each stage one right touch or
// drop opens the next stage after a short delay.
//   Lesson 21 (living shapes): four shapes carried onto their outlines, each outline going as its
//     shape covers it; the shapes come alive one after another; four touch stages, one shape to
//     find in each. 10 coins.
//   Lesson 22 (what it grows into): a long narrated opening animation, then four touch stages in
//     which the right object turns into what it grows into. 13 coins.
//   Lesson 27 (shadows): five stages in which the child carries a shape onto its own shadow
//     among others. 10 coins.
// The controllers derive from FiveStageLesson (itself a NarratedLesson); lessons 22 and 27
// through PraisedStageLesson, whose stage reports each play a praise clip. The drag pieces of
// lessons 21 and 27 share VoicedPiece. The fields here are the lesson's own, in the order scenes
// list them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "lessons/lessons_13_15.h"
#include "lessons/lessons_9_12.h"
#include "platform/component.h"

namespace mv {

class AudioSource;
class Collider2D;

namespace lesson {

// The sound on a piece's own object: whether it plays, and playing it from its start.
bool voiceSpeaks(const Component& piece);
void playVoice(Component& piece);

// Five stage groups after an intro that ticks on `scount2` every second from 1 s on. Stage k
// (2 to 5) opens by `game`k: it plays the stage's instruction, switches `games` [k - 2] off and
// `games` [k - 1] on. The menu return switches `games` [2] off first.
class FiveStageLesson : public NarratedLesson {
  MV_DERIVED_CLASS(FiveStageLesson, NarratedLesson)
 public:
  std::vector<Ref<GameObject>> games;
  int32_t scount2 = 0;

  FiveStageLesson();
  void game2() { openStage(2); }
  void game3() { openStage(3); }
  void game4() { openStage(4); }
  void game5() { openStage(5); }
  // No step of these lessons calls it; the scene may: `dialog` [2], "you win" and the menu return
  // 5 s later, with no coins.
  void finalWin();
  void laodMain() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("games", &FiveStageLesson::games)
        .field("scount2", &FiveStageLesson::scount2)
        .op("game2", &FiveStageLesson::game2)
        .op("game3", &FiveStageLesson::game3)
        .op("game4", &FiveStageLesson::game4)
        .op("game5", &FiveStageLesson::game5)
        .op("finalWin", &FiveStageLesson::finalWin);
  }

 protected:
  int instructionShift = 1;  // stage k's instruction is `dialog` [k - shift]

 private:
  void openStage(int k);
};

// A five-stage lesson whose every stage report plays a praise clip of `narition` at once and
// schedules what follows by the lesson's table; `game6` awards the lesson's coins and returns to
// the menu 3 s later. It starts its intro, then marks the first play; the lips move every frame.
class PraisedStageLesson : public FiveStageLesson {
  MV_DERIVED_CLASS(PraisedStageLesson, FiveStageLesson)
 public:
  std::vector<Ref<AudioSource>> narition;

  void start() override;
  void update() override;

  // Report `witch` (1 based) of the table; other numbers do nothing. Every report is acted on.
  void checkgame(int32_t witch);
  void game6();

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    FiveStageLesson::describeBase(c);
    c.field("narition", &PraisedStageLesson::narition)
        .op("checkgame", &PraisedStageLesson::checkgame)
        .op("game6", &PraisedStageLesson::game6);
  }

 protected:
  int32_t coins = 0;
  std::span<const StageFollow> follows;  // item w - 1: what report w does
};

// A drag piece of these lessons: carried onto the one object named `witchtarget`, it goes back
// to `falsepos` only when let go on anything else; placed, it plays the sound on its own object.
// Every frame the speaker's lips follow that sound.
template <class Lesson>
class VoicedPiece : public StageReportingPiece<Lesson> {
 public:
  void update() override {
    StageReportingPiece<Lesson>::update();
    lipSync(this->world(), voiceSpeaks(*this));
  }

 protected:
  void onRightDrop() override { playVoice(*this); }
};

}  // namespace lesson

// ---------------------------------------------------------------------------- lesson 21

class gamecontroller21 : public lesson::FiveStageLesson {
  MV_DERIVED_CLASS(gamecontroller21, lesson::FiveStageLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;  // the four shapes that come alive
  int32_t scount = 0;
  int32_t counter = 0;  // right drops of the first stage

  gamecontroller21();
  void start() override;
  void update() override;

  void game1();
  // Repeating from the fourth drop on: the next shape comes alive.
  void ShapeAnimation();
  // 1: the four shapes placed; 2 to 4: a shape found; 5: the last one found, the win.
  void checkgame(int32_t witch);

 private:
  void kickOff() override;
};

// A shape carried onto its outline; the outline goes under it, so it cannot be used again. It
// counts on its lesson instead of reporting its stage.
class dragGame21 : public lesson::VoicedPiece<gamecontroller21> {
  MV_DERIVED_CLASS(dragGame21, lesson::VoicedPiece<gamecontroller21>)
 public:
  void onTriggerStay(Collider2D& other) override;

 private:
  void report() override;
  void onRightDrop() override;
  GameObject* contact_ = nullptr;  // what the piece lies on in this check
};

// A thing to touch: found, its sprite (hidden until now) shows, it locks and its stage reports.
class touchGame21 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchGame21, lesson::TouchPiece)
 public:
  Ref<gamecontroller21> gm;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 22

class gamecontroller22 : public lesson::PraisedStageLesson {
  MV_DERIVED_CLASS(gamecontroller22, lesson::PraisedStageLesson)
 public:
  gamecontroller22();

  // Sets the opening animation of `games` [0] going.
  void game1();

 private:
  void kickOff() override;
};

// A thing to touch: the right one reports its stage and gives way to its `answer` picture.
class touchGame22 : public lesson::TouchPiece {
  MV_DERIVED_CLASS(touchGame22, lesson::TouchPiece)
 public:
  Ref<gamecontroller22> gm;
  Ref<GameObject> answer;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 27

class gamecontroller27 : public lesson::PraisedStageLesson {
  MV_DERIVED_CLASS(gamecontroller27, lesson::PraisedStageLesson)
 public:
  gamecontroller27();

  void game1();

 private:
  void kickOff() override;
};

// A shape carried onto its shadow; the shadow stays, and the shape reports its stage.
class dragGame27 : public lesson::VoicedPiece<gamecontroller27> {
  MV_DERIVED_CLASS(dragGame27, lesson::VoicedPiece<gamecontroller27>)
 public:
  void onTriggerStay(Collider2D& other) override;
};

}  // namespace mv
