// Lessons 9 to 12 on small scenes of their own: what each stage's report schedules and plays,
// the counted stage ends, the win the scene may call, and the drag pieces' judgement.
#include "lessons/lessons_9_12.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "lessons/lesson_harness.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace mv::testing {
namespace {

// Six stage groups, eight dialog and six narition clips (real files, so they play for a while),
// a piece of class `pieceClass` with a right and a wrong target, and the controller `cls`.
std::string sceneFor(const std::string& cls, const std::string& pieceClass) {
  // Each object appended below ends in a comma, and the lesson object comes last without one, so
  // the list stays valid JSON whichever optional parts are added.
  std::string s =
      R"({"animators": {"look": {"default": "idle", "flags": ["anim", "animfalse"], "states": {"idle": {}}}},
  "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"class": "Camera", "orthographicSize": 5}]},
  {"name": "lips", "components": [{"class": "Animator"}]},)";
  // Eight sources share six recordings through i % 6: d6 plays the file of d0 and d7 that of d1.
  // Each source is still its own object, so its starts can be counted apart.
  for (int i = 0; i < 8; ++i)
    s += R"({"name": "d)" + std::to_string(i) +
         R"(", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d)" + std::to_string(i % 6) +
         R"(.wav"}]},)";
  for (int i = 0; i < 6; ++i)
    s += R"({"name": "n)" + std::to_string(i) +
         R"(", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d)" + std::to_string(i) +
         R"(.wav"}]},)";
  for (int i = 1; i <= 6; ++i) s += R"({"name": "g)" + std::to_string(i) + R"(", "active": false},)";
  const bool polygon = pieceClass == "dragGame_10";
  // The rest object lies where the piece starts, so a returned piece can be compared with it. The
  // targets span x 3.25 to 4.75 and 0.25 to 1.75, so a piece one unit wide centred on one never
  // touches the other.
  s += R"(
  {"name": "oups", "components": [{"class": "AudioSource", "clip": "audio/sfx/oops.wav"}]},
  {"name": "courrect", "components": [{"class": "AudioSource", "clip": "audio/sfx/chime.wav"}]},
  {"name": "look", "components": [{"class": "Animator", "controller": "look"}]},
  {"name": "piece", "position": [-6, -3], "components": [)" +
       std::string(polygon ? R"({"class": "PolygonCollider2D", "points": [[-0.5, -0.5], [0.5, -0.5], [0, 0.5]]},
         {"class": "AudioSource", "clip": "audio/sfx/pop.wav"},)"
                           : R"({"class": "BoxCollider2D", "size": [1, 1]},)") +
       R"({"class": ")" + pieceClass + R"(", "gm": "lesson", "witchtarget": "home", "falsepos": "rest",
      "oups": "oups", "courrect": "courrect")" +
       std::string(pieceClass == "dragGame_9" || polygon ? R"(, "switchGame": 2)" : "") +
       std::string(polygon ? R"(, "myAnim": "look")" : "") + R"(}]},
  {"name": "rest", "position": [-6, -3]},
  {"name": "home", "position": [4, -3], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "homeX", "position": [1, -3], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "lesson", "components": [{"class": ")" +
       cls + R"(", "dialog": ["d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"],
    "games": ["g1", "g2", "g3", "g4", "g5", "g6"], "witchLevel": "lv", "howMuch": 9)" +
       (cls == "gamecontroller10" || cls == "gamecontroller12" ? R"(, "narition": ["n0", "n1", "n2", "n3", "n4", "n5"])"
                                                               : "") +
       R"(}]}
]})";
  return s;
}

class Lessons912Test : public LessonTest {
 protected:
  // The lesson of controller `cls` with its own drag piece.
  void open(const std::string& cls) {
    // The number is what follows the common prefix: gamecontroller10 without its first 14
    // characters leaves 10, which gives dragGame_10.
    const std::string pieceClass = "dragGame_" + cls.substr(std::string("gamecontroller").size());
    // Loading returns an error text, empty on success. A failed assertion leaves only this
    // function, so the tests wrap open() in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(world().scenes().loadFromText({sceneFor(cls, pieceClass), cls + ".json", nullptr}, cls), "");
    frames(1);
    gm_ = world().findAny("lesson");
    ASSERT_NE(gm_, nullptr);
  }
  GameObject& obj(const char* name) {
    GameObject* o = world().findAny(name);
    if (!o) throw std::runtime_error(std::string("no object ") + name + " in " + world().scenes().activeSceneName());
    return *o;
  }
  AudioSource* clip(const std::string& name) { return obj(name.c_str()).getComponent<AudioSource>(); }
  bool active(int group) { return obj(("g" + std::to_string(group)).c_str()).activeSelf(); }
  // Calls the controller's operation by name, as a scene's controls would.
  void call(const char* op, std::vector<std::string> args = {}) {
    for (auto& c : gm_->components())
      if (const ClassInfo* info = c->classInfo(); info && info->op(op)) {
        EXPECT_EQ(info->op(op)->call(*c, args), "");
      }
  }
  void call(const char* op, int32_t arg) { call(op, std::vector<std::string>{std::to_string(arg)}); }
  bool sameSpot(const char* a, const char* b) {
    Vec3 p = obj(a).position(), q = obj(b).position();
    return std::abs(p.x - q.x) < 1e-4f && std::abs(p.y - q.y) < 1e-4f;
  }
  // The finger down on the piece, or (held) moved onto another object.
  void press() { fingerAt("piece"); }
  void fingerAt(const char* name) {
    // The pointer works in screen coordinates, so the object's world position goes through the
    // camera first. The true marks the finger as held, which makes a second call a drag and not a
    // new press.
    Vec3 s = world().mainCamera()->worldToScreen(obj(name).position());
    world().input().setPointer({s.x, s.y}, true);
  }
  GameObject* gm_ = nullptr;
};

// What a report of each stage leads to: the stage group k + 1 (or the menu return) after the
// delay, and the clip played at once.
struct Follow {
  const char* cls;
  int32_t report;
  double delay;
  const char* atOnce;   // nullptr: nothing plays at once
  const char* opening;  // the clip of the stage that opens, nullptr for the menu return
};
// In the first two lessons the opening stage plays the dialog clip numbered report + 1, in the
// last two the one numbered like the report. Rows without an opening clip are the last stage: 6,
// or 3 in gamecontroller12.
const Follow kFollows[] = {
    {"gamecontroller9", 1, 2, nullptr, "d2"},  {"gamecontroller9", 3, 3, nullptr, "d4"},
    {"gamecontroller9", 5, 2, nullptr, "d6"},  {"gamecontroller9", 6, 4, "d7", nullptr},
    {"gamecontroller10", 1, 4, "n0", "d2"},    {"gamecontroller10", 4, 4, "n3", "d5"},
    {"gamecontroller10", 6, 6, "n5", nullptr}, {"gamecontroller11", 1, 4, "d6", "d1"},
    {"gamecontroller11", 2, 4, "d7", "d2"},    {"gamecontroller11", 3, 4, nullptr, "d3"},
    {"gamecontroller11", 6, 6, "d6", nullptr}, {"gamecontroller12", 1, 4, "n0", "d1"},
    {"gamecontroller12", 2, 4, "n1", "d2"},    {"gamecontroller12", 3, 6, "d3", nullptr},
};

TEST_F(Lessons912Test, EachStageReportSchedulesItsFollowUpAndPlaysItsClip) {
  for (const Follow& f : kFollows) {
    SCOPED_TRACE(std::string(f.cls) + " report " + std::to_string(f.report));
    ASSERT_NO_FATAL_FAILURE(open(f.cls));
    // The menu return puts the lesson's last stage group away.
    const std::string last = std::string(f.cls) == "gamecontroller12" ? "g3" : "g6";
    // The last group is switched on only for the menu return, where it must be seen to go away.
    // For the other rows it has to start off, because it may be the very group that opens, as with
    // report 5 of gamecontroller9.
    obj(last.c_str()).setActive(!f.opening);
    if (f.opening) obj(("g" + std::to_string(f.report)).c_str()).setActive(true);
    // The clip may have played at the scene's start, so only the difference counts.
    int before = f.atOnce ? starts(clip(f.atOnce)) : 0;
    call("checkgame", f.report);
    if (f.atOnce) {
      EXPECT_EQ(starts(clip(f.atOnce)), before + 1);
    }
    // The follow-up is checked 0.05 s to either side of its time: with a delay of 4 the next group
    // is still off at t + 3.95 and on at t + 4.05.
    const double t = world().sceneTime();
    until(t + f.delay - 0.05);
    if (f.opening) {
      EXPECT_FALSE(active(f.report + 1));
      EXPECT_EQ(starts(clip(f.opening)), 0);
    } else {
      EXPECT_TRUE(obj(last.c_str()).activeSelf());
    }
    until(t + f.delay + 0.05);
    if (f.opening) {
      EXPECT_TRUE(active(f.report + 1));
      EXPECT_EQ(starts(clip(f.opening)), 1);
      EXPECT_FALSE(active(f.report)) << "the stage before goes away";
    } else {
      // The lesson scene may already be unloaded here, so a group that no longer exists counts as
      // put away.
      GameObject* group = world().findAny(last);
      EXPECT_TRUE(!group || !group->activeSelf()) << "the menu return has started";
      // The limit of 600 frames turns a return that never comes into a failed expectation and not
      // an endless loop.
      for (int i = 0; i < 600 && world().scenes().activeSceneName() != "menu-btn"; ++i) frames(1);
      EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
    }
  }
}

TEST_F(Lessons912Test, ReportsOutsideTheStagesDoNothing) {
  for (const char* cls : {"gamecontroller9", "gamecontroller10", "gamecontroller11", "gamecontroller12"}) {
    SCOPED_TRACE(cls);
    ASSERT_NO_FATAL_FAILURE(open(cls));
    for (int32_t k : {0, -1, 7}) call("checkgame", k);
    // Report 3 is already the menu return of gamecontroller12, so 4 lies outside its stages, while
    // gamecontroller10, for one, does have a stage 4.
    if (std::string(cls) == "gamecontroller12") call("checkgame", 4);
    // Seven seconds outlast the longest delay in kFollows, 6, so a follow-up scheduled by mistake
    // would have shown by then.
    until(world().sceneTime() + 7);
    for (int g = 1; g <= 6; ++g) EXPECT_FALSE(active(g)) << g;
    EXPECT_EQ(world().scenes().activeSceneName(), cls);
  }
}

TEST_F(Lessons912Test, CountedStagesEndAtTheirNeedAndOnlyLesson11SilencesTheSpeaker) {
  struct Case {
    const char* cls;
    int32_t need;
    const char* praise;
    bool silences;
  };
  for (const Case& c : {Case{"gamecontroller11", 2, "d6", true}, Case{"gamecontroller12", 6, "n0", false}}) {
    SCOPED_TRACE(c.cls);
    ASSERT_NO_FATAL_FAILURE(open(c.cls));
    int32_t* counter = nullptr;
    int32_t* witch = nullptr;
    if (auto* l = world().findComponent<gamecontroller11>()) counter = &l->counter, witch = &l->witch;
    if (auto* l = world().findComponent<gamecontroller12>()) counter = &l->counter, witch = &l->witch;
    ASSERT_TRUE(counter && witch);
    clip("d1")->play();
    *counter = c.need - 1;
    frames(3);
    EXPECT_EQ(*witch, 0);
    EXPECT_EQ(starts(clip(c.praise)), 0);
    *counter = c.need;
    // One frame with the need reached is enough to end the stage, and the counter goes back to 0
    // so that the same need is not counted again.
    frames(1);
    EXPECT_EQ(*witch, 1);
    EXPECT_EQ(*counter, 0);
    EXPECT_EQ(starts(clip(c.praise)), 1);
    EXPECT_TRUE(clip(c.praise)->isPlaying()) << "the praise starts after the speaker is cut off";
    EXPECT_EQ(clip("d1")->isPlaying(), !c.silences);
    frames(5);
    EXPECT_EQ(*witch, 1) << "one stage end per need reached";
  }
}

TEST_F(Lessons912Test, TheWinPaysItsCoinsAtEveryCallAndReturnsToTheMenu) {
  struct Case {
    const char* cls;
    int32_t coins;
  };
  for (const Case& c : {Case{"gamecontroller9", 4}, Case{"gamecontroller10", 8}, Case{"gamecontroller11", 9},
                        Case{"gamecontroller12", 10}}) {
    SCOPED_TRACE(c.cls);
    // The preferences outlast the scene, so the coins are set again for each case. gamecontroller9
    // then goes from 1 to 5 and, at the second call, to 9.
    world().prefs().setInt("coins", 1);
    ASSERT_NO_FATAL_FAILURE(open(c.cls));
    call("finalWin");
    EXPECT_EQ(world().prefs().getInt("coins"), 1 + c.coins);
    EXPECT_TRUE(logged("you win"));
    EXPECT_EQ(starts(clip("d2")), 1);
    frames(2);
    call("finalWin");
    EXPECT_EQ(world().prefs().getInt("coins"), 1 + 2 * c.coins);
    EXPECT_EQ(starts(clip("d2")), 2);
    until(world().sceneTime() + 4.8);
    EXPECT_EQ(world().scenes().activeSceneName(), c.cls);
  }
}

// The shared drop rule of the four drag pieces: over a wrong object the held piece stays in the
// finger; let go there it goes back once, with "oops"; on its target it locks and chimes.
TEST_F(Lessons912Test, AWrongDropWaitsForTheFingerToLiftAndARightOneLocks) {
  for (const char* cls : {"gamecontroller9", "gamecontroller10", "gamecontroller11", "gamecontroller12"}) {
    SCOPED_TRACE(cls);
    ASSERT_NO_FATAL_FAILURE(open(cls));
    // The component is found by its base class and then narrowed, so that one loop can read isdrag
    // on all four piece classes.
    auto* p = dynamic_cast<StageDragPiece*>(obj("piece").getComponent<lesson::DragPiece>());
    ASSERT_NE(p, nullptr);
    // The press gets a frame of its own, so that the piece is picked up where it lies before the
    // finger jumps away.
    press();
    frames(1);
    fingerAt("homeX");
    frames(3);
    EXPECT_TRUE(sameSpot("piece", "homeX")) << "held, it may lie on anything";
    EXPECT_EQ(starts(clip("oups")), 0);
    world().input().setPointerHeld(false);
    frames(3);
    EXPECT_TRUE(sameSpot("piece", "rest"));
    EXPECT_EQ(starts(clip("oups")), 1);
    EXPECT_TRUE(p->isdrag);

    // fingerAt reads the piece's present position, so this press works only because the piece is
    // back at rest and may still be dragged.
    press();
    frames(1);
    fingerAt("home");
    frames(2);
    EXPECT_TRUE(sameSpot("piece", "home"));
    EXPECT_FALSE(p->isdrag);
    EXPECT_EQ(starts(clip("courrect")), 1);
    bool anyCollider = false;
    for (auto& c : obj("piece").components())
      if (auto* col = dynamic_cast<Collider2D*>(c.get())) anyCollider = anyCollider || col->enabled();
    EXPECT_FALSE(anyCollider) << "a locked piece stops checking";
    // The pointer belongs to the world, not the scene, so the finger must be lifted before the
    // next case presses again.
    world().input().setPointerHeld(false);
    frames(2);
  }
}

TEST_F(Lessons912Test, Lesson10PieceRestsItsAnimationWhileHeldAndShowsHowItLanded) {
  ASSERT_NO_FATAL_FAILURE(open("gamecontroller10"));
  Animator* look = obj("look").getComponent<Animator>();
  AudioSource* voice = obj("piece").getComponent<AudioSource>();
  press();
  frames(1);
  EXPECT_FALSE(look->enabled());
  EXPECT_EQ(starts(voice), 1);
  frames(2);
  EXPECT_FALSE(look->enabled()) << "touching nothing";
  fingerAt("homeX");
  frames(2);
  EXPECT_TRUE(look->enabled()) << "a contact starts it again";
  EXPECT_FALSE(look->getBool("animfalse"));
  world().input().setPointerHeld(false);
  frames(2);
  EXPECT_TRUE(look->getBool("animfalse"));
  EXPECT_FALSE(look->getBool("anim"));
  // animfalse is a pulse: still set about 0.83 s after the finger lifts, counting the two frames
  // above, and cleared by about 0.98 s.
  until(world().sceneTime() + 0.8);
  EXPECT_TRUE(look->getBool("animfalse"));
  until(world().sceneTime() + 0.15);
  EXPECT_FALSE(look->getBool("animfalse"));

  press();
  frames(1);
  fingerAt("home");
  frames(2);
  EXPECT_TRUE(look->getBool("anim"));
  EXPECT_FALSE(obj("piece").getComponent<PolygonCollider2D>()->enabled());
  // The piece has switchGame 2, and a report of stage k plays narition clip k - 1, as 1 plays n0
  // and 4 plays n3 in kFollows.
  EXPECT_EQ(starts(clip("n1")), 1) << "it reports its stage, 2";
}

}  // namespace
}  // namespace mv::testing
