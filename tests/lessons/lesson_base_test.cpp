// The shared lesson base: what a controller inherits (its registration included), the intro with
// a lesson's own timings and speaker, the lip sync over a lesson's own list of clips, and the
// three forms of the first-play log line.
#include "lessons/lesson_base.h"

#include "lessons/lesson_harness.h"
#include "lessons/lessons_1_3.h"
#include "platform/animator.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace mv {

// A lesson written the way every narrated lesson is: its values in the constructor, its own steps.
class practiceLesson : public NarratedLesson {
  MV_DERIVED_CLASS(practiceLesson, NarratedLesson)
 public:
  std::vector<Ref<AudioSource>> narition;
  // The intro counts its steps here, through the pointer set in the constructor.
  int32_t scount2 = 0;
  bool walks = true;
  int32_t kickOffs = 0;

  // The first intro step comes after 1 s and the next ones 1.5 s apart: the walk at 1.0 s, the
  // greeting at 2.5 s and the kick-off at 4.0 s.
  practiceLesson() {
    intro = {.first = 1, .every = 1.5, .speaker = "guide"};
    introStep = &scount2;
    // Both ends of the range count, so the lips follow dialog 0 and 1 and, from the second list,
    // entry 1 only.
    spoken.range(dialog, 0, 1).items(narition, {1});
  }
  void start() override {
    startIntro();
    markFirstPlay();
  }
  // Runs each frame, so the lips follow a clip that starts or stops within one frame.
  void update() override { syncLips(); }

 private:
  // The two overrides are the points where the shared intro asks the lesson: what to do after the
  // greeting, and whether the speaker walks at all.
  void kickOff() override { ++kickOffs; }
  bool speakerWalks() const override { return walks; }
};

// The scene text sets `narition` and `walks` by these names. The inherited fields it also uses,
// such as `dialog` and `witchLevel`, are not listed here because they come with the base.
MV_REGISTER(practiceLesson, c) {
  c.field("narition", &practiceLesson::narition)
      .field("scount2", &practiceLesson::scount2)
      .field("walks", &practiceLesson::walks)
      .field("kickOffs", &practiceLesson::kickOffs);
}

namespace testing {
namespace {

// Looks each class up by name, as a scene file would, and asks for inherited fields and
// operations. A class registered without its base would fail here.
TEST(LessonBase, ControllersRegisterTheBaseWithTheirOwnFieldsAndOperations) {
  for (const char* cls : {"gamecontroller1", "gamecontroller2", "gamecontroller3", "gamecontroller4", "gamecontroller5",
                          "gamecontroller8", "gamecontroller9", "gamecontroller10", "gamecontroller11",
                          "gamecontroller12", "practiceLesson"}) {
    const ClassInfo* info = Registry::global().find(cls);
    ASSERT_NE(info, nullptr) << cls;
    for (const char* f : {"dialog", "loadingScreen", "slider", "sceneIndex", "witchLevel", "howMuch"})
      EXPECT_NE(info->field(f), nullptr) << cls << "." << f;
    for (const char* op : {"showSpeaker", "laodMain", "LoadAsynchronously"})
      EXPECT_NE(info->op(op), nullptr) << cls << "." << op;
  }
  EXPECT_NE(Registry::global().find("gamecontroller1")->field("charrecter_level2"), nullptr);
  EXPECT_EQ(Registry::global().find("gamecontroller1")->field("narition"), nullptr)
      << "one lesson's fields do not leak into another";
  EXPECT_EQ(Registry::global().find("NarratedLesson"), nullptr) << "the base is no scene class of its own";
}

// A scene with the practice lesson, its speaker "guide" and "lips", and five real narration clips.
constexpr const char* kPracticeScene = R"({"objects": [
  {"name": "guide", "components": [{"class": "Animator"}]},
  {"name": "lips", "components": [{"class": "Animator"}]},
  {"name": "d0", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d0.wav"}]},
  {"name": "d1", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d1.wav"}]},
  {"name": "d2", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d2.wav"}]},
  {"name": "n0", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d3.wav"}]},
  {"name": "n1", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d4.wav"}]},
  {"name": "lesson", "components": [{"class": "practiceLesson", "dialog": ["d0", "d1", "d2"],
    "narition": ["n0", "n1"], "witchLevel": "practice", "howMuch": 4, "walks": WALKS}]}
]})";

class PracticeLessonTest : public LessonTest {
 protected:
  // Puts a true or false into the scene text before loading it. The search is case sensitive, so
  // it finds the placeholder and not the field name "walks". The load returns an error text, which
  // is empty on success.
  void open(bool walks) {
    std::string text = kPracticeScene;
    text.replace(text.find("WALKS"), 5, walks ? "true" : "false");
    ASSERT_EQ(world().scenes().loadFromText({text, "practice.json", nullptr}, "practice"), "");
    lesson_ = world().findComponent<practiceLesson>();
    ASSERT_NE(lesson_, nullptr);
  }
  bool walking() { return world().findAny("guide")->getComponent<Animator>()->getBool("move"); }
  // The two flags must be opposite at each reading, so a state with both set or both clear fails
  // even where the caller only asks for one of them.
  bool speaking() {
    auto* lips = world().findAny("lips")->getComponent<Animator>();
    EXPECT_NE(lips->getBool("speak"), lips->getBool("dontspeak")) << "exactly one lip flag is set";
    return lips->getBool("speak");
  }
  practiceLesson* lesson_ = nullptr;
};

TEST_F(PracticeLessonTest, IntroTicksWithTheLessonsTimingsAndSpeaker) {
  open(true);
  // Each time is checked in the frame before it is due and again when it is due, so a step that
  // comes early fails as well as one that comes late.
  until(0.98);  // the frame before 1 s
  EXPECT_FALSE(walking());
  until(1.0);
  EXPECT_TRUE(walking());
  EXPECT_EQ(lesson_->scount2, 1);
  until(2.48);
  EXPECT_FALSE(lesson_->dialog[0]->isPlaying());
  until(2.5);
  EXPECT_TRUE(lesson_->dialog[0]->isPlaying()) << "the greeting comes one interval after the walk";
  until(3.98);
  EXPECT_EQ(lesson_->kickOffs, 0);
  until(4.0);
  EXPECT_EQ(lesson_->kickOffs, 1) << "the kick-off comes one interval later, greeting or not";
  // Ticks going on every 1.5 s would come at 5.5, 7, 8.5, 10 and 11.5 s. The step count staying at
  // 3 shows that the intro has stopped.
  until(12);
  EXPECT_EQ(lesson_->kickOffs, 1);
  EXPECT_EQ(lesson_->scount2, 3);
  EXPECT_EQ(starts(lesson_->dialog[0].get()), 1);
}

// Without the walk the steps keep their times, so the greeting and the kick-off are both over by 5
// s.
TEST_F(PracticeLessonTest, ASpeakerThatDoesNotWalkStillGreetsAndKicksOff) {
  open(false);
  until(5);
  EXPECT_FALSE(walking());
  EXPECT_EQ(starts(lesson_->dialog[0].get()), 1);
  EXPECT_EQ(lesson_->kickOffs, 1);
}

TEST_F(PracticeLessonTest, AMenuReturnUnderWayIsNotStartedAgain) {
  open(true);
  frames(1);
  // Taken after the practice scene has loaded, so only the return to the menu is counted from
  // here.
  const int loads = world().scenes().loadsCompleted();
  lesson_->laodMain();
  lesson_->laodMain();  // a button pressed twice in one frame
  frames(2);
  lesson_->laodMain();  // and again while the load runs
  // Leaves time for the load to finish, and for a second one to show if it had been started.
  frames(200);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
  EXPECT_EQ(world().scenes().loadsCompleted(), loads + 1) << "the scene changes once";
}

TEST_F(PracticeLessonTest, LipsMoveOnlyForTheListedClips) {
  open(true);
  // The whole test takes only a few frames, so the greeting due at 2.5 s does not start a listed
  // clip by itself.
  frames(1);
  EXPECT_FALSE(speaking()) << "before the greeting";
  struct Case {
    const char* clip;
    bool listed;
  };
  // Two of these sit just outside the list: d2 is one past the range, and n0 is the entry of the
  // second list that was not picked.
  const Case cases[] = {{"d1", true}, {"d2", false}, {"n0", false}, {"n1", true}};
  for (const Case& c : cases) {
    // Stops everything first, or a listed clip left over from the case before would keep the lips
    // moving.
    for (auto* a : world().findComponents<AudioSource>()) a->stop();
    world().findAny(c.clip)->getComponent<AudioSource>()->play();
    frames(1);
    EXPECT_EQ(speaking(), c.listed) << c.clip;
  }
  // Two listed clips overlapping, then one of them ending early: the lips keep moving.
  world().findAny("d1")->getComponent<AudioSource>()->play();
  world().findAny("n1")->getComponent<AudioSource>()->play();
  frames(1);
  world().findAny("n1")->getComponent<AudioSource>()->stop();
  frames(1);
  EXPECT_TRUE(speaking());
  world().findAny("d1")->getComponent<AudioSource>()->stop();
  frames(1);
  EXPECT_FALSE(speaking());
}

TEST(FirstPlayMark, WritesOnceWithTheLessonsLogLine) {
  using lesson::FirstPlayLine;
  struct Case {
    FirstPlayLine line;
    const char* logged;
  };
  const Case cases[] = {
      {FirstPlayLine::Plain, "levels set"},
      {FirstPlayLine::WithHowMuch, "levels set 4"},
      {FirstPlayLine::WithLevels, "levels set to 4"},
  };
  for (const Case& c : cases) {
    // Each line form gets its own world and store, because the mark left by one case would turn
    // the next into a second play.
    World w;
    MemoryPrefStore prefs;
    w.setPrefs(&prefs);
    // No frame is run, so the lesson's own start() does not mark the first play before the call
    // under test.
    auto* self = w.createObject("controller")->addComponent<practiceLesson>();
    prefs.setInt("levels", 9);
    EXPECT_TRUE(lesson::firstPlayMark(*self, "game4", 4, c.line));
    EXPECT_EQ(prefs.getInt("game4"), 1);
    EXPECT_EQ(prefs.getInt("levels"), 4) << "a first play may lower \"levels\"";
    EXPECT_EQ(w.log().lines().back(), c.logged);
    // A value other than 4, so that a second write would be noticed. The log is cleared for the
    // same reason.
    prefs.setInt("levels", 11);
    w.log().clear();
    EXPECT_FALSE(lesson::firstPlayMark(*self, "game4", 4, c.line));
    EXPECT_EQ(prefs.getInt("levels"), 11) << "a second play writes nothing";
    EXPECT_TRUE(w.log().lines().empty());
  }
}

}  // namespace
}  // namespace testing
}  // namespace mv
