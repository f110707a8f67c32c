// The box connecting game: the drawing tool on a small board of its own, and the built scene
// played headless through a whole App (a real preference database in a fresh data folder) over
// many seeds.
#include "games/connect/connect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "games/connect/line_script.h"
#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/audio.h"
#include "platform/line.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace mv {
namespace {

::testing::AssertionResult near(Vec3 a, Vec3 b) {
  // Each axis is compared on its own with an absolute tolerance of 0.0001. Returning an
  // AssertionResult lets a failed check print both points.
  if (std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(Value(a)) << " is not " << describe(Value(b));
}

int named(World& w, const std::string& name) {
  int n = 0;
  // A destroyed object may still be listed in the scene order, so only living ones are counted.
  // Each match adds 1.
  for (GameObject* o : w.sceneOrder()) n += o->alive() && o->name() == name;
  return n;
}

// ---- the drawing tool on a board of four boxes

class Strokes : public testing::LessonWorld {
 protected:
  void SetUp() override {
    LessonWorld::SetUp();
    // The board has "first" and "second" as horizontal pairs at x -5 and 5, and "third" as a
    // vertical pair on the line x = 0. The last box has a collider but a tag that belongs to no
    // pair.
    tool = w.createObject("lineDrawer")->addComponent<LineScript>();
    tool->material = "chalk";
    cat = box("cat", "first", {-5, 2, 0});
    one = box("one", "first", {5, 2, 0});
    dog = box("dog", "second", {-5, -2, 0});
    two = box("two", "second", {5, -2, 0});
    middle = box("middle", "third", {0, 0, 0});
    three = box("three", "third", {0, -4, 0});
    plain = box("plain", "Untagged", {-5, -4.5f, 0});
    // Runs one frame so that the components have started before a test presses on anything.
    w.runFrame();
  }
  GameObject* box(const std::string& name, const std::string& tag, Vec3 at) {
    GameObject* o = w.createObject(name);
    o->setTag(tag);
    o->setLocalPosition(at);
    // The size decides which presses hit: the box at (-5, 2) reaches from -6 to -4 in x and from
    // 1.4 to 2.6 in y, so a press at (-5.5, 2.2) lands on it off centre.
    o->addComponent<BoxCollider2D>()->size = {2, 1.2f};
    // The mark must be the first child, since joined() reads child 0, and it starts hidden because
    // a box counts as joined once its mark is shown.
    w.createObject("mark", o)->setActive(false);
    return o;
  }
  Vec2 screen(Vec3 p) const {
    // Pointer input is in screen coordinates, so the board's world points go through the camera
    // first.
    Vec3 s = camera->worldToScreen(p);
    return {s.x, s.y};
  }
  void press(Vec3 at) {
    w.input().setPointer(screen(at), true);
    w.runFrame();
  }
  void moveTo(Vec3 at) {
    w.input().setPointerPosition(screen(at));
    w.runFrame();
  }
  void release() {
    // Only the button state changes; the pointer stays where the last move left it.
    w.input().setPointerHeld(false);
    w.runFrame();
  }
  // Press on `from`, move there in a few frames, release.
  void stroke(Vec3 from, Vec3 to) {
    press(from);
    // Goes in quarters, for example from x -5 to -2.5, 0, 2.5 and 5. The last step reaches the
    // target while the pointer is still held, which is needed because the release frame does not
    // move the line's end.
    for (int i = 1; i <= 4; ++i) moveTo(lerp(from, to, i / 4.0f));
    release();
  }
  // A joined box is locked by switching its collider off, so the collider's state tells whether
  // the box can still be used.
  static bool on(GameObject* box) { return box->getComponent<BoxCollider2D>()->enabled(); }
  static bool joined(GameObject* box) { return box->child(0)->activeSelf(); }
  bool logged(const std::string& s) { return w.log().contains(s); }

  LineScript* tool = nullptr;
  GameObject *cat, *one, *dog, *two, *middle, *three, *plain;
};

TEST_F(Strokes, ALineFollowsTheFingerFromThePressOnAPairBox) {
  press({-5.5f, 2.2f, 0});
  ASSERT_TRUE(tool->line);
  LineRenderer* l = tool->line.get();
  EXPECT_EQ(l->gameObject().name(), "Line0");
  EXPECT_EQ(tool->witch, 1);
  EXPECT_EQ(tool->startPointTag, "first");
  EXPECT_EQ(tool->box1.get(), cat);
  EXPECT_EQ(l->positionCount(), 2);
  // Both ends begin at the pressed point, not at the centre of the box, which is (-5, 2).
  EXPECT_TRUE(near(l->GetPosition(0), {-5.5f, 2.2f, 0}));
  EXPECT_TRUE(near(l->GetPosition(1), {-5.5f, 2.2f, 0}));
  EXPECT_FALSE(l->useWorldSpace);
  EXPECT_FLOAT_EQ(l->startWidth, 0.2f);
  EXPECT_FLOAT_EQ(l->endWidth, 0.2f);
  EXPECT_EQ(l->sortingOrder, 10);
  EXPECT_EQ(l->numCapVertices, 50);
  EXPECT_EQ(l->material, "chalk");
  EXPECT_NEAR(l->startColor.g, 0.92f, 0.01f);
  EXPECT_FALSE(l->hasGradient());
  moveTo({0, 3, 0});
  moveTo({1, 3.5f, 0});
  EXPECT_TRUE(near(l->GetPosition(0), {-5.5f, 2.2f, 0}));
  // The second move replaces the end set by the first one, and the start stays at the press.
  EXPECT_TRUE(near(l->GetPosition(1), {1, 3.5f, 0}));
  EXPECT_TRUE(near(tool->mousePos, {1, 3.5f, 0}));
}

TEST_F(Strokes, AJoinedPairLeavesAFinishedLineBetweenTheBoxesAndLocksThem) {
  // Ends off the centre of the number box on purpose: the finished line must not depend on where
  // exactly the finger was lifted.
  stroke({-5, 2, 0}, {5.3f, 1.9f, 0});
  EXPECT_FALSE(tool->line);
  EXPECT_EQ(named(w, "Line0"), 0) << "the drawn line goes";
  ASSERT_EQ(named(w, connect::kFinishedLine), 1);
  LineRenderer* done = w.find(connect::kFinishedLine)->getComponent<LineRenderer>();
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->useWorldSpace);
  // The ends are computed from the boxes: -5 + 2.1 = -2.9 and 5 - 2.1 = 2.9, both at y 2, although
  // the stroke ended at (5.3, 1.9).
  EXPECT_TRUE(near(done->GetPosition(0), {-2.9f, 2, 0})) << "2.1 inside the start box, toward the middle";
  EXPECT_TRUE(near(done->GetPosition(1), {2.9f, 2, 0}));
  // The finished line is coloured by a gradient, unlike the line being drawn, so its colour is
  // read at its middle.
  EXPECT_TRUE(done->hasGradient());
  EXPECT_NEAR(done->colorAt(0.5f).g, 0.92f, 0.01f);
  EXPECT_FLOAT_EQ(done->colorAt(0.5f).a, 1);
  EXPECT_FLOAT_EQ(done->startWidth, 0.2f);
  EXPECT_EQ(done->sortingOrder, 10);
  EXPECT_FALSE(on(cat));
  EXPECT_FALSE(on(one));
  EXPECT_TRUE(joined(cat) && joined(one));
  EXPECT_EQ(tool->currLines, 1);
  EXPECT_FALSE(tool->box1);
  EXPECT_FALSE(tool->box2);
  EXPECT_TRUE(on(dog) && on(two) && !joined(dog));
  EXPECT_TRUE(logged("(-5.00, 2.00, 0.00)"));
  EXPECT_TRUE(logged("(-2.90, 2.00, 0.00)"));
  EXPECT_TRUE(logged("(2.90, 2.00, 0.00)"));
  // The locked boxes are no longer found: a press there draws nothing.
  press({-5, 2, 0});
  EXPECT_FALSE(tool->line);
  release();
  // With one connection made, Line1 is the name a new line would have got.
  EXPECT_EQ(named(w, "Line1"), 0);
}

TEST_F(Strokes, StrokesThatJoinNothingRemoveTheirLineAndLeaveTheBoxesOpen) {
  struct Case {
    const char* name;
    Vec3 from, to;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"a tap on a box", {-5, 2, 0}, {-5, 2, 0}, "short line"},
      {"back onto the start box after a short way", {-5.8f, 2, 0}, {-4.9f, 2.3f, 0}, "short line"},
      {"to a box of another pair", {-5, 2, 0}, {5, -2, 0}, "not detected"},
      {"to no box at all", {-5, 2, 0}, {0, 3, 0}, "not detected"},
      {"to a box with no pair tag", {-5, -2, 0}, {-5, -4.5f, 0}, "not detected"},
  };
  // The lengths matter in these cases. The way back onto the start box is about 0.95 and counts as
  // short; the one from (-5, -2) to (-5, -4.5) is 2.5, long enough to be turned down for its tag
  // instead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases expect the same message, so the log is emptied first and one case cannot pass
    // on the words of another.
    w.log().clear();
    stroke(c.from, c.to);
    EXPECT_TRUE(logged(c.log));
    EXPECT_FALSE(tool->line);
    EXPECT_FALSE(tool->box1);
    // No case finishes a connection, so every stroke in this loop draws under the name Line0.
    EXPECT_EQ(named(w, "Line0"), 0);
    EXPECT_EQ(named(w, connect::kFinishedLine), 0);
    EXPECT_EQ(tool->currLines, 0);
    for (GameObject* b : {cat, one, dog, two}) EXPECT_TRUE(on(b) && !joined(b)) << b->name();
  }
  // A press on no box or on a box of no pair draws nothing (the press on one is still noted).
  w.log().clear();
  press({0, 3, 0});
  EXPECT_FALSE(tool->line);
  release();
  press({-5, -4.5f, 0});
  EXPECT_FALSE(tool->line);
  // The tag and the box are stored before the tag is checked for a pair, so they are set even
  // though no line appears.
  EXPECT_EQ(tool->startPointTag, "Untagged");
  EXPECT_EQ(tool->box1.get(), plain);
  release();
  EXPECT_TRUE(w.log().lines().empty()) << "no line, nothing to discard";
}

TEST_F(Strokes, TheEndPointIsNotTakenFromTheReleaseFrame) {
  // Down on the cat, then in the next frame moved onto its number and lifted: the line's end never
  // left the press, so the stroke is short however far the finger ended.
  press({-5, 2, 0});
  // Position and release arrive in the same frame, so no held frame ever sees the pointer on the
  // number box.
  w.input().setPointer(screen({5, 2, 0}), false);
  w.runFrame();
  EXPECT_TRUE(logged("short line"));
  EXPECT_TRUE(on(cat) && on(one));
}

TEST_F(Strokes, ABoxInTheMiddleIsJoinedAtItsCentreAndLinesAreNumberedByFinishedConnections) {
  stroke({-5, 2, 0}, {0, 3, 0});  // not detected: the next line keeps the number 0
  // Both boxes lie at x 0, where there is no side to move away from. The finished line therefore
  // runs from centre to centre, and the 0.2 by which the finger was off is dropped.
  stroke({0, 0, 0}, {0.2f, -4, 0});
  ASSERT_EQ(named(w, connect::kFinishedLine), 1);
  LineRenderer* done = w.find(connect::kFinishedLine)->getComponent<LineRenderer>();
  EXPECT_TRUE(near(done->GetPosition(0), {0, 0, 0}));
  EXPECT_TRUE(near(done->GetPosition(1), {0, -4, 0}));
  press({-5, -2, 0});
  // The number in the name is the count of finished connections, here one, and not the count of
  // strokes, here three.
  EXPECT_EQ(tool->line->gameObject().name(), "Line1");
  release();
  press({-5, -2, 0});
  EXPECT_EQ(tool->line->gameObject().name(), "Line1") << "a discarded stroke does not use up a number";
  for (int i = 1; i <= 4; ++i) moveTo(lerp(Vec3{-5, -2, 0}, Vec3{5, -2, 0}, i / 4.0f));
  release();
  EXPECT_EQ(named(w, connect::kFinishedLine), 2);
  EXPECT_EQ(tool->currLines, 2);
}

TEST_F(Strokes, ALineLeftOverFromAStrokeWhoseReleaseWentUnseenIsReplacedByTheNextOne) {
  // The tool is off while the finger lifts: its line stays until the next press replaces it.
  press({-5, 2, 0});
  // A disabled tool gets no update, so it misses the release and keeps its line.
  tool->setEnabled(false);
  release();
  tool->setEnabled(true);
  EXPECT_EQ(named(w, "Line0"), 1);
  press({-5, -2, 0});
  // The old and the new line share the name Line0, because nothing was finished in between. A
  // count of one thus proves that the old line went.
  EXPECT_EQ(named(w, "Line0"), 1) << "one line on the screen, not two";
  EXPECT_EQ(tool->witch, 2);
  for (int i = 1; i <= 4; ++i) moveTo(lerp(Vec3{-5, -2, 0}, Vec3{5, -2, 0}, i / 4.0f));
  release();
  EXPECT_EQ(named(w, "Line0"), 0);
  EXPECT_EQ(named(w, connect::kFinishedLine), 1);
}

TEST(BoxPairs, TagsNumberThePairsAndXMovesTowardTheMiddle) {
  EXPECT_EQ(connect::pairNumber("first"), 1);
  EXPECT_EQ(connect::pairNumber("second"), 2);
  EXPECT_EQ(connect::pairNumber("third"), 3);
  EXPECT_EQ(connect::pairNumber("Path"), 4);
  // The tag must match exactly, including case: "Path" is pair 4 while "path" is none. Zero stands
  // for no pair.
  for (const char* other : {"", "path", "First", "Untagged", "fourth"}) EXPECT_EQ(connect::pairNumber(other), 0) << other;
  // Only x changes, by 2.1 toward zero: 6 becomes 3.9. There is no stop at the middle, so -1
  // becomes 1.1, and only an x of exactly 0 stays.
  EXPECT_TRUE(near(connect::towardMiddle({6, 1, 2}), {3.9f, 1, 2}));
  EXPECT_TRUE(near(connect::towardMiddle({-1, 1, 0}), {1.1f, 1, 0}));
  EXPECT_TRUE(near(connect::towardMiddle({0, 5, 0}), {0, 5, 0}));
}

// ---- the built scene

class Connect : public testing::LessonTest {
 protected:
  void play(uint64_t seed) {
    // The deal is made while the scene starts, so the seed has to be set before loading.
    world().random().seed(seed);
    load("connect");
    app_->runFrame();
    game = component<gamecontroller38>();
  }
  // Null once the current section has finished and until the next one is switched on, so callers
  // have to check it or wait first.
  minigamecontroller38* section() { return world().shared<minigamecontroller38>(); }
  Vec2 screen(const GameObject* o) {
    Vec3 s = world().mainCamera()->worldToScreen(o->position());
    return {s.x, s.y};
  }
  // Draws from the animal box of pair i of the current section to its number box.
  void join(int i) {
    minigamecontroller38* s = section();
    ASSERT_NE(s, nullptr);
    // The same index in both lists names one pair. The boxes must be shown and their colliders on,
    // which takes about 1.6 s after a section opens.
    const Vec2 from = screen(s->AnimalBoxes[static_cast<size_t>(i)].get());
    const Vec2 to = screen(s->NumberBoxes[static_cast<size_t>(i)].get());
    world().input().setPointer(from, true);
    app_->runFrame();
    for (int k = 1; k <= 6; ++k) {
      world().input().setPointerPosition(from + (to - from) * (k / 6.0f));
      app_->runFrame();
    }
    world().input().setPointerHeld(false);
    app_->runFrame();
  }
  void waitSeconds(double s) {
    // The small slack on the end time keeps rounding in the summed frame times from costing an
    // extra frame.
    const double end = world().time() + s;
    while (world().time() < end - 1e-6) app_->runFrame();
  }
  gamecontroller38* game = nullptr;
};

// Boxes lie apart: none on another, animal and number boxes at least a unit apart, nothing else
// with a collider under a box.
void expectBoxesApart(World& w, const minigamecontroller38& s, const std::string& where) {
  struct Box {
    float x0, y0, x1, y1;
  };
  auto boxOf = [](const GameObject* o) {
    auto* c = o->getComponent<BoxCollider2D>();
    const Vec3 p = o->position();
    const Vec3 k = o->lossyScale();
    // The collider's size is scaled by the object, and the absolute value keeps the width positive
    // when a sprite is mirrored by a negative scale.
    const float hw = std::fabs(c->size.x * k.x) / 2, hh = std::fabs(c->size.y * k.y) / 2;
    return Box{p.x + c->offset.x - hw, p.y + c->offset.y - hh, p.x + c->offset.x + hw, p.y + c->offset.y + hh};
  };
  auto gap = [](const Box& a, const Box& b) {
    // On each axis the distance is 0 where the boxes overlap, and the larger of the two is the
    // gap. Boxes spanning x 0 to 2 and 3 to 5 in one row give dx 1, dy 0 and so a gap of 1;
    // overlapping or touching boxes give 0.
    const float dx = std::max({0.0f, b.x0 - a.x1, a.x0 - b.x1}), dy = std::max({0.0f, b.y0 - a.y1, a.y0 - b.y1});
    return std::max(dx, dy);
  };
  std::vector<const GameObject*> boxes;
  for (auto& b : s.AnimalBoxes) boxes.push_back(b.get());
  for (auto& b : s.NumberBoxes) boxes.push_back(b.get());
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const float g = gap(boxOf(boxes[i]), boxOf(boxes[j]));
      // Indices 0 to 3 are animal boxes and 4 to 7 number boxes, which relies on four per list;
      // the caller asserts that first.
      const bool across = (i < 4) != (j < 4);
      EXPECT_GT(g, across ? 1.0f : 0.0f) << where << ": " << boxes[i]->name() << " and " << boxes[j]->name();
    }
  for (const GameObject* b : boxes) {
    const Box bb = boxOf(b);
    for (Collider2D* c : w.colliders()) {
      const GameObject& o = c->gameObject();
      if (std::find(boxes.begin(), boxes.end(), &o) != boxes.end()) continue;
      // Boxes of the sections that are switched off share the same area and must not count.
      if (!o.activeInHierarchy()) continue;
      const Vec3 p = o.position();
      // The other collider is represented by its centre, which must not lie strictly inside the
      // box.
      EXPECT_FALSE(p.x > bb.x0 && p.x < bb.x1 && p.y > bb.y0 && p.y < bb.y1) << where << ": " << o.name() << " under " << b->name();
    }
  }
}

TEST_F(Connect, ThreeSectionsOfFourTaggedPairsLieApartWhereverTheyAreDealt) {
  std::set<std::string> firstSections;
  std::map<std::string, std::set<int>> rowsOf;  // the rows each box was dealt to
  const std::vector<std::string> tags{"first", "second", "third", "Path"};
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    play(seed);
    ASSERT_EQ(game->sections.size(), 3u);
    firstSections.insert(game->sections[0]->name());
    for (size_t k = 0; k < game->sections.size(); ++k) {
      // Each section in turn, as the game switches it on.
      for (auto& other : game->sections) other->setActive(false);
      // All sections were switched off just before, so the shared lookup can only give this one.
      // The deal of its boxes happens on this call.
      game->sections[k]->setActive(true);
      minigamecontroller38* s = section();
      ASSERT_EQ(s, game->sections[k]->getComponent<minigamecontroller38>());
      ASSERT_EQ(s->AnimalBoxes.size(), 4u);
      ASSERT_EQ(s->NumberBoxes.size(), 4u);
      ASSERT_EQ(s->numberSounds.size(), 4u);
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s->AnimalBoxes[i]->tag(), tags[i]);
        EXPECT_EQ(s->NumberBoxes[i]->tag(), tags[i]);
        EXPECT_FALSE(s->AnimalBoxes[i]->child(0)->activeSelf()) << "the joined mark waits";
      }
      expectBoxesApart(world(), *s, "seed " + std::to_string(seed) + ", " + game->sections[k]->name());
      // Rows are told apart by their height in tenths, rounded to a whole number: y 2.3 becomes
      // 23. Tiny float differences thus do not look like another row.
      for (auto* boxes : {&s->AnimalBoxes, &s->NumberBoxes})
        for (auto& b : *boxes) rowsOf[b->name()].insert(static_cast<int>(std::lround(b->position().y * 10)));
    }
  }
  EXPECT_EQ(firstSections.size(), 3u) << "any section may come first";
  // Three sections of eight boxes make 24, which also shows that no two boxes share a name.
  ASSERT_EQ(rowsOf.size(), 24u);
  for (auto& [box, rows] : rowsOf) EXPECT_EQ(rows.size(), 4u) << box << " is dealt to every row of its column";
}

TEST_F(Connect, BoxesPopUpAPairAtATimeAndCanBeTouchedOnlyOnceAllAreShown) {
  play(5);
  minigamecontroller38* s = section();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, game->sections[0]->getComponent<minigamecontroller38>());
  for (auto& other : game->sections) EXPECT_EQ(other->activeSelf(), other == game->sections[0]);
  const int tutorials = starts(s->tut.get());
  const double t0 = world().time();  // the section came on in the frame just run
  // Counted from t0, pair 0 shows its animal at 0 s and its number by 0.2 s, pair 1 at 0.4 s and
  // 0.6 s, and so on up to 1.4 s for the last number. The colliders are checked at 1.6 s, one step
  // later.
  for (int pair = 0; pair < 4; ++pair) {
    EXPECT_TRUE(s->AnimalBoxes[static_cast<size_t>(pair)]->activeSelf()) << pair;
    EXPECT_FALSE(s->NumberBoxes[static_cast<size_t>(pair)]->activeSelf()) << pair;
    waitSeconds(0.2);
    EXPECT_TRUE(s->NumberBoxes[static_cast<size_t>(pair)]->activeSelf()) << pair;
    EXPECT_EQ(s->countershow, pair + 1);
    // A box already on screen still has its collider off, so no line can start before the whole
    // section is shown.
    EXPECT_FALSE(s->AnimalBoxes[0]->getComponent<BoxCollider2D>()->enabled());
    if (pair < 3) waitSeconds(0.2);
  }
  while (world().time() < t0 + 1.6 - 1e-6) app_->runFrame();
  for (auto& b : s->AnimalBoxes) EXPECT_TRUE(b->getComponent<BoxCollider2D>()->enabled());
  for (auto& b : s->NumberBoxes) EXPECT_TRUE(b->getComponent<BoxCollider2D>()->enabled());
  EXPECT_EQ(starts(s->tut.get()), tutorials + 1);
  EXPECT_TRUE(game->showhand);
  // The box colliders fit their sprites.
  auto* box = s->AnimalBoxes[0]->getComponent<BoxCollider2D>();
  EXPECT_EQ(box->size.x, s->AnimalBoxes[0]->getComponent<SpriteRenderer>()->size.x);
}

TEST_F(Connect, FourJoinedPairsEndASectionTheLastOneEndsInTwentyCoinsOnce) {
  app_->prefs().setInt("coins", 7);
  play(11);
  std::set<minigamecontroller38*> seen;
  for (int k = 0; k < 3; ++k) {
    // Slightly more than the 1.6 s a section takes to show its boxes and switch on their
    // colliders; joining earlier would press on nothing.
    waitSeconds(1.7);
    minigamecontroller38* s = section();
    ASSERT_NE(s, nullptr) << "section " << k;
    seen.insert(s);
    EXPECT_EQ(s->tut->isPlaying(), k == 0) << "the tutorial is heard in the first section only";
    join(0);
    EXPECT_FALSE(s->tut->isPlaying()) << "a joined pair stops the tutorial";
    join(1);
    join(2);
    // The count follows a joined pair with a delay of about two seconds, while the finished lines
    // are there at once.
    waitSeconds(2.1);
    EXPECT_EQ(s->counterLines, 3);
    EXPECT_EQ(named(world(), connect::kFinishedLine), 3);
    // Leaves time for a delayed ending, so that the check below would notice one started by the
    // third pair.
    waitSeconds(5);
    EXPECT_EQ(section(), s) << "three pairs never end a section";
    join(3);
    EXPECT_EQ(named(world(), connect::kFinishedLine), 4);
    waitSeconds(2);
    EXPECT_EQ(s->counterLines, 0);
    EXPECT_EQ(section(), nullptr) << "the finished section is no longer told of lines";
    // After the last section no other one is opened and the closing sequence runs instead, so the
    // switch is checked for the first two only.
    if (k < 2) {
      waitSeconds(3);
      EXPECT_EQ(game->counterSections, k + 1);
      EXPECT_EQ(named(world(), connect::kFinishedLine), 0) << "no line of the last section stays";
      EXPECT_FALSE(s->gameObject().activeSelf());
    }
  }
  EXPECT_EQ(seen.size(), 3u);
  // The praise for the last pair is over, but the coins are still to come.
  EXPECT_EQ(app_->prefs().getInt("coins"), 7);
  // Coins 1.6 s + 3 s after the last pair's praise; the closing box 4 s after that.
  waitSeconds(4.6);
  EXPECT_EQ(app_->prefs().getInt("coins"), 27);
  EXPECT_TRUE(logged("get coin : 27"));
  EXPECT_EQ(world().find("coins-Anim")->getComponent<SkeletonAnimation>()->AnimationName, "play");
  EXPECT_FALSE(game->finalBox->activeSelf());
  waitSeconds(4);
  ASSERT_TRUE(game->finalBox->activeSelf());
  EXPECT_EQ(game->finalBox->child(1)->getComponent<Text>()->text, "آفرین 20 تا سکه گرفتی ");
  EXPECT_EQ(game->finalBox->child(2)->getComponent<Text>()->text, "مجموع سکه هات : 27");
  // Waits long past the end, so that a repeated payment would show in the total.
  waitSeconds(20);
  EXPECT_EQ(app_->prefs().getInt("coins"), 27) << "once";
  // The buttons: [1] plays again with a new deal, [0] goes to the menu.
  game->Menu_button[1]->click();
  app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "connect");
  app_->runFrame();
  // The scene was loaded anew, so the old controller pointer no longer belongs to it and has to be
  // fetched again.
  game = component<gamecontroller38>();
  // Shows the closing box by hand, to reach its other button without playing three sections again.
  game->finalBox->setActive(true);
  game->Menu_button[0]->click();
  app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "menu-btn");
}

TEST_F(Connect, TheCoinsComeWithoutTheCoinAnimationToo) {
  app_->prefs().setInt("coins", 0);
  play(2);
  world().destroy(world().find("coins-Anim"));
  // Pretends that two sections are done, so the call below reports the third and starts the
  // closing sequence at once.
  game->counterSections = 2;
  game->sectionCompleted();
  waitSeconds(1.6 + 3 + 0.05);
  EXPECT_EQ(app_->prefs().getInt("coins"), 20);
}

TEST_F(Connect, AClosingBoxWithoutItsTextsIsShownAndReported) {
  play(2);
  // Only its star and the first text are left.
  while (game->finalBox->children().size() > 2) world().destroy(game->finalBox->children().back());
  // Children were removed from the back, so 0 and 1 remain and child 2, the text for the total, is
  // missing.
  ASSERT_EQ(game->finalBox->children().size(), 2u);
  game->counterSections = 2;
  game->sectionCompleted();
  waitSeconds(1.6 + 3 + 4 + 0.05);
  EXPECT_TRUE(game->finalBox->activeSelf());
  EXPECT_TRUE(logged("error: gamecontroller38: the closing box has no texts at children 1 and 2"));
  // The coins are paid four seconds before the closing box opens, so its missing texts do not
  // affect them.
  EXPECT_EQ(app_->prefs().getInt("coins"), 20);
}

TEST_F(Connect, TheFourthReportEndsASectionWhateverItsBoxes) {
  play(3);
  waitSeconds(1.7);
  minigamecontroller38* s = section();
  // Reports the same pair four times without drawing anything: the section counts reports and does
  // not check which pairs they name.
  for (int k = 0; k < 4; ++k) s->lineCreated(1);
  waitSeconds(2.05);
  EXPECT_EQ(section(), nullptr);
  waitSeconds(3);
  EXPECT_EQ(game->counterSections, 1);
  EXPECT_EQ(section(), game->sections[1]->getComponent<minigamecontroller38>());
}

TEST_F(Connect, TooFewPlacesLeaveTheBoxesWhereTheSceneHasThem) {
  play(4);
  minigamecontroller38* s = game->sections[1]->getComponent<minigamecontroller38>();
  s->NumberPositions.resize(2);
  // Noted before the section is switched on, because that is when the boxes would be dealt to new
  // places.
  std::vector<Vec3> before;
  for (auto& b : s->NumberBoxes) before.push_back(b->position());
  game->sections[0]->setActive(false);
  game->sections[1]->setActive(true);
  // No frame runs in between, so the message must come from the activation itself.
  EXPECT_TRUE(logged("error: Not enough positions for all boxes!"));
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(near(s->NumberBoxes[i]->position(), before[i])) << i;
}

TEST_F(Connect, APairNumberWithoutASoundIsReportedAndStillCounted) {
  play(6);
  waitSeconds(1.7);
  minigamecontroller38* s = section();
  // The tags yield only pairs 1 to 4, so a number without a sound can be reached only by a direct
  // call.
  s->lineCreated(9);
  waitSeconds(2.05);
  EXPECT_TRUE(logged("error: minigamecontroller38 has no number sound for pair 9"));
  EXPECT_EQ(s->counterLines, 1);
}

TEST_F(Connect, TheHomeButtonOpensTheGamesMenu) {
  play(1);
  world().findAny("home")->getComponent<Button>()->click();
  // Allows up to 30 frames for the scene change and stops as soon as the menu is active.
  for (int i = 0; i < 30 && world().scenes().activeSceneName() != "menu"; ++i) app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "menu");
}

TEST(CoinTexts, SayTheCoinsWonAndTheTotal) {
  // The comparison is exact and includes the space at the end. The flag chooses between the two
  // sentences, and the number is set into whichever is used.
  EXPECT_EQ(connect::coinsWonText(20, true), "آفرین 20 تا سکه گرفتی ");
  EXPECT_EQ(connect::coinsWonText(3, false), "بیشتر تلاش کن 3 دونه سکه گرفتی");
  EXPECT_EQ(connect::coinsTotalText(140), "مجموع سکه هات : 140");
}

}  // namespace
}  // namespace mv
