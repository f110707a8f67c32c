// Lessons 9 to 12: their controllers and pieces. All four run stage groups (`games`) one after
// the other, each opened by `game1` ... `game6`; the pieces report right answers and the
// controller schedules the next stage, until the menu return.
//   Lesson 9 (big and small): six stages, touch and drag in turn; one right answer ends a stage.
//   Lesson 10 (animals' homes): an opening animation, then six stages of one animal each carried
//     home; one right drop ends a stage, and a praise clip follows every stage.
//   Lesson 11 (pairs): six stages of two pieces; two right drops end a stage.
//   Lesson 12 (shape sorter): three stages of six pieces; six right drops end a stage.
// None of their steps awards coins; `finalWin` does, when the scene's controls call it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lessons/lesson_base.h"
#include "platform/component.h"

namespace mv {

class Animator;
class AudioSource;
class Collider2D;

namespace lesson {

// What follows the end of stage `witch` (1 based): the operation scheduled and its delay, and
// the clip that plays at once.
enum class Praise { None, Dialog, Narition };
struct StageFollow {
  const char* then;
  double delay;
  Praise from = Praise::None;
  int clip = -1;
};

}  // namespace lesson

// What lessons 9 to 12 share: the stage groups and their openings, the report that schedules what
// follows a stage, the menu return that hides the last stage, and the win the scene may call.
class StagedLesson : public NarratedLesson {
 public:
  std::vector<Ref<GameObject>> games;
  int32_t scount2 = 0;

  StagedLesson();
  void game1() { openStage(1); }
  void game2() { openStage(2); }
  void game3() { openStage(3); }
  void game4() { openStage(4); }
  void game5() { openStage(5); }
  void game6() { openStage(6); }
  // Stage `stage` is done: schedules what follows it by the lesson's table and plays the table's
  // clip. Every report is acted on, whichever stage is on screen; other numbers do nothing.
  void checkgame(int32_t stage);
  // Adds the lesson's coins, plays `dialog` [2] and returns to the menu 5 s later; every call
  // does all of it again.
  void finalWin();
  void laodMain() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    NarratedLesson::describeBase(c);
    c.field("games", &StagedLesson::games)
        .field("scount2", &StagedLesson::scount2)
        .op("game1", &StagedLesson::game1)
        .op("game2", &StagedLesson::game2)
        .op("game3", &StagedLesson::game3)
        .op("game4", &StagedLesson::game4)
        .op("game5", &StagedLesson::game5)
        .op("game6", &StagedLesson::game6)
        .op("checkgame", &StagedLesson::checkgame)
        .op("finalWin", &StagedLesson::finalWin);
  }

 protected:
  // The lesson's own values, set by its constructor.
  int stageCount = 6;
  int instructionShift = 0;  // stage k's instruction is `dialog` [k - shift]
  bool firstStageSpeaks = true;
  int32_t coins = 0;
  std::span<const lesson::StageFollow> follows;  // item k - 1: what follows stage k
  // The lesson's second clip set, where it has one.
  virtual const std::vector<Ref<AudioSource>>* narration() const { return nullptr; }
  // What a stage opening does besides its clip and groups, before the groups switch.
  virtual void stageExtras(int k) {}

 private:
  void openStage(int k);
};

// A piece carried onto the one object named `witchtarget`. Held, it may pass over anything; let
// go anywhere else, it goes back to `falsepos`. A right drop locks it on the target and reports.
class StageDragPiece : public lesson::DragPiece {
 public:
  Ref<GameObject> falsepos;
  std::string witchtarget;
  bool ismouseup = false;
  Ref<AudioSource> oups;
  Ref<AudioSource> courrect;

  void start() override;
  void onPointerDown() override;
  void onPointerUp() override;
  void onTriggerStay(Collider2D& other) override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    DragPiece::describeBase(c);
    c.field("falsepos", &StageDragPiece::falsepos)
        .field("witchtarget", &StageDragPiece::witchtarget)
        .field("ismouseup", &StageDragPiece::ismouseup)
        .field("oups", &StageDragPiece::oups)
        .field("courrect", &StageDragPiece::courrect);
  }

 protected:
  virtual void report() = 0;
  virtual void onRightDrop() {}
  virtual void onWrongDrop() {}
};

// A piece whose right drop tells its lesson the stage it belongs to.
template <class Lesson>
class StageReportingPiece : public StageDragPiece {
 public:
  Ref<Lesson> gm;
  int32_t switchGame = 0;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    StageDragPiece::describeBase(c);
    c.field("gm", &StageReportingPiece::gm).field("switchGame", &StageReportingPiece::switchGame);
  }

 protected:
  void report() override {
    if (Lesson* g = gm.get()) g->checkgame(switchGame);
  }
};

// A piece whose right drop adds one to its lesson's count of the stage.
template <class Lesson>
class CountedPiece : public StageDragPiece {
 public:
  Ref<Lesson> gm;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    StageDragPiece::describeBase(c);
    c.field("gm", &CountedPiece::gm);
  }

 protected:
  void report() override {
    if (Lesson* g = gm.get()) g->counter += 1;
  }
};

// A lesson whose stage ends when enough right drops have been counted: every frame, once
// `counter` reaches the need, `witch` grows and the stage's report follows.
class CountedStageLesson : public StagedLesson {
 public:
  int32_t witch = 0;
  int32_t counter = 0;

  CountedStageLesson();
  void start() override;
  void update() override;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    StagedLesson::describeBase(c);
    c.field("witch", &CountedStageLesson::witch).field("counter", &CountedStageLesson::counter);
  }

 protected:
  int32_t need = 1;
  bool silencesAtStageEnd = false;  // every `dialog` clip stops before the report

 private:
  void kickOff() override;
};

// ---------------------------------------------------------------------------- lesson 9

class gamecontroller9 : public StagedLesson {
  MV_DERIVED_CLASS(gamecontroller9, StagedLesson)
 public:
  Ref<GameObject> back2;
  Ref<GameObject> animFirst;

  gamecontroller9();
  void start() override;
  void update() override;

 private:
  void kickOff() override;
  void stageExtras(int k) override;
};

class dragGame_9 : public StageReportingPiece<gamecontroller9> {
  MV_DERIVED_CLASS(dragGame_9, StageReportingPiece<gamecontroller9>)
};

// A thing to touch: a right one reports its stage, goes untouchable and dims; a wrong one only
// plays `oops`.
class touchGame_9 : public Component {
  MV_CLASS(touchGame_9)
 public:
  Ref<gamecontroller9> gm;
  int32_t witchgame = 0;
  bool istrue = false;
  Ref<AudioSource> oops;
  Ref<AudioSource> courrect;

  void onPointerDown() override;
};

// ---------------------------------------------------------------------------- lesson 10

class gamecontroller10 : public StagedLesson {
  MV_DERIVED_CLASS(gamecontroller10, StagedLesson)
 public:
  std::vector<Ref<AudioSource>> narition;
  Ref<GameObject> animFirst;

  gamecontroller10();
  void start() override;
  void update() override;
  void game1Anim();

 private:
  void kickOff() override;
  void stageExtras(int k) override;
  const std::vector<Ref<AudioSource>>* narration() const override { return &narition; }
};

// An animal carried home. Its own animation rests while it is held and runs again at every
// contact; it cheers at a right drop and hangs its head for a moment at a wrong one.
class dragGame_10 : public StageReportingPiece<gamecontroller10> {
  MV_DERIVED_CLASS(dragGame_10, StageReportingPiece<gamecontroller10>)
 public:
  Ref<Animator> myAnim;

  void onPointerDown() override;
  void onTriggerStay(Collider2D& other) override;
  void falseAnim();

 private:
  void onRightDrop() override;
  void onWrongDrop() override;
};

// ---------------------------------------------------------------------------- lesson 11

class gamecontroller11 : public CountedStageLesson {
  MV_DERIVED_CLASS(gamecontroller11, CountedStageLesson)
 public:
  std::vector<Ref<GameObject>> charrecter;

  gamecontroller11();

 private:
  void stageExtras(int k) override;
};

class dragGame_11 : public CountedPiece<gamecontroller11> {
  MV_DERIVED_CLASS(dragGame_11, CountedPiece<gamecontroller11>)
};

// ---------------------------------------------------------------------------- lesson 12

class gamecontroller12 : public CountedStageLesson {
  MV_DERIVED_CLASS(gamecontroller12, CountedStageLesson)
 public:
  std::vector<Ref<AudioSource>> narition;

  gamecontroller12();

 private:
  const std::vector<Ref<AudioSource>>* narration() const override { return &narition; }
};

class dragGame_12 : public CountedPiece<gamecontroller12> {
  MV_DERIVED_CLASS(dragGame_12, CountedPiece<gamecontroller12>)
};

}  // namespace mv
