/*
 * Runs small JSON scenes frame by frame and checks what the animator makes of them: the state it
 * is in, the values its curves write, the events it sends and the lines it logs. Each test loads
 * controllers, clips and objects into a fresh world, advances it by a known number of frames and
 * compares the results with values worked out by hand. In fixed steps a frame is 1/60 s, so frame
 * numbers translate directly into clip times. A probe component on the animated object receives
 * the events and notes the frame of each, which makes order and timing checkable. Frame counts add
 * up within a test, so an extra frame shifts the later expectations.
 */
#include "platform/animator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {
namespace {

// Records the animation events it receives, with the frame each came in.
class AnimEventProbe : public Component {
  MV_CLASS(AnimEventProbe)
 public:
  std::vector<std::pair<std::string, int64_t>> got;
  std::string playOnUpdate;  // starts this state on the object's animator in the next update

  // The frame is read at the moment of the call, so an event delivered one frame late shows up as
  // a different pair.
  void note(const std::string& what) { got.emplace_back(what, world().frame()); }
  void ping() { got.emplace_back("ping", world().frame()); }
  // Leaves the operation by an exception, to show that the animator logs it and keeps playing.
  void boom() { throw std::runtime_error("boom"); }
  // Destroys the object that holds both this probe and the animator, while that animator is still
  // sending its events.
  void vanish() { world().destroy(&gameObject()); }
  void update() override {
    // The request is cleared after use, so the state is started once and not again in each update.
    // Updates run before the animator advances in the same frame, which the test of time-0 events
    // relies on.
    if (playOnUpdate.empty()) return;
    getComponent<Animator>()->play(playOnUpdate);
    playOnUpdate.clear();
  }
};

// The names given here are the ones that clips use in their "op" fields. Note takes the event's
// argument; Ping, Boom and Vanish take none.
MV_REGISTER(AnimEventProbe, c) {
  c.op("Note", &AnimEventProbe::note)
      .op("Ping", &AnimEventProbe::ping)
      .op("Boom", &AnimEventProbe::boom)
      .op("Vanish", &AnimEventProbe::vanish);
}

// The length of a fixed step in seconds; n frames at speed 1 bring a state to n * kFrame.
constexpr double kFrame = 1.0 / 60.0;

class AnimatorTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the frame count and the log start afresh and
  // the first frame run is number 1.
  World world;

  // May be called several times in one test; the scenes add up in the same world. A failed ASSERT
  // leaves only this method, not the test.
  void load(const std::string& text) {
    auto err = world.scenes().addFromText({text, "test.json", nullptr});
    ASSERT_EQ(err, "");
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  // An unknown name is recorded as a failure but still returns null, so the helpers below test the
  // pointer before they use it.
  GameObject* obj(const std::string& name) {
    GameObject* o = world.findAny(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  Animator* animatorOf(const std::string& name) {
    GameObject* o = obj(name);
    return o ? o->getComponent<Animator>() : nullptr;
  }
  AnimEventProbe* probeOf(const std::string& name) {
    GameObject* o = obj(name);
    return o ? o->getComponent<AnimEventProbe>() : nullptr;
  }
  // Counts lines, not occurrences: a line that holds the text twice counts once. Many tests use it
  // to show that a message is logged once rather than in every frame.
  int logCount(const std::string& needle) {
    int n = 0;
    for (auto& l : world.log().lines())
      if (l.find(needle) != std::string::npos) ++n;
    return n;
  }
};

// ---------------------------------------------------------------- states and flags

const char* kWalker = R"({
  "animators": {
    "walker": {
      "default": "idle",
      "states": {"idle": {"clip": "still"}, "walk": {"clip": "still"}, "run": {"clip": "still"},
                 "jump": {"clip": "hop", "speed": 2}},
      "transitions": [
        {"from": "idle", "to": "walk", "when": {"move": true}},
        {"from": "idle", "to": "run", "when": {"move": true, "fast": true}},
        {"from": "walk", "to": "idle", "when": {"move": false}},
        {"from": "any", "to": "jump", "when": {"jump": true}},
        {"from": "jump", "to": "idle", "atEnd": true}
      ]
    }
  },
  "clips": {
    "still": {"length": 1, "loop": true},
    "hop": {"length": 0.5}
  },
  "objects": [{"name": "hero", "components": [{"class": "Animator", "controller": "walker"}]}]
})";

TEST_F(AnimatorTest, FlagsSwitchStatesOnTheNextAdvanceInListedOrder) {
  load(kWalker);
  Animator* a = animatorOf("hero");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->currentState(), "idle");  // entered when enabled, before any frame
  // The animator knows a flag when a transition's "when" names it. The walker names move, fast and
  // jump, so swim is unknown.
  EXPECT_TRUE(a->hasFlag("move"));
  EXPECT_TRUE(a->hasFlag("fast"));
  EXPECT_FALSE(a->hasFlag("swim"));
  EXPECT_FALSE(a->getBool("move"));  // flags start false
  frames(3);
  EXPECT_EQ(a->currentState(), "idle");
  // Three frames give 0.05 s.
  EXPECT_NEAR(a->stateTime(), 3 * kFrame, 1e-6);

  // Both idle transitions hold; the first listed wins.
  a->setBool("fast", true);
  // With both flags true, idle could go to walk or to run. Walk stands first in the transitions,
  // so swapping those two entries would change the result.
  a->setBool("move", true);
  EXPECT_TRUE(a->getBool("move"));
  EXPECT_EQ(a->currentState(), "idle");  // nothing changes until the animator advances
  frames(1);
  EXPECT_EQ(a->currentState(), "walk");
  EXPECT_NEAR(a->stateTime(), kFrame, 1e-6);  // started at 0 and advanced once

  a->setBool("move", false);
  frames(1);
  EXPECT_EQ(a->currentState(), "idle");
  // A second frame shows that idle stays: move is false now, so neither of its transitions holds.
  frames(1);
  EXPECT_EQ(a->currentState(), "idle");
  // The state that play() has not been asked for is read as the current one.
  EXPECT_EQ(a->lastStartedState(), "idle");
}

TEST_F(AnimatorTest, AnyTransitionLeavesEveryStateButNeverRestartsItsTarget) {
  load(kWalker);
  Animator* a = animatorOf("hero");
  // The first of the two frames takes idle to walk, so the jump below starts from a state that
  // isn't the default.
  a->setBool("move", true);
  frames(2);
  ASSERT_EQ(a->currentState(), "walk");

  a->setBool("jump", true);
  frames(1);
  EXPECT_EQ(a->currentState(), "jump");
  frames(5);  // "jump" still holds, but the any transition does not start the playing state again
  EXPECT_EQ(a->currentState(), "jump");
  // The frame that entered jump already advanced it, so six frames count: 6/60 s at speed 2 is 0.2
  // s.
  EXPECT_NEAR(a->stateTime(), 6 * kFrame * 2, 1e-5);  // speed 2

  // The once clip of 0.5 s at speed 2 ends after 15 frames; the atEnd transition follows.
  a->setBool("jump", false);
  // Both flags are cleared before the landing. Left true, jump or move could open another
  // transition as soon as idle plays, and the check for idle would not hold.
  a->setBool("move", false);
  // Fourteen frames in jump by now: 14/60 * 2 = 0.467 s, still short of 0.5. The next frame
  // reaches the end and the one after it leaves.
  frames(8);
  EXPECT_EQ(a->currentState(), "jump");
  frames(1);
  EXPECT_EQ(a->currentState(), "jump");  // at its end now; leaves on the next advance
  frames(1);
  EXPECT_EQ(a->currentState(), "idle");

  // An any transition also leaves a state entered by play().
  a->play("walk");
  // Move is set because walk's own way back to idle needs it false and is listed before the any
  // transition; otherwise that one would be taken instead of the jump.
  a->setBool("move", true);
  a->setBool("jump", true);
  frames(1);
  EXPECT_EQ(a->currentState(), "jump");
  // Only play() sets this name. The transition into jump changed the current state but left the
  // last started one at walk.
  EXPECT_EQ(a->lastStartedState(), "walk");
}

TEST_F(AnimatorTest, PlayRestartsTheStateAndUnknownStatesChangeNothing) {
  load(kWalker);
  Animator* a = animatorOf("hero");
  a->play("run");
  EXPECT_EQ(a->currentState(), "run");
  // Compared exactly, since play() sets the time to zero rather than computing it.
  EXPECT_EQ(a->stateTime(), 0.0f);
  frames(20);
  EXPECT_NEAR(a->stateTime(), 20 * kFrame, 1e-5);
  a->play("run");  // the same state starts over
  EXPECT_EQ(a->stateTime(), 0.0f);
  frames(1);
  EXPECT_NEAR(a->stateTime(), kFrame, 1e-6);
  EXPECT_EQ(a->lastStartedState(), "run");

  // The refused name leaves the state, its time and the last started state as they were, and adds
  // one log line.
  a->play("fly");
  EXPECT_EQ(a->currentState(), "run");
  EXPECT_EQ(a->lastStartedState(), "run");
  EXPECT_NEAR(a->stateTime(), kFrame, 1e-6);
  EXPECT_EQ(logCount("no state \"fly\""), 1);

  // Through the operation table, as a button or an animation event would.
  EXPECT_EQ(a->call("Play", {"walk"}), "");
  // The call returned an empty string, which stands for success, and had the same effect as
  // play().
  EXPECT_EQ(a->currentState(), "walk");
}

TEST_F(AnimatorTest, UnnamedFlagsAreKeptAndLoggedOnce) {
  load(kWalker);
  Animator* a = animatorOf("hero");
  // Set twice on purpose: the value is stored each time, but the log line must come only once.
  a->setBool("speak", true);
  a->setBool("speak", true);
  EXPECT_TRUE(a->getBool("speak"));
  // This asks whether the controller names the flag, not whether a value was ever set, so the
  // answer stays false although getBool says true.
  EXPECT_FALSE(a->hasFlag("speak"));
  EXPECT_EQ(logCount("has no flag \"speak\""), 1);
}

TEST_F(AnimatorTest, HandBuiltAnimatorPicksUpItsControllerAndEarlierFlags) {
  load(R"({"objects": []})");
  world.assets().defineAnimation("animators", "walker2", nlohmann::json::parse(R"({
    "default": "idle", "states": {"idle": {}, "walk": {}},
    "transitions": [{"from": "idle", "to": "walk", "when": {"move": true}}]})"));
  GameObject* o = world.createObject("hand");
  auto* a = o->addComponent<Animator>();
  // No controller is set yet, so the animator has no list of flags to compare with. It must keep
  // the value without logging it as unknown, or the count at the end would not be zero.
  a->setBool("move", true);  // before the animator knows its controller
  EXPECT_EQ(a->currentState(), "");
  a->controller = "walker2";
  // This one frame finds the controller, enters idle and, as move is already true, goes straight
  // on to walk.
  frames(1);
  EXPECT_TRUE(a->hasFlag("move"));
  EXPECT_TRUE(a->getBool("move"));
  EXPECT_EQ(a->currentState(), "walk");  // the default state, then the transition, in one advance
  EXPECT_EQ(logCount("has no flag"), 0);
}

// ---------------------------------------------------------------- curves

const char* kCurves = R"({
  "animators": {"show": {"default": "main", "states": {"main": {"clip": "everything"}}}},
  "clips": {
    "everything": {"length": 2, "curves": [
      {"property": "position", "keys": [[0, [0, 0]], [1, [10, 20]]]},
      {"path": "a", "property": "position.x", "keys": [[0.5, 2], [1.5, 4]]},
      {"path": "a", "property": "position.y", "step": true, "keys": [[0, 0], [1, 10]]},
      {"path": "a/b", "property": "scale", "keys": [[0, [1, 1, 1]], [1, [3, 5, 7]]]},
      {"path": "a/b", "property": "rotation", "keys": [[0, 0], [1, 90]]},
      {"path": "a", "property": "scale.y", "keys": [[0, 1], [2, 3]]},
      {"path": "c", "property": "color", "keys": [[0, "#000000"], [1, "#ffffff80"]]},
      {"path": "d", "property": "alpha", "keys": [[0, 1], [1, 0]]},
      {"path": "d", "property": "sprite", "keys": [[0, "sun"], [1, "moon"]]},
      {"path": "e", "property": "active", "keys": [[0, true], [0.5, false], [1.5, true]]}
    ]}
  },
  "objects": [
    {"name": "root", "position": [0, 0, 5],
     "components": [{"class": "Animator", "controller": "show"}],
     "children": [
       {"name": "a", "position": [9, 9], "children": [{"name": "b"}]},
       {"name": "c", "components": [{"class": "SpriteRenderer"}]},
       {"name": "d", "components": [{"class": "SpriteRenderer", "color": "#ff0000", "sprite": "none"}]},
       {"name": "e"}
     ]}
  ]
})";

// One clip of 2 s drives the root, its children and a grandchild through paths relative to the
// animator's object; a curve without a path acts on that object itself.
TEST_F(AnimatorTest, CurvesSampleEveryPropertyAtKnownTimes) {
  load(kCurves);
  GameObject* root = obj("root");
  GameObject* a = obj("a");
  GameObject* b = obj("b");
  auto* c = obj("c")->getComponent<SpriteRenderer>();
  auto* d = obj("d")->getComponent<SpriteRenderer>();
  GameObject* e = obj("e");
  ASSERT_TRUE(c && d);
  struct Probe {
    const char* what;
    // Called anew at each check, so it returns the value of that moment and not the one from when
    // the table was built.
    std::function<float()> read;
    float at15, at30, at60, at120, at150;  // frames: t = 0.25, 0.5, 1, 2, 2.5 (after the end)
  };
  // Values between keys are linear. Root x goes from 0 to 10 in 1 s, so frame 15 (0.25 s) gives
  // 2.5. The x of "a" has keys at 0.5 and 1.5 s: before the first it holds 2, at 1 s it is halfway
  // at 3, after the last it holds 4. Scale.y rises from 1 to 3 over 2 s, so 0.25 s gives 1.25. The
  // rows marked kept or untouched show that a curve writes only the parts it names.
  const std::vector<Probe> probes = {
      {"root x", [&] { return root->localPosition().x; }, 2.5f, 5, 10, 10, 10},
      {"root y", [&] { return root->localPosition().y; }, 5, 10, 20, 20, 20},
      {"root z kept", [&] { return root->localPosition().z; }, 5, 5, 5, 5, 5},
      {"a x (first key at 0.5)", [&] { return a->localPosition().x; }, 2, 2, 3, 4, 4},
      {"a y stepped", [&] { return a->localPosition().y; }, 0, 0, 10, 10, 10},
      {"a scale.y", [&] { return a->localScale().y; }, 1.25f, 1.5f, 2, 3, 3},
      {"a scale.x untouched", [&] { return a->localScale().x; }, 1, 1, 1, 1, 1},
      {"b scale x", [&] { return b->localScale().x; }, 1.5f, 2, 3, 3, 3},
      {"b scale z", [&] { return b->localScale().z; }, 2.5f, 4, 7, 7, 7},
      {"b rotation", [&] { return b->transform().localRotation; }, 22.5f, 45, 90, 90, 90},
      {"c red", [&] { return c->color.r; }, 0.25f, 0.5f, 1, 1, 1},
      {"c alpha (1 to 128/255)", [&] { return c->color.a; }, 1 - 0.25f * (127.0f / 255), 1 - 0.5f * (127.0f / 255),
       128.0f / 255, 128.0f / 255, 128.0f / 255},
      {"d alpha", [&] { return d->color.a; }, 0.75f, 0.5f, 0, 0, 0},
      {"d red kept", [&] { return d->color.r; }, 1, 1, 1, 1, 1},
      {"d green kept", [&] { return d->color.g; }, 0, 0, 0, 0, 0},
      {"e active", [&] { return e->activeSelf() ? 1.0f : 0.0f; }, 1, 0, 0, 1, 1},
  };
  // Counts the frames already run, so check() can take absolute frame numbers.
  int at = 0;
  // The member pointer selects the column of expected values. Calls must go in rising frame order:
  // for an earlier frame the difference is negative, no frame runs and the later pose would be
  // compared.
  auto check = [&](int frame, float Probe::*expected) {
    frames(frame - at);
    at = frame;
    for (auto& p : probes) EXPECT_NEAR(p.read(), p.*expected, 1e-4) << p.what << " at frame " << frame;
  };
  check(15, &Probe::at15);
  // Names can't be blended, so a sprite holds until the next key: "sun" at 0.25 and 0.5 s, "moon"
  // from the key at 1 s on.
  EXPECT_EQ(d->sprite, "sun");
  check(30, &Probe::at30);
  EXPECT_EQ(d->sprite, "sun");
  // Switched off exactly at its key of 0.5 s. The curve must still reach the inactive object,
  // because the key at 1.5 s switches it on again.
  EXPECT_FALSE(e->activeInHierarchy());
  check(60, &Probe::at60);
  EXPECT_EQ(d->sprite, "moon");
  check(120, &Probe::at120);
  check(150, &Probe::at150);
  EXPECT_TRUE(e->activeInHierarchy());
  EXPECT_EQ(animatorOf("root")->currentState(), "main");  // a once clip stays on its last pose
}

TEST_F(AnimatorTest, PictureCurvesPaintUiImagesAndTexts) {
  load(R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "glow"}}}},
    "clips": {"glow": {"length": 1, "curves": [
      {"path": "pic", "property": "color", "keys": [[0, [1, 0, 0, 1]], [1, [0, 0, 1, 0]]]},
      {"path": "pic", "property": "sprite", "keys": [[0, "star"], [0.5, "heart"]]},
      {"path": "label", "property": "alpha", "keys": [[0, 0], [1, 1]]},
      {"path": "label", "property": "sprite", "keys": [[0, "star"]]}]}},
    "objects": [{"name": "panel", "components": [{"class": "Canvas"}, {"class": "Animator", "controller": "c"}],
                 "children": [{"name": "pic", "components": [{"class": "Image", "sprite": "none"}]},
                              {"name": "label", "components": [{"class": "Text", "text": "salaam"}]}]}]
  })");
  auto* pic = obj("pic")->getComponent<Image>();
  auto* label = obj("label")->getComponent<Text>();
  ASSERT_TRUE(pic && label);
  // At 0.25 s a quarter of the way from red to transparent blue is done: red 0.75, blue 0.25,
  // alpha 0.75.
  frames(15);
  EXPECT_NEAR(pic->color.r, 0.75, 1e-4);
  EXPECT_NEAR(pic->color.b, 0.25, 1e-4);
  EXPECT_NEAR(pic->color.a, 0.75, 1e-4);
  EXPECT_EQ(pic->sprite, "star");
  EXPECT_NEAR(label->color.a, 0.25, 1e-4);
  EXPECT_NEAR(label->color.r, 0.196, 1e-3);  // alpha alone leaves the text's colour
  frames(15);
  // The second key lies at 0.5 s, which is frame 30.
  EXPECT_EQ(pic->sprite, "heart");
  // The label also has a sprite curve, which a Text can't show. It must leave the words alone and
  // must not be logged as a target without a picture.
  EXPECT_EQ(label->text, "salaam");
  EXPECT_EQ(logCount("no picture"), 0);
}

TEST_F(AnimatorTest, LoopedClipsWrapAndOnceClipsHoldTheirEnd) {
  load(R"({
    "animators": {"loops": {"default": "s", "states": {"s": {"clip": "loopX"}}},
                  "once": {"default": "s", "states": {"s": {"clip": "onceX"}}},
                  "slow": {"default": "s", "states": {"s": {"clip": "loopX", "speed": 0.5}}}},
    "clips": {"loopX": {"length": 1, "loop": true, "curves": [{"property": "position.x", "keys": [[0, 0], [1, 10]]}]},
              "onceX": {"length": 1, "curves": [{"property": "position.x", "keys": [[0, 0], [1, 10]]}]}},
    "objects": [{"name": "L", "components": [{"class": "Animator", "controller": "loops"}]},
                {"name": "O", "components": [{"class": "Animator", "controller": "once"}]},
                {"name": "S", "components": [{"class": "Animator", "controller": "slow"}]}]
  })");
  struct Row {
    int frame;
    float loop, once, slow;
  };
  // At frame 90 the time is 1.5 s: the loop is back at 0.5 and gives 5, the once clip holds 10,
  // and the state at half speed is at 0.75 s and gives 7.5. At frame 150 the slow one has done
  // 1.25 s, so it has wrapped too and gives 2.5.
  const Row rows[] = {{30, 5, 5, 2.5f}, {54, 9, 9, 4.5f}, {90, 5, 10, 7.5f}, {150, 5, 10, 2.5f}};
  int at = 0;
  for (const auto& r : rows) {
    frames(r.frame - at);
    at = r.frame;
    EXPECT_NEAR(obj("L")->localPosition().x, r.loop, 1e-3) << "frame " << r.frame;
    EXPECT_NEAR(obj("O")->localPosition().x, r.once, 1e-3) << "frame " << r.frame;
    EXPECT_NEAR(obj("S")->localPosition().x, r.slow, 1e-3) << "frame " << r.frame;
  }
  // The state's time keeps growing to 2.5 s; only the time used to read the curves is wrapped to
  // the clip's length.
  EXPECT_NEAR(animatorOf("L")->stateTime(), 150 * kFrame, 1e-4);  // not wrapped
}

// ---------------------------------------------------------------- events

const char* kEvents = R"({
  "animators": {
    "beat": {"default": "loop", "states": {"loop": {"clip": "beat"}, "once": {"clip": "tick"},
                                          "jumper": {"clip": "jumper"}, "other": {"clip": "other"}}}
  },
  "clips": {
    "beat": {"length": 0.5, "loop": true, "events": [
      {"time": 0.5, "op": "Note", "arg": "end"},
      {"time": 0, "op": "Note", "arg": "start"},
      {"time": 0.25, "op": "Note", "arg": "mid"}
    ]},
    "tick": {"length": 0.5, "events": [{"time": 0, "op": "Note", "arg": "t0"}, {"time": 0.5, "op": "Note", "arg": "t-end"}]},
    "jumper": {"length": 1, "events": [
      {"time": 0.1, "op": "Play", "arg": "other"},
      {"time": 0.1, "op": "Note", "arg": "after the jump"}
    ]},
    "other": {"length": 1, "events": [{"time": 0, "op": "Note", "arg": "other start"}]}
  },
  "objects": [
    {"name": "drum", "components": [{"class": "Animator", "controller": "beat"}, {"class": "AnimEventProbe"},
                                    {"class": "AnimEventProbe"}, {"class": "SpriteRenderer"}]}
  ]
})";

using Got = std::vector<std::pair<std::string, int64_t>>;

// The clip lists its events as end, start, mid, yet they must arrive in order of time. The one at
// time 0 counts as crossed by the first advance, so it comes in frame 1.
TEST_F(AnimatorTest, EventsFireOncePerCrossingFromTimeZeroAndAcrossLoopWraps) {
  load(kEvents);
  // Two loops of 0.5 s, 30 frames each.
  frames(60);
  // Frame n advances the state to n/60 s. At a wrap the old loop's end comes before the new start.
  const Got expected = {{"start", 1}, {"mid", 15}, {"end", 30}, {"start", 30},
                        {"mid", 45}, {"end", 60}, {"start", 60}};
  EXPECT_EQ(probeOf("drum")->got, expected);
  // Every component with the operation gets the event, as a message to the object would.
  auto probes = obj("drum")->getComponents<AnimEventProbe>();
  // The object carries two probes, and both must have the same list.
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[1]->got, expected);
}

TEST_F(AnimatorTest, OnceClipEventsFireOnceAndRestartWithPlay) {
  load(kEvents);
  Animator* a = animatorOf("drum");
  // Called before any frame has run. The default state was already entered but never advanced, so
  // its "start" event is not in the expected list.
  a->play("once");
  frames(1);
  a->play("once");  // restarted between frames: its time-0 event fires again, in the next frame
  frames(100);
  // The restarted state stands at 1/60 s in frame 2, so it reaches its end of 0.5 s in frame 31.
  // The frames after that add nothing, as the clip doesn't loop.
  const Got expected = {{"t0", 1}, {"t0", 2}, {"t-end", 31}};
  EXPECT_EQ(probeOf("drum")->got, expected);
}

TEST_F(AnimatorTest, AStateStartedDuringTheFrameFiresItsTimeZeroEventInThatFrame) {
  load(kEvents);
  frames(5);
  auto* p = probeOf("drum");
  // Drops the "start" that the default state sent in frame 1, so only frame 6 is compared.
  p->got.clear();
  // The probe's update starts the state in frame 6 and the animator advances after it, so the new
  // state is already one frame old when the frame ends.
  p->playOnUpdate = "once";
  frames(1);
  const Got expected = {{"t0", 6}};
  EXPECT_EQ(p->got, expected);
  EXPECT_NEAR(animatorOf("drum")->stateTime(), kFrame, 1e-6);
}

TEST_F(AnimatorTest, LongFramesFireEachEventAtMostOnce) {
  load(R"({
    "animators": {"fast": {"default": "s", "states": {"s": {"clip": "buzz"}}}},
    "clips": {"buzz": {"length": 0.02, "loop": true, "events": [{"time": 0.01, "op": "Ping"}]}},
    "objects": [{"name": "bee", "components": [{"class": "Animator", "controller": "fast"}, {"class": "AnimEventProbe"}]}]
  })");
  // Without fixed steps the seconds given to runFrame are the ones that pass.
  world.setFixedStep(false);
  // The event time is crossed at 0.01, 0.03, 0.05, 0.07 and 0.09 s, yet one ping is sent for the
  // whole frame.
  world.runFrame(0.1);  // five loops in one frame
  world.runFrame(0.1);
  world.runFrame(0.005);  // 0.205: no crossing of 0.21
  world.runFrame(0.005);  // 0.21
  // Frame 3 is absent: it ends at 0.205 s, and the next crossing, at 0.21 s, is reached only in
  // frame 4.
  const Got expected = {{"ping", 1}, {"ping", 2}, {"ping", 4}};
  EXPECT_EQ(probeOf("bee")->got, expected);
}

TEST_F(AnimatorTest, AnEventThatStartsAStateEndsThatFramesEvents) {
  load(kEvents);
  Animator* a = animatorOf("drum");
  a->play("jumper");
  frames(6);  // t = 0.1 at frame 6: "Play other" runs; the event after it belongs to the old state
  // The event's operation is the animator's own Play, so the state changes while the events of the
  // old clip are being sent.
  EXPECT_EQ(a->currentState(), "other");
  EXPECT_EQ(a->lastStartedState(), "other");
  frames(1);
  // The new state's event at time 0 waits for its first advance, in frame 7. "after the jump" has
  // the same time as the Play event but is listed behind it, so it is dropped with the old state.
  const Got expected = {{"other start", 7}};
  EXPECT_EQ(probeOf("drum")->got, expected);
}

TEST_F(AnimatorTest, FailingEventsAreLoggedAndPlayGoesOn) {
  load(R"({
    "animators": {"bad": {"default": "s", "states": {"s": {"clip": "bad"}}}},
    "clips": {"bad": {"length": 1, "loop": true, "events": [
      {"time": 0.1, "op": "Nobody"}, {"time": 0.2, "op": "Boom"}, {"time": 0.3, "op": "Note"}, {"time": 0.4, "op": "Ping", "arg": 7}
    ]}},
    "objects": [{"name": "x", "components": [{"class": "Animator", "controller": "bad"}, {"class": "AnimEventProbe"}]}]
  })");
  // Two loops of 60 frames, so an event logged on each pass gives two lines and one logged only
  // the first time gives one.
  frames(120);
  EXPECT_EQ(logCount("animation event \"Nobody\" of clip \"bad\" has no receiver on \"x\""), 1);  // once, not per loop
  EXPECT_EQ(logCount("boom"), 2);                              // the exception, each time, as a log line
  EXPECT_EQ(logCount("animation event \"Note\" of clip \"bad\" on \"x\""), 2);  // it needs an argument
  // An operation without a parameter ignores the event's argument.
  const Got expected = {{"ping", 24}, {"ping", 84}};
  EXPECT_EQ(probeOf("x")->got, expected);
}

// ---------------------------------------------------------------- enabling and targets

TEST_F(AnimatorTest, ADisabledAnimatorHoldsItsPoseAndFiresNothing) {
  load(R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "move"}}}},
    "clips": {"move": {"length": 1, "loop": true,
              "curves": [{"property": "position.x", "keys": [[0, 0], [1, 60]]}],
              "events": [{"time": 0, "op": "Note", "arg": "zero"}, {"time": 0.75, "op": "Note", "arg": "late"}]}},
    "objects": [{"name": "m", "position": [-1, 0],
                 "components": [{"class": "Animator", "controller": "c", "enabled": false}, {"class": "AnimEventProbe"}]}]
  })");
  Animator* a = animatorOf("m");
  GameObject* m = obj("m");
  auto* p = probeOf("m");
  // Frames 1 to 10 pass while the animator is disabled and leave its clock at the start.
  frames(10);
  EXPECT_EQ(m->localPosition().x, -1);  // never enabled: the scene's pose
  EXPECT_TRUE(p->got.empty());
  EXPECT_EQ(a->currentState(), "");

  a->setEnabled(true);  // first enabled: the default state from its start
  EXPECT_EQ(a->currentState(), "s");
  // The clip moves 60 units in 1 s, one per frame, so 30 frames give x = 30 and a state time of
  // 0.5 s.
  frames(30);  // frames 11..40
  EXPECT_NEAR(m->localPosition().x, 30, 1e-3);
  a->setEnabled(false);
  frames(30);  // frames 41..70 would cross 0.75
  EXPECT_NEAR(m->localPosition().x, 30, 1e-3);
  EXPECT_NEAR(a->stateTime(), 0.5, 1e-5);
  EXPECT_EQ(p->got, (Got{{"zero", 11}}));

  a->setEnabled(true);  // enabled again: goes on where it stood
  frames(15);           // frames 71..85, t = 0.75 at frame 85
  EXPECT_NEAR(m->localPosition().x, 45, 1e-3);
  // "zero" appears once: enabling again continues the state and does not enter it anew.
  EXPECT_EQ(p->got, (Got{{"zero", 11}, {"late", 85}}));

  // An inactive object does not advance its animator either.
  m->setActive(false);
  // The state time stays at 0.75 s through these ten frames, so the one frame after the object is
  // active again gives 46 and not 56.
  frames(10);
  m->setActive(true);
  frames(1);
  EXPECT_NEAR(m->localPosition().x, 46, 1e-3);
}

TEST_F(AnimatorTest, DestroyedTargetsAreSkippedAndFoundAgainByName) {
  load(R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "kidMove"}}}},
    "clips": {"kidMove": {"length": 1, "loop": true, "curves": [
      {"path": "kid", "property": "position.x", "keys": [[0, 0], [1, 60]]},
      {"path": "kid", "property": "alpha", "keys": [[0, 1], [1, 0]]},
      {"path": "kid/toy", "property": "position.y", "keys": [[0, 0], [1, 60]]}]}},
    "objects": [{"name": "mum", "components": [{"class": "Animator", "controller": "c"}],
                 "children": [{"name": "kid", "components": [{"class": "SpriteRenderer"}],
                               "children": [{"name": "toy"}]}]}]
  })");
  // Each position curve covers 60 units in 60 frames, so the value equals the frame number as long
  // as the first loop lasts.
  frames(10);
  EXPECT_NEAR(obj("kid")->localPosition().x, 10, 1e-3);
  EXPECT_NEAR(obj("toy")->localPosition().y, 10, 1e-3);
  // The toy is a child of the kid and goes with it, so all three curves lose their targets.
  world.destroy(obj("kid"));
  frames(10);  // the targets are gone: nothing to animate, nothing breaks
  EXPECT_EQ(world.findAny("kid"), nullptr);
  // Two curves aim at the kid itself and ten frames pass, yet the line comes once.
  EXPECT_EQ(logCount("no object \"kid\""), 1);

  GameObject* again = world.createObject("kid", obj("mum"));
  frames(1);  // frame 21
  // The clip went on without its targets: the new object starts at 21, not at 0.
  EXPECT_NEAR(again->localPosition().x, 21, 1e-3);
  // The new kid has no picture: its alpha curve is reported, once, and the rest goes on.
  frames(5);
  EXPECT_EQ(logCount("\"kid\" has no picture to animate"), 1);
  // Adding the picture later is enough. The alpha curve finds it in the next frame, at 27/60 s,
  // and sets 1 - 0.45 = 0.55.
  auto* sr = again->addComponent<SpriteRenderer>();
  frames(1);  // frame 27
  EXPECT_NEAR(sr->color.a, 1 - 27.0 / 60, 1e-3);
  EXPECT_NEAR(again->localPosition().x, 27, 1e-3);
}

TEST_F(AnimatorTest, AnEventThatDestroysTheAnimatorsObjectEndsItCleanly) {
  load(R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "bye"}}}},
    "clips": {"bye": {"length": 1, "events": [{"time": 0.5, "op": "Vanish"}, {"time": 0.5, "op": "Note", "arg": "after"}],
                      "curves": [{"property": "position.x", "keys": [[0, 0], [1, 1]]}]}},
    "objects": [{"name": "ghost", "components": [{"class": "Animator", "controller": "c"}, {"class": "AnimEventProbe"}]}]
  })");
  // The pointer may be read only up to frame 29. In frame 30 the object is destroyed and its
  // components go with it.
  auto* p = probeOf("ghost");
  frames(29);
  EXPECT_TRUE(p->got.empty());
  frames(1);
  EXPECT_EQ(world.findAny("ghost"), nullptr);
  // Further frames show that the world keeps running after an animator vanished in the middle of
  // its own events.
  frames(5);
}

// ---------------------------------------------------------------- content errors and redefinition

TEST_F(AnimatorTest, BrokenContentIsLoggedAndTheRestPlays) {
  // Each bad entry stands beside good ones: the clip has two curves that can't be used and one
  // that can, an event behind its end, and the controller has a state without a known clip and a
  // transition to an unknown state.
  load(R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "mixed"}, "t": {"clip": "missing"}},
                        "transitions": [{"from": "s", "to": "nowhere"}]},
                  "lost": {"default": "s", "states": {"s": {}}}},
    "clips": {"mixed": {"length": 1, "curves": [
      {"property": "wobble", "keys": [[0, 1]]},
      {"property": "position.x", "keys": [[0, "far"]]},
      {"property": "position.y", "keys": [[0, 0], [1, 60]]}],
      "events": [{"time": 3, "op": "Ping"}]}},
    "objects": [{"name": "x", "components": [{"class": "Animator", "controller": "c"}, {"class": "AnimEventProbe"}]},
                {"name": "y", "components": [{"class": "Animator", "controller": "unknown"}]}]
  })");
  frames(30);
  EXPECT_NEAR(obj("x")->localPosition().y, 30, 1e-3);
  EXPECT_EQ(obj("x")->localPosition().x, 0);
  // The event at 3 s lies behind the clip's length of 1 s and is dropped.
  EXPECT_TRUE(probeOf("x")->got.empty());
  EXPECT_EQ(logCount("unknown property \"wobble\""), 1);
  // Curves are counted from 0, so curve 1 is the second one, whose key holds a word in place of a
  // number.
  EXPECT_EQ(logCount("clip \"mixed\": curve 1"), 1);
  EXPECT_EQ(logCount("lies after the clip's end"), 1);
  // Logged although state "t" is never entered.
  EXPECT_EQ(logCount("no clip \"missing\""), 1);
  EXPECT_EQ(logCount("no state \"nowhere\""), 1);
  EXPECT_EQ(logCount("no controller \"unknown\""), 1);
  // Without a known controller there is no default state to enter, so the name stays empty.
  EXPECT_EQ(animatorOf("y")->currentState(), "");
}

TEST_F(AnimatorTest, AClipDefinedAgainByALaterSceneIsParsedAgain) {
  // A printf pattern: %d is the end position and %s the object's name. A percent sign added to the
  // JSON would have to be doubled.
  const char* scene = R"({
    "animators": {"c": {"default": "s", "states": {"s": {"clip": "slide"}}}},
    "clips": {"slide": {"length": 1, "curves": [{"property": "position.x", "keys": [[0, 0], [1, %d]]}]}},
    "objects": [{"name": "%s", "components": [{"class": "Animator", "controller": "c"}]}]
  })";
  // snprintf cuts a text that is too long instead of writing past the buffer; the cut JSON would
  // then fail in load().
  char buf[1024];
  std::snprintf(buf, sizeof buf, scene, 60, "first");
  load(buf);
  std::snprintf(buf, sizeof buf, scene, 60, "second");  // the same definition: shared
  load(buf);
  std::snprintf(buf, sizeof buf, scene, -60, "third");
  load(buf);
  // All three scenes are loaded before any frame runs. At 0.5 s the first two stand at 30 and the
  // third at -30, so a new definition of "slide" serves the later scene and leaves the animators
  // that already have the old one alone.
  frames(30);
  EXPECT_NEAR(obj("first")->localPosition().x, 30, 1e-3);
  EXPECT_NEAR(obj("second")->localPosition().x, 30, 1e-3);
  EXPECT_NEAR(obj("third")->localPosition().x, -30, 1e-3);
}

}  // namespace
}  // namespace mv
