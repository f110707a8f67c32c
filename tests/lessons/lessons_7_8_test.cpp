// Lesson 7 on its real scene: which finger movements make strokes, the countdown and its text,
// and the continue button's steps. Lesson 8 on a small scene of its own: which number each report
// speaks, the stage ends acted on once each, and the two drag pieces' judgement of what they lie
// on.
#include "lessons/lessons_7_8.h"

#include <cmath>

#include "lessons/lesson_harness.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/trail.h"
#include "platform/ui.h"

namespace mv::testing {
namespace {

// ------------------------------------------------------------------------------- lesson 7

class Lesson7Test : public LessonTest {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so the tests can use gm_ without
  // checking it again. The frame at the end steps the loaded scene once before a test touches it.
  void SetUp() override {
    LessonTest::SetUp();
    load("game_7");
    gm_ = world().findComponent<gamecontroller7>();
    ASSERT_NE(gm_, nullptr);
    frames(1);
  }
  // One frame with the finger at a screen point, down or up.
  void finger(Vec2 at, bool down) {
    // Position and press are set together before the frame runs, so the scene sees them as one
    // state. Two calls with the same point therefore mean a finger held still.
    world().input().setPointer(at, down);
    frames(1);
  }
  // Finds strokes by tag, whether finished or still being drawn, so a test that shares its scene
  // with earlier strokes has to compare counts from before and after.
  std::vector<GameObject*> strokes() { return world().findAllWithTag("trail"); }
  std::vector<TrailPoint> pointsOf(GameObject* stroke) { return stroke->getComponent<TrailRenderer>()->points(); }
  Vec3 worldAt(Vec2 screen) { return world().mainCamera()->screenPointToRayOnPlane(screen, 0); }
  std::string timerText() { return gm_->timer->text; }
  gamecontroller7* gm_ = nullptr;
};

TEST_F(Lesson7Test, StrokesStartWhenATouchMovesAndEndWhenItLifts) {
  // Each step is one frame: where the finger is and whether it is down.
  struct Step {
    float x, y;
    bool down;
  };
  // The expected count is of new strokes only, because all the cases run one after another in the
  // same scene and earlier strokes stay in it.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    size_t strokes;
  };
  // The pause case rests two extra frames at x 1050 and moves on to 1150 under the same touch,
  // which must stay one stroke. In the last case the lift at 1080 splits the movement, so the move
  // from 900 to 960 makes a second one.
  const Case cases[] = {
      {"a touch held still", {{1000, 600, true}, {1000, 600, true}, {1000, 600, true}, {1000, 600, false}}, 0},
      {"a pointer moved without touching", {{1000, 600, false}, {1100, 620, false}, {1200, 640, false}}, 0},
      {"one touch with a pause", {{1000, 600, true}, {1050, 600, true}, {1050, 600, true}, {1050, 600, true},
                                  {1150, 650, true}, {1150, 650, false}}, 1},
      {"two touches", {{1000, 600, true}, {1080, 600, true}, {1080, 600, false}, {900, 400, true},
                       {960, 420, true}, {960, 420, false}}, 2},
  };
  for (const Case& c : cases) {
    // The first two cases add nothing and the third adds one, so the last case starts from 1 and
    // must end at 3 to give its difference of 2.
    size_t before = strokes().size();
    for (const Step& s : c.steps) finger({s.x, s.y}, s.down);
    // The extra frame runs with the finger already up, so whatever the lift sets off is finished
    // before the strokes are counted and the next case starts without a touch.
    frames(1);
    EXPECT_EQ(strokes().size() - before, c.strokes) << c.what;
    EXPECT_EQ(gm_->currentTrail.get(), nullptr) << c.what << ": a lifted finger leaves no stroke being drawn";
  }
}

TEST_F(Lesson7Test, TheNextTouchStartsAStrokeOfItsOwnWhereItIs) {
  // The first frame only touches. The move to 1100 starts the stroke and the move to 1200 extends
  // it, which is why three frames with the finger down leave two points and not three.
  finger({1000, 600}, true);
  finger({1100, 600}, true);
  finger({1200, 600}, true);
  finger({1200, 600}, false);
  finger({800, 300}, true);
  finger({850, 320}, true);
  finger({850, 320}, false);
  // Index 0 is taken as the older stroke and index 1 as the newer, so the checks below rely on the
  // tag search listing strokes in the order they were made.
  auto all = strokes();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0]->name().find("(Clone)"), std::string::npos) << all[0]->name();
  std::vector<TrailPoint> first = pointsOf(all[0]), second = pointsOf(all[1]);
  ASSERT_EQ(first.size(), 2u) << "the first stroke runs from where the finger first moved to where it lifted";
  EXPECT_NEAR(first.back().position.x, worldAt({1200, 600}).x, 1e-3);
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(second.front().position.x, worldAt({850, 320}).x, 1e-3) << "no line joins the old stroke to the new";
  EXPECT_NEAR(second.front().position.y, worldAt({850, 320}).y, 1e-3);
  // The second touch stays at x 850 or less and the first never went below 1000, so a point
  // carried over from the first stroke would lie to the right of this limit and fail.
  for (const TrailPoint& p : second) EXPECT_LT(p.position.x, worldAt({1000, 600}).x);
}

TEST_F(Lesson7Test, TheTimeRunsFromTheStartAndThenStopsTheDrawing) {
  // Four characters of the seconds left, through the intro too.
  for (double t : {0.5, 4.0, 11.0, 19.5}) {
    until(t);
    EXPECT_EQ(timerText().size(), 4u) << timerText();
    // Four characters hold one decimal of a two-digit time and two of a one-digit time, so 19.49
    // reads 19.4 and loses just under 0.1. The tolerance of 0.15 covers that loss and a few frames
    // of timing.
    EXPECT_NEAR(std::stod(timerText()), 20 - t, 0.15) << "at " << t << " s";  // cut, not rounded
  }
  EXPECT_FALSE(gm_->nextBtn->activeSelf());
  until(20.1);
  // The finished countdown shows this fixed text of three characters, so the four-character rule
  // holds only while time is left.
  EXPECT_EQ(timerText(), "0.0");
  EXPECT_FALSE(gm_->line);
  EXPECT_TRUE(gm_->nextBtn->activeSelf());
  // No stroke while the continue button waits.
  finger({1000, 600}, true);
  // This is the same touch and move that begins a stroke in the tests above, so an empty list here
  // comes from the drawing being stopped and not from the movement.
  finger({1100, 600}, true);
  finger({1100, 600}, false);
  EXPECT_TRUE(strokes().empty());
  EXPECT_EQ(timerText(), "0.0");
}

TEST_F(Lesson7Test, ContinueOpensEachPictureWithItsTimeAndClearsEveryStroke) {
  struct Picture {
    const char* on;
    const char* off;
    int clip;
    float time;
  };
  // Each press of the button moves one picture on, so the rows must stay in playing order: the
  // picture that the first row opens is the one the second row expects to be closed.
  const Picture pictures[] = {{"seceondgame", "firstgame", 1, 15}, {"thirdgame", "seceondgame", 2, 25}};
  finger({1000, 600}, true);
  finger({1100, 600}, true);
  finger({1100, 600}, false);
  for (const Picture& p : pictures) {
    // A stroke of this picture and one being drawn when the button is pressed.
    finger({900, 500}, true);
    finger({950, 500}, true);
    // The finger is still down here, so the press arrives in the middle of a stroke. Both calls
    // are made with no frame between them.
    gm_->dontline();
    // Without a stroke present at this point, the check that the list is empty after the press
    // would pass even if nothing had been cleared.
    ASSERT_GE(strokes().size(), 1u);
    gm_->nextGame();
    EXPECT_TRUE(strokes().empty()) << p.on;
    EXPECT_TRUE(world().findAny(p.on)->activeSelf());
    EXPECT_FALSE(world().findAny(p.off)->activeSelf());
    EXPECT_EQ(starts(gm_->dialog[p.clip].get()), 1) << p.on;
    // No frame has run since the press, so the countdown has not started to fall and the full 15
    // or 25 seconds can be compared directly.
    EXPECT_FLOAT_EQ(gm_->timeRemaining, p.time);
    EXPECT_FALSE(gm_->nextBtn->activeSelf());
    EXPECT_TRUE(gm_->line);
    // Lifting here makes the next round's press at 900 a new touch. Left down, the jump from 950
    // to 900 would count as a movement of the old one.
    finger({950, 500}, false);
  }
}

TEST_F(Lesson7Test, TheLastContinueAwardsOnceAndReturnsToTheMenuOnce) {
  world().prefs().setInt("coins", 10);
  // Two presses open the second and third pictures, so the first press inside the loop below is
  // the one that ends the lesson.
  gm_->nextGame();
  gm_->nextGame();
  int loads = world().scenes().loadsCompleted();
  // The presses are 10 frames apart and the later ones arrive while the return to the menu is
  // still pending, so each of them could pay out or schedule a load of its own. Coins must go from
  // 10 to 15 and no further.
  for (int press = 0; press < 4; ++press) {
    gm_->nextGame();
    frames(10);
  }
  EXPECT_EQ(world().prefs().getInt("coins"), 15);
  until(2.9);
  EXPECT_EQ(world().scenes().activeSceneName(), "game_7");
  // The wait runs well past the first return to the menu, so a second load scheduled by a later
  // press would also have completed and would show in the load count.
  frames(200);
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
  EXPECT_EQ(world().scenes().loadsCompleted(), loads + 1);
}

// Three number clips only, so that a count past them can be seen to speak nothing. The pieces
// stand apart; a test puts one on another to make a contact.
constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"class": "Camera", "orthographicSize": 5}]},
  {"name": "lips", "components": [{"class": "Animator"}]},
  {"name": "d0", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d0.wav"}]},
  {"name": "d1", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d1.wav"}]},
  {"name": "d2", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d2.wav"}]},
  {"name": "d3", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d3.wav"}]},
  {"name": "d4", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d4.wav"}]},
  {"name": "n1", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d5.wav"}]},
  {"name": "n2", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d6.wav"}]},
  {"name": "n3", "components": [{"class": "AudioSource", "clip": "audio/narration/game_1/d1.wav"}]},
  {"name": "foot1", "position": [-6, 3], "components": [{"class": "SpriteRenderer", "size": [1, 1]},
    {"class": "BoxCollider2D", "size": [1, 1]}, {"class": "touchGame_8", "gm": "lesson", "witchgame": 1}]},
  {"name": "board", "active": false},
  {"name": "next", "active": false},
  {"name": "stage2", "active": false},
  {"name": "stage3", "active": false},
  {"name": "piece", "position": [-6, -3], "components": [{"class": "BoxCollider2D", "size": [1, 1]},
    {"class": "dragGame_8", "gm": "lesson", "witchtarget": "basket", "mypos": "rest", "falsepos": "home"}]},
  {"name": "home", "position": [-6, -3]},
  {"name": "rest", "position": [4, -3.2]},
  {"name": "basket", "position": [4, -3], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "basket2", "position": [1, -3], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "drop a", "position": [-6, 0], "components": [{"class": "BoxCollider2D", "size": [1, 1]},
    {"class": "dragGame_8_2", "gm": "lesson"}]},
  {"name": "drop b", "position": [-3, 0], "components": [{"class": "BoxCollider2D", "size": [1, 1]},
    {"class": "dragGame_8_2", "gm": "lesson"}]},
  {"name": "myt", "position": [5, 1], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "mytX", "position": [1, 1], "components": [{"class": "BoxCollider2D", "size": [1.5, 1.5]}]},
  {"name": "lesson", "components": [{"class": "gamecontroller8", "dialog": ["d0", "d1", "d2", "d3", "d4"],
    "num": ["n1", "n2", "n3"], "foot": ["foot1"], "seceondgame": "stage2", "thirdgame": "stage3",
    "numbers": "board", "btnNextGame": "next", "witchLevel": "game8", "howMuch": 8}]}
]})";

class Lesson8Test : public LessonTest {
 protected:
  void SetUp() override {
    LessonTest::SetUp();
    // The loader returns an error text, and an empty one means success, so a mistake in the scene
    // text above is printed as the reason for the failure.
    ASSERT_EQ(world().scenes().loadFromText({kScene, "game_8.json", nullptr}, "lesson8"), "");
    gm_ = world().findComponent<gamecontroller8>();
    ASSERT_NE(gm_, nullptr);
    frames(1);
  }
  // The result is dereferenced unchecked, so a name must match one in the scene text exactly.
  // Inactive objects are found too, which the checks on the board and the later stages need.
  GameObject& obj(const char* name) { return *world().findAny(name); }
  bool colliderOn(const char* name) { return obj(name).getComponent<BoxCollider2D>()->enabled(); }
  // Puts one object on another and lets the contact be seen.
  void putOn(const char* piece, const char* other) {
    // The centres are put on each other, so the two boxes are sure to overlap, and the piece gets
    // there without any finger being involved.
    obj(piece).setPosition(obj(other).position());
    frames(2);
  }
  // Keep-in-view moves a piece in depth, so where it stands is its x and y.
  bool sameSpot(const char* a, const char* b) {
    Vec3 p = obj(a).position(), q = obj(b).position();
    return std::abs(p.x - q.x) < 1e-4f && std::abs(p.y - q.y) < 1e-4f;
  }
  // These are running totals and not starts since the last call, so a test that makes several
  // reports subtracts an earlier reading.
  std::vector<int> numberStarts() {
    std::vector<int> out;
    for (auto& n : gm_->num) out.push_back(starts(n.get()));
    return out;
  }
  gamecontroller8* gm_ = nullptr;
};

TEST_F(Lesson8Test, EachReportSpeaksTheNumberItsOwnCounterReached) {
  struct Case {
    int32_t game;
    int32_t counter1, counter2, counter3;
    std::vector<int> spoken;  // starts of num [0], [1], [2]
  };
  // A count of n speaks num[n-1]: in the first row counter1 is 3, so the third clip starts, while
  // in the second row game 2 reads counter2, which is 1, and the first clip starts.
  const Case cases[] = {
      {1, 3, 1, 1, {0, 0, 1}},  // the third count of stage 1, whatever the other counters hold
      {2, 3, 1, 3, {1, 0, 0}},
      {3, 1, 2, 2, {0, 1, 0}},  // stage 3 counts aloud as well
      {1, 4, 0, 0, {0, 0, 0}},  // past the last clip: nothing
      {1, 0, 0, 0, {0, 0, 0}},  // no count yet: nothing
      {4, 1, 1, 1, {0, 0, 0}},  // no such game
  };
  for (const Case& c : cases) {
    // The counters are written directly and no frame runs before the report, so the controller's
    // own per-frame checks cannot act on these made-up values.
    gm_->counter1 = c.counter1;
    gm_->counter2 = c.counter2;
    gm_->counter3 = c.counter3;
    std::vector<int> before = numberStarts();
    gm_->playnum(c.game);
    std::vector<int> now = numberStarts();
    for (size_t k = 0; k < now.size(); ++k) now[k] -= before[k];
    EXPECT_EQ(now, c.spoken) << "game " << c.game << " at " << c.counter1 << "/" << c.counter2 << "/" << c.counter3;
    EXPECT_EQ(gm_->counter1, c.counter1) << "speaking leaves the counters as they are";
    EXPECT_EQ(gm_->counter3, c.counter3);
  }
}

TEST_F(Lesson8Test, EveryStageEndIsActedOnOnceAndLeadsToTheNextStage) {
  AudioSource* praise = gm_->dialog[4].get();
  // Seven ends stage 1, three ends stage 2 and eight ends stage 3. Setting the counter stands in
  // for that many touches or drops.
  gm_->counter1 = 7;
  frames(30);  // the end stays reached for many frames
  EXPECT_EQ(starts(praise), 1);
  EXPECT_FALSE(gm_->win1);
  // The counter leaves 7 and comes back to it, so a controller that merely looked for a change to
  // 7 would praise and open stage 2 a second time.
  gm_->counter1 = 8;  // a stage-1 object touched again later
  frames(1);
  gm_->counter1 = 7;
  // The wait takes a scene time and not a duration, so the current time is added to it.
  until(world().sceneTime() + 3.1);
  EXPECT_EQ(starts(praise), 1);
  EXPECT_EQ(starts(gm_->dialog[2].get()), 1) << "stage 2 opens once";
  EXPECT_TRUE(obj("stage2").activeSelf());

  gm_->counter2 = 3;
  until(world().sceneTime() + 3.1);
  EXPECT_EQ(starts(praise), 2);
  EXPECT_EQ(starts(gm_->dialog[3].get()), 1);
  EXPECT_FALSE(obj("stage2").activeSelf());
  EXPECT_TRUE(obj("stage3").activeSelf());

  gm_->counter3 = 8;
  frames(1);
  EXPECT_EQ(starts(praise), 3);
  // The award comes about two seconds after the last count: nothing has changed after 1.9 seconds,
  // and 0.2 seconds later the coins, the board and the continue button are all there.
  until(world().sceneTime() + 1.9);
  EXPECT_EQ(world().prefs().getInt("coins"), 0);
  EXPECT_FALSE(obj("board").activeSelf());
  until(world().sceneTime() + 0.2);
  EXPECT_EQ(world().prefs().getInt("coins"), 3);
  EXPECT_TRUE(obj("board").activeSelf());
  EXPECT_TRUE(obj("next").activeSelf());
  until(world().sceneTime() + 10);
  EXPECT_EQ(world().prefs().getInt("coins"), 3) << "the lesson stays until the continue button is pressed";
  EXPECT_EQ(starts(praise), 3);
}

TEST_F(Lesson8Test, ACountedObjectCountsOnceAndDims) {
  EXPECT_FALSE(colliderOn("foot1")) << "nothing counts before stage 1";
  // Starting stage 1 is what turns the collider on. The first tap turns it off again, so the
  // second finds nothing to touch and the counter stays at 1.
  gm_->playgame();
  ASSERT_TRUE(colliderOn("foot1"));
  tap("foot1");
  tap("foot1");
  EXPECT_EQ(gm_->counter1, 1);
  EXPECT_EQ(starts(gm_->num[0].get()), 1);
  EXPECT_FALSE(colliderOn("foot1"));
  EXPECT_FLOAT_EQ(obj("foot1").getComponent<SpriteRenderer>()->alpha(), 0.5f);
}

TEST_F(Lesson8Test, AStage2PieceGoesBackSilentlyFromAnythingButItsTarget) {
  putOn("piece", "basket2");
  EXPECT_TRUE(sameSpot("piece", "home"));
  EXPECT_TRUE(colliderOn("piece"));
  // The piece must stay draggable after a wrong drop, since the second half of the test carries it
  // off again to the right basket.
  EXPECT_TRUE(world().findComponent<dragGame_8>()->isdrag);
  EXPECT_EQ(gm_->counter2, 0);
  EXPECT_EQ(numberStarts(), (std::vector<int>{0, 0, 0}));

  putOn("piece", "basket");
  // The resting place is at y -3.2 and the basket at y -3, so this tells a piece moved to its
  // place from one left lying where it was dropped.
  EXPECT_TRUE(sameSpot("piece", "rest")) << "a right drop rests at its own place";
  EXPECT_FALSE(colliderOn("piece"));
  EXPECT_FALSE(world().findComponent<dragGame_8>()->isdrag);
  EXPECT_EQ(gm_->counter2, 1);
  EXPECT_EQ(numberStarts(), (std::vector<int>{1, 0, 0}));
}

TEST_F(Lesson8Test, AMytTargetTakesOnePieceAndNothingElseMovesAStage3Piece) {
  // The starting place is kept so that the piece can be taken off the wrong target before it is
  // tried on the right one.
  const Vec3 b = obj("drop b").position();
  putOn("drop b", "mytX");  // a name that only begins with "myt"
  EXPECT_TRUE(sameSpot("drop b", "mytX")) << "a wrong contact leaves the piece where it is";
  EXPECT_TRUE(colliderOn("drop b"));

  putOn("drop a", "myt");
  EXPECT_TRUE(sameSpot("drop a", "myt"));
  EXPECT_FALSE(colliderOn("drop a"));
  EXPECT_FALSE(colliderOn("myt"));
  EXPECT_EQ(gm_->counter3, 1);
  EXPECT_EQ(starts(gm_->num[0].get()), 1);
  EXPECT_TRUE(logged("yess"));

  obj("drop b").setPosition(b);
  putOn("drop b", "myt");
  // The first drop switched off the colliders of both the piece and the target, so the second
  // piece lies on the same spot without meeting anything.
  EXPECT_EQ(gm_->counter3, 1) << "the target that holds a piece takes no other";
  EXPECT_TRUE(colliderOn("drop b"));
}

}  // namespace
}  // namespace mv::testing
