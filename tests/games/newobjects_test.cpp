// The new-objects memory game: the draw and the two phases over many seeds on a bare world, the
// touches through the pointer (a new object counts once, the last one wins, an old one loses),
// the scene's content, and the lost play's reload in the installed scene.
#include "games/newobjects/newobjects.h"

#include <algorithm>
#include <set>
#include <string>

#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/layers.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mv::testing {
namespace {

// Checks the game at three depths. Tests on a bare World take the draw as it stands when makeBoard
// returns and step to phase two by calling makeGame(true) themselves; the NewObjectsPlay tests let
// the world's clock bring the phases and touch objects through the pointer; the NewObjectsScene
// tests do the same in the installed scene. The controller shuffles m_objects in place, so things
// keeps the order of creation to compare the shuffle with, and positions in the draw are read from
// m_objects.
struct Board {
  minigamecontroller33* game = nullptr;
  std::vector<GameObject*> things;  // in the order they were made
};

// A controller and `n` objects in a row across the screen, each with a sprite, a box collider and
// a touch piece; the controller is switched on last, with its fields set, as a scene load does.
Board makeBoard(World& w, int n, int first) {
  Board b;
  GameObject* c = w.createObject("controller");
  // The draw is already made when setActive(true) returns below, so the controller stays off until
  // its fields and m_objects are filled.
  c->setActive(false);
  c->addComponent<AudioSource>();
  b.game = c->addComponent<minigamecontroller33>();
  b.game->randomFirst = first;
  // Later tests tell what happened by the clip name: index 1 is heard at the start, 2 on a win and
  // 3 on a wrong touch.
  b.game->sounds = {"zero.wav", "intro.wav", "win.wav", "wrong.wav"};
  b.game->witchLevel = "newobjects";
  b.game->howMuchs = 15;
  for (int i = 0; i < n; ++i) {
    GameObject* o = w.createObject("thing" + std::to_string(i));
    // The row runs from x -7.5 to 7.5. Ten objects stand 15 / 9 = 1.67 apart, more than the 0.8
    // box, so a tap meets one object. The max keeps a single object from dividing by zero.
    o->setPosition({-7.5f + 15.0f * i / std::max(1, n - 1), 0, 0});
    o->addComponent<SpriteRenderer>();
    o->addComponent<BoxCollider2D>()->size = {0.8f, 0.8f};
    o->addComponent<touchGame33>();
    b.game->m_objects.push_back(Ref<GameObject>(o));
    b.things.push_back(o);
  }
  c->setActive(true);
  return b;
}

bool colliderOn(const GameObject* o) { return o->getComponent<BoxCollider2D>()->enabled(); }
float alpha(const GameObject* o) { return o->getComponent<SpriteRenderer>()->alpha(); }

// With randomShow 7, places 0 to 2 are the first objects, place 3 is left out and places 4 to 6
// are new: howMuch is 4, three objects are new and six are shown.
TEST(NewObjectsDraw, OverManySeedsThePhasesShowTheFirstObjectsThenTheNewOnesAndNeverTheOneBetween) {
  std::set<int32_t> shows;
  std::set<std::string> firstPlaced;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    World w;
    MemoryPrefStore prefs;
    w.setPrefs(&prefs);
    // The seed must be set before makeBoard, because the draw happens inside it.
    w.random().seed(seed);
    Board b = makeBoard(w, 10, 3);
    minigamecontroller33& g = *b.game;
    ASSERT_GE(g.randomShow, 6);
    ASSERT_LE(g.randomShow, 8);
    // This is one more than the number of new objects, since it also counts the place left out.
    ASSERT_EQ(g.howMuch, g.randomShow - 3);
    shows.insert(g.randomShow);
    // The shuffle keeps every object once.
    std::vector<GameObject*> order;
    for (auto& r : g.m_objects) order.push_back(r.get());
    firstPlaced.insert(order[0]->name());
    // Comparing sorted pointers catches an object lost as well as one held twice.
    std::vector<GameObject*> sorted = order, made = b.things;
    std::sort(sorted.begin(), sorted.end());
    std::sort(made.begin(), made.end());
    ASSERT_EQ(sorted, made);
    // Phase one: the first three, not touchable; nothing else.
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(order[i]->activeSelf(), i < 3) << i;
      EXPECT_FALSE(colliderOn(order[i])) << i;
    }
    // Phase two: the first three as old ones, then the new ones after the one left out.
    g.makeGame(true);
    int shown = 0;
    for (int i = 0; i < 10; ++i) {
      const bool isNew = i > 3 && i < g.randomShow;
      EXPECT_EQ(order[i]->activeSelf(), i < 3 || isNew) << i;
      // Hidden objects get their colliders back too, so whether an object is in play is told by
      // activeSelf and not by the collider.
      EXPECT_TRUE(colliderOn(order[i])) << i;
      if (order[i]->activeSelf()) {
        ++shown;
        EXPECT_EQ(order[i]->getComponent<touchGame33>()->istrue, isNew) << i;
      }
    }
    EXPECT_EQ(shown, 3 + g.howMuch - 1);
    EXPECT_TRUE(w.log().contains("randomShow : " + std::to_string(g.randomShow)));
  }
  // All three sizes must turn up, so a draw whose range is one short at either end fails here.
  EXPECT_EQ(shows, (std::set<int32_t>{6, 7, 8}));
  EXPECT_GE(firstPlaced.size(), 9u) << "the shuffle moves every object to the front now and then";
}

// The warning depends on the largest draw possible, 3 + 5 = 8, and not on the draw made: seven
// objects are logged even for seeds that would ask for six.
TEST(NewObjectsDraw, TooFewObjectsAreLoggedAndTheNewOnesCountedAreTheOnesShown) {
  struct Case {
    int n;
    bool logged;
  };
  for (const Case c : {Case{5, true}, Case{6, true}, Case{7, true}, Case{8, false}}) {
    for (uint64_t seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE("n " + std::to_string(c.n) + ", seed " + std::to_string(seed));
      World w;
      MemoryPrefStore prefs;
      w.setPrefs(&prefs);
      w.random().seed(seed);
      Board b = makeBoard(w, c.n, 3);
      EXPECT_EQ(w.log().contains("fewer than randomFirst + 5"), c.logged);
      EXPECT_LE(b.game->randomShow, c.n);
      b.game->makeGame(true);
      int fresh = 0;
      for (auto& r : b.game->m_objects) fresh += r->activeSelf() && r->getComponent<touchGame33>()->istrue;
      // The max covers a draw cut so short that howMuch is 0, where no new object can be shown.
      EXPECT_EQ(fresh, std::max(0, b.game->howMuch - 1));
    }
  }
}

class NewObjectsPlay : public LessonWorld {
 protected:
  void SetUp() override {
    LessonWorld::SetUp();
    // Seeded before makeBoard so that each run of these tests gets the same draw.
    w.random().seed(7);
    GameObject* dark = w.createObject("dark");
    darkAnimator = dark->addComponent<Animator>();
    dark->setActive(false);
    select = w.createObject("select")->addComponent<AudioSource>();
    finalBox = w.createObject("finalBox");
    finalBox->setActive(false);
    homeBtn = w.createObject("home");
    board = makeBoard(w, 10, 3);
    game = board.game;
    // These references are set after the draw, which does not need them, but before the first
    // frame runs.
    game->blackScene = Ref<Animator>(darkAnimator);
    game->finalBox = Ref<GameObject>(finalBox);
    game->homeBtn = Ref<GameObject>(homeBtn);
  }
  // Runs whole frames, so the clock may stop slightly past t; the small tolerance keeps rounding
  // in the summed frame times from adding a frame.
  void until(double t) {
    while (w.time() < t - 1e-9) w.runFrame();
  }
  // A finger down on the object for one frame, then up for one frame.
  void tap(GameObject* o) {
    Vec3 s = camera->worldToScreen(o->position());
    w.input().setPointer({s.x, s.y}, true);
    w.runFrame();
    // The frame with the finger up ends the press, so that the next tap counts as a new one. A tap
    // therefore takes two frames of game time.
    w.input().setPointerHeld(false);
    w.runFrame();
  }
  // Empty until phase two, so tests call it after 12 s. The list follows the shuffled order.
  std::vector<GameObject*> fresh() {
    std::vector<GameObject*> out;
    for (auto& r : game->m_objects)
      if (r->activeSelf() && r->getComponent<touchGame33>()->istrue) out.push_back(r.get());
    return out;
  }
  // Valid as an old object for i from 0 to 2, as randomFirst is 3. It must not read board.things,
  // whose order is not that of the draw.
  GameObject* old(int i) { return game->m_objects[static_cast<size_t>(i)].get(); }

  Animator* darkAnimator = nullptr;
  AudioSource* select = nullptr;
  GameObject* finalBox = nullptr;
  GameObject* homeBtn = nullptr;
  Board board;
  minigamecontroller33* game = nullptr;
};

// Each change is checked just before and just after its time where both matter: the dark screen
// comes at 11 s, the new objects at 12 s, and the dark screen goes at 15 s.
TEST_F(NewObjectsPlay, TheDarkScreenComesAtElevenSecondsAndTheNewObjectsCanBeTouchedFromTwelve) {
  w.runFrame();
  // Both values come from makeBoard's fields: witchLevel is the key that gets 1, and howMuchs is
  // stored under "levels".
  EXPECT_EQ(prefs.getInt("newobjects"), 1);
  EXPECT_EQ(prefs.getInt("levels"), 15);
  EXPECT_EQ(game->audioSource->clip, "intro.wav");
  // Memorising: the old objects cannot be touched yet.
  until(5);
  tap(old(0));
  EXPECT_EQ(alpha(old(0)), 1);
  EXPECT_FALSE(w.log().contains("winned"));
  until(10.95);
  EXPECT_FALSE(darkAnimator->gameObject().activeSelf());
  until(11.01);
  EXPECT_TRUE(darkAnimator->gameObject().activeSelf());
  EXPECT_EQ(darkAnimator->lastStartedState(), "black");
  EXPECT_TRUE(fresh().empty());
  until(12.01);
  // An assertion that stops the test, because the next step reads the first element.
  ASSERT_EQ(static_cast<int>(fresh().size()), game->howMuch - 1);
  // Under the dark screen the new objects already take touches.
  GameObject* first = fresh()[0];
  tap(first);
  EXPECT_EQ(game->counterGame, 1);
  EXPECT_FALSE(colliderOn(first));
  EXPECT_FLOAT_EQ(alpha(first), 0.5f);
  // Touched again it counts once.
  tap(first);
  EXPECT_EQ(game->counterGame, 1);
  until(15.01);
  EXPECT_FALSE(darkAnimator->gameObject().activeSelf());
}

TEST_F(NewObjectsPlay, TheLastNewObjectWinsSevenCoinsAtOnceAndTheBoxFollowsOneAndAHalfSecondsLater) {
  prefs.setInt("coins", 4);
  until(12.1);
  std::vector<GameObject*> news = fresh();
  // With fewer than two, the loop below would tap nothing and the check that early touches pay no
  // coins would be empty.
  ASSERT_GE(news.size(), 2u);
  for (size_t i = 0; i + 1 < news.size(); ++i) {
    tap(news[i]);
    EXPECT_EQ(prefs.getInt("coins"), 4) << "touch " << i;
  }
  // Taken before the tap, so it lies up to two frames before the win; the 0.1 s margins around 1.5
  // s absorb that.
  const double winAt = w.time();
  tap(news.back());
  EXPECT_TRUE(w.log().contains("winned"));
  // The 4 coins held before plus the 7 won.
  EXPECT_EQ(prefs.getInt("coins"), 11);
  EXPECT_TRUE(w.log().contains("get coin : 11"));
  EXPECT_EQ(game->audioSource->clip, "win.wav");
  until(winAt + 1.4);
  EXPECT_FALSE(finalBox->activeSelf());
  EXPECT_TRUE(homeBtn->activeSelf());
  until(winAt + 1.6);
  EXPECT_TRUE(finalBox->activeSelf());
  EXPECT_FALSE(homeBtn->activeSelf());
}

TEST_F(NewObjectsPlay, AnOldObjectTouchedMarksTheNewOnesAndNothingCanBeTouchedAfterIt) {
  until(12.1);
  // Collected before the wrong touch, so the checks below use the objects that were new while the
  // play was still open.
  std::vector<GameObject*> news = fresh();
  tap(old(1));
  EXPECT_EQ(game->audioSource->clip, "wrong.wav");
  for (auto& r : game->m_objects) EXPECT_FALSE(colliderOn(r.get())) << r->name();
  // Half alpha is also the look of a found object, so here it does not mean counted: counterGame
  // stays 0 below.
  for (GameObject* n : news) EXPECT_FLOAT_EQ(alpha(n), 0.5f) << n->name();
  EXPECT_FLOAT_EQ(alpha(old(0)), 1);
  tap(news[0]);
  EXPECT_EQ(game->counterGame, 0);
  EXPECT_EQ(prefs.getInt("coins"), 0);
}

// ------------------------------------------------------------------------- the installed scene

class NewObjectsScene : public LessonTest {};

// The world rectangle of an object's box collider.
Rect boxOf(const GameObject& o) {
  // Gives the lower corner and the size, the form the overlap check needs. At x 2 with size 0.8,
  // scale 1 and no offset, x is 1.6 and w is 0.8.
  const auto* box = o.getComponent<BoxCollider2D>();
  const Vec3 p = o.position(), s = o.lossyScale();
  const float w = box->size.x * s.x, h = box->size.y * s.y;
  return {p.x + box->offset.x - w / 2, p.y + box->offset.y - h / 2, w, h};
}

TEST_F(NewObjectsScene, TenObjectsApartAndADarkScreenThatTakesNoTouch) {
  load("newobjects");
  frames(1);
  auto* g = component<minigamecontroller33>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->randomFirst, 3);
  // Ten is above the 8 that the largest draw needs with randomFirst 3, so the scene never has too
  // few objects.
  ASSERT_EQ(g->m_objects.size(), 10u);
  EXPECT_EQ(g->menuName, "menu");
  for (size_t i = 0; i < 10; ++i)
    for (size_t j = i + 1; j < 10; ++j) {
      const Rect a = boxOf(*g->m_objects[i]), b = boxOf(*g->m_objects[j]);
      // Boxes overlap when they cross on both axes; edges that merely meet are allowed. All 45
      // pairs are compared, shown or not, since a draw can bring up different ones.
      EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          << g->m_objects[i]->name() << " and " << g->m_objects[j]->name() << " overlap";
    }
  GameObject* select = world().findAny("select");
  ASSERT_NE(select, nullptr);
  EXPECT_NE(select->getComponent<AudioSource>(), nullptr);
  GameObject* dark = &g->blackScene->gameObject();
  // The cast is to the base type, so a collider of whatever shape is caught.
  for (auto& c : dark->components()) EXPECT_EQ(dynamic_cast<Collider2D*>(c.get()), nullptr) << "the dark screen has a collider";
  // While it is shown a new object under it still takes the touch.
  until(12.5);
  ASSERT_TRUE(dark->activeInHierarchy());
  GameObject* fresh = nullptr;
  for (auto& r : g->m_objects)
    if (r->activeSelf() && r->getComponent<touchGame33>()->istrue) fresh = r.get();
  ASSERT_NE(fresh, nullptr);
  tap(fresh->name());
  EXPECT_EQ(g->counterGame, 1);
  EXPECT_EQ(starts(select->getComponent<AudioSource>()), 1);
  // At least two objects are new, so one touch does not win and the intro is still the current
  // clip.
  EXPECT_TRUE(g->audioSource->clip.find("newobjects/intro") != std::string::npos);
}

TEST_F(NewObjectsScene, ALostPlayStartsAgainFiveSecondsLaterWithANewDraw) {
  load("newobjects");
  until(12.5);
  auto* g = component<minigamecontroller33>();
  // The name is copied because the reload replaces the scene's objects. Place 0 belongs to the
  // first objects, so touching it loses the play.
  const std::string oldName = g->m_objects[0]->name();
  tap(oldName);
  const double lostAt = world().sceneTime();
  until(lostAt + 4.9);
  EXPECT_EQ(world().findComponent<minigamecontroller33>(), g);
  until(lostAt + 5.1);
  auto* again = world().findComponent<minigamecontroller33>();
  ASSERT_NE(again, nullptr);
  // From here g is compared as an address and no longer read through, as its controller belonged
  // to the scene that was replaced.
  EXPECT_NE(again, g);
  EXPECT_EQ(world().scenes().activeSceneName(), "newobjects");
  int draws = 0;
  // Each draw leaves one line starting with this text, and the log outlives the reload, so two
  // lines mean the first play and one new draw.
  for (const std::string& line : world().log().lines()) draws += line.rfind("randomShow : ", 0) == 0;
  EXPECT_EQ(draws, 2);
}

}  // namespace
}  // namespace mv::testing
