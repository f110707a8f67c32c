// The addition and subtraction games: the problem rules over many seeds (on a bare world, so
// that thousands of problems are drawn), and on the package scenes what the scenarios cannot see:
// which number a plate speaks, that a drop silences the controller, and the two contacts that
// must not count as an answer.
#include "lessons/arithmetic.h"

#include <algorithm>
#include <set>
#include <string>

#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/layers.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace mv::testing {
namespace {

// ------------------------------------------------------------------------- problem rules

class ArithmeticRules : public LessonWorld {
 protected:
  // A controller of class T with three plates and five tiles, each with its number text.
  template <class T>
  T* makeGame() {
    // The pieces are made as separate objects, not as children of the game object. The counts
    // match what checkProblem reads: two plates for the operands and five tiles, one of which
    // becomes the right answer.
    GameObject* o = w.createObject("game");
    T* g = o->addComponent<T>();
    for (int i = 0; i < 3; ++i) g->questions.push_back(Ref<GameObject>(numbered("plate")));
    for (int i = 0; i < 5; ++i) g->answers.push_back(Ref<GameObject>(numbered("tile")));
    return g;
  }
  // The text sits on the first child, not on the piece itself, because text() below reads
  // child(0).
  GameObject* numbered(const char* name) {
    GameObject* o = w.createObject(name);
    w.createObject("number", o)->addComponent<TextMesh>();
    return o;
  }
  // Returns a reference into the TextMesh, so what it refers to changes as soon as the next
  // problem writes a new number there.
  static const std::string& text(const Ref<GameObject>& o) { return o->child(0)->getComponent<TextMesh>()->text; }
  static int num(const std::string& s) { return std::stoi(s); }

  struct Ranges {
    int lo, hi;           // both operands
    int poolFirst;        // least wrong candidate
  };

  // One problem just set: the candidates, the tiles and the plates agree with `numbers`.
  template <class T>
  void checkProblem(T& g, int poolFirst, const std::string& where) {
    // `numbers` has a fixed order: the two operands at 0 and 1, the result at 2, and the wrong
    // candidates from 3 on.
    const int result = num(g.numbers[2]);
    // A set drops repeats, so seven entries left means seven different wrong texts.
    std::set<std::string> candidates(g.numbers.begin() + 3, g.numbers.end());
    EXPECT_EQ(candidates.size(), 7u) << where << ": the wrong candidates repeat";
    for (size_t k = 3; k < g.numbers.size(); ++k) {
      const int c = num(g.numbers[k]);
      EXPECT_NE(c, result) << where;
      EXPECT_GE(c, poolFirst) << where;
      EXPECT_LE(c, 19) << where;
    }
    // Wrong tile k shows numbers[k + 3], and the right tile shows the result instead of its own
    // candidate. With tile 2 right, tiles 0, 1, 3 and 4 show numbers 3, 4, 6 and 7, and numbers[5]
    // is not shown.
    int right = 0;
    std::set<std::string> shown;
    for (size_t k = 0; k < g.answers.size(); ++k) {
      GameObject& tile = *g.answers[k];
      shown.insert(text(g.answers[k]));
      if (tile.tag() == "correctAnswer") {
        ++right;
        EXPECT_EQ(text(g.answers[k]), g.numbers[2]) << where;
      } else {
        EXPECT_EQ(tile.tag(), "FalseAnswer") << where;
        EXPECT_EQ(text(g.answers[k]), g.numbers[k + 3]) << where << ", tile " << k;
      }
      // A piece carries its number twice, as text and as the name of its layer. Both must change
      // together with each problem, for right and wrong tiles alike.
      EXPECT_EQ(LayerToName(tile.layer()), text(g.answers[k])) << where << ", tile " << k;
    }
    EXPECT_EQ(right, 1) << where;
    EXPECT_EQ(shown.size(), 5u) << where << ": five distinct tiles";
    // Only the first two plates hold operands, so the third one is left out of the comparison.
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(text(g.questions[p]), g.numbers[p]) << where;
      EXPECT_EQ(LayerToName(g.questions[p]->layer()), g.numbers[p]) << where;
    }
  }
};

// Plays ten problems for each of 300 seeds. Problems 1 to 5 draw operands from 1 to 5, and
// problems 6 to 10 draw them from 5 to 9, so the sums run from 2 to 10 and from 10 to 18.
TEST_F(ArithmeticRules, AdditionOverManySeedsKeepsItsRangesAndReachesEveryBound) {
  std::set<int> easyOperands, hardOperands, rightTiles;
  int zeroCandidatesHard = 0;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    // Seeding before each game makes the draws repeatable, so the seed named in a failure message
    // is enough to replay it.
    w.random().seed(seed);
    auto* g = makeGame<gameManager1>();
    for (int problem = 1; problem <= 10; ++problem) {
      g->makeScene();
      const std::string where = "seed " + std::to_string(seed) + ", problem " + std::to_string(problem);
      // makeScene() counts the problem it sets. The test stops here on a mismatch because every
      // range below is chosen from the problem number.
      ASSERT_EQ(g->counter, problem) << where;
      const bool easy = problem <= 5;
      const int a = num(g->numbers[0]), b = num(g->numbers[1]);
      for (int x : {a, b}) {
        EXPECT_GE(x, easy ? 1 : 5) << where;
        EXPECT_LE(x, easy ? 5 : 9) << where;
        (easy ? easyOperands : hardOperands).insert(x);
      }
      EXPECT_EQ(num(g->numbers[2]), a + b) << where;
      checkProblem(*g, easy ? 1 : 0, where);
      // Zero is allowed as a wrong candidate only in hard problems. The count proves that it does
      // turn up, which a range check alone could not show.
      if (!easy) zeroCandidatesHard += std::count(g->numbers.begin() + 3, g->numbers.end(), "0");
      for (size_t k = 0; k < 5; ++k)
        if (g->answers[k]->tag() == "correctAnswer") rightTiles.insert(static_cast<int>(k));
    }
    // The next seed gets a new controller whose counter starts again, so its first problem is an
    // easy one.
    w.destroy(&g->gameObject());
  }
  // Comparing whole sets checks two things at once: no value fell outside the range, and each
  // value in it was drawn at least once.
  EXPECT_EQ(easyOperands, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(hardOperands, (std::set<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(rightTiles, (std::set<int>{0, 1, 2, 3, 4})) << "the right tile may be any of the five";
  EXPECT_GT(zeroCandidatesHard, 0) << "a hard problem may offer 0";
}

// The first four problems are easy, with operands from 1 to 9. The later ones use 5 to 20 and need
// a difference of at least 7. The larger number comes first in both, so no result is zero or
// negative.
TEST_F(ArithmeticRules, SubtractionOverManySeedsDrawsOnlyPairsThatFit) {
  std::set<int> easyResults, hardResults;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    w.random().seed(seed);
    auto* g = makeGame<gameManager1Mines>();
    for (int problem = 1; problem <= 10; ++problem) {
      g->makeScene();
      const std::string where = "seed " + std::to_string(seed) + ", problem " + std::to_string(problem);
      ASSERT_EQ(g->counter, problem) << where;
      const bool easy = problem <= 4;
      const int a = num(g->numbers[0]), b = num(g->numbers[1]);
      for (int x : {a, b}) {
        EXPECT_GE(x, easy ? 1 : 5) << where;
        EXPECT_LE(x, easy ? 9 : 20) << where;
      }
      EXPECT_GT(a, b) << where;
      if (!easy) EXPECT_GE(a - b, 7) << where;
      EXPECT_EQ(num(g->numbers[2]), a - b) << where;
      (easy ? easyResults : hardResults).insert(a - b);
      checkProblem(*g, 1, where);
      // Searches the whole list, operands and result included, while checkProblem looks at the
      // lower bound of the candidates only.
      EXPECT_EQ(std::count(g->numbers.begin(), g->numbers.end(), "0"), 0) << where;
    }
    w.destroy(&g->gameObject());
  }
  // The bounds follow from the operands: 9 - 1 = 8 is the largest easy result and neighbours give
  // 1.
  EXPECT_EQ(easyResults, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A hard result starts at the required 7 and ends at 20 - 5 = 15.
  EXPECT_EQ(hardResults, (std::set<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// ------------------------------------------------------------------------- on the scenes

class ArithmeticScene : public LessonTest {
 protected:
  GameObject& obj(const std::string& name) {
    GameObject* o = world().findAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // Asks for the shared base type, so the same helper serves the addition and the subtraction
  // scene. The lookup is made on each call, so a newly loaded scene is followed without extra
  // work.
  lesson::ArithmeticGame* game() { return component<lesson::ArithmeticGame>(); }
  // Tags are dealt anew with each problem, so the tile returned is the right or wrong one for the
  // current problem only. When no tile matches, the test is marked as failed and the first tile
  // stands in.
  GameObject& tagged(const char* tag) {
    for (auto& t : game()->answers)
      if (t->tag() == tag) return *t;
    ADD_FAILURE() << "no tile tagged " << tag;
    return *game()->answers[0];
  }
  static const std::string& number(GameObject& piece) { return piece.child(0)->getComponent<TextMesh>()->text; }
  // Lays the tile on the slot (as a drag would end) and lets the contact be seen.
  void dropOnSlot(GameObject& tile) {
    // Setting the position does not answer by itself. The contact is judged in the frame that
    // follows.
    tile.setPosition(game()->positiontrue->position());
    frames(1);
  }
  // Clips started on the controller's source since `from` (plays and one-shots), and its stops.
  std::vector<std::string> sounds(size_t from, const char* kind) {
    // `from` is the number of calls logged before the action under test, so earlier sounds are
    // left out. Calls on other sources are dropped by their id.
    std::vector<std::string> out;
    const auto& calls = out_.calls();
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].source == game()->audioSource->sourceId() && calls[i].kind == kind) out.push_back(calls[i].clip);
    return out;
  }
};

// A plate showing 4 in the addition scene must play addition.zip:audio/narration/addition/n4.wav,
// so the clip follows the number drawn, not the plate.
TEST_F(ArithmeticScene, APlateSpeaksTheNumberItShowsAndATileSpeaksNothing) {
  for (const char* scene : {"addition", "subtraction"}) {
    load(scene);
    frames(1);
    for (const char* plate : {"plate1", "plate2"}) {
      size_t from = out_.calls().size();
      tap(plate);
      EXPECT_EQ(sounds(from, "oneShot"),
                std::vector<std::string>{std::string(scene) + ".zip:audio/narration/" + std::string(scene) + "/n" + number(obj(plate)) + ".wav"})
          << scene << " " << plate;
    }
    size_t from = out_.calls().size();
    tap("answer3");
    EXPECT_TRUE(sounds(from, "oneShot").empty()) << scene;
  }
}

TEST_F(ArithmeticScene, TheRightDropSilencesTheControllerThenSpeaksTheResult) {
  load("addition");
  frames(1);
  // The plate is tapped first so that the controller has a number to silence when the tile lands.
  tap("plate1");
  // Copied before the drop, because the list is filled again when the next problem is set.
  const std::string result = game()->numbers[2];
  size_t from = out_.calls().size();
  dropOnSlot(tagged("correctAnswer"));
  EXPECT_EQ(sounds(from, "stop").size(), 1u);
  EXPECT_EQ(sounds(from, "oneShot"), std::vector<std::string>{"addition.zip:audio/narration/addition/n" + result + ".wav"});
  // Both searches run over the same call list, so comparing the two iterators compares the order
  // in which the calls were made.
  const auto& calls = out_.calls();
  auto stop = std::find_if(calls.begin() + from, calls.end(), [](auto& c) { return c.kind == "stop"; });
  auto spoken = std::find_if(calls.begin() + from, calls.end(), [](auto& c) { return c.kind == "oneShot"; });
  EXPECT_LT(stop, spoken) << "the result is spoken after the drop silenced the plate";
}

// The next problem is set 0.8 s after the drop while the placed tile is still in the slot; when
// that tile now carries the right number it must wait for its return, not answer by itself.
TEST_F(ArithmeticScene, APlacedTileThatCarriesTheNextAnswerIsNotCountedWhileInTheSlot) {
  // Which tile is right next is drawn at random, so seeds are tried until the tile just placed is
  // drawn again. The last check fails if none of the 60 seeds gives that case.
  bool found = false;
  for (uint64_t seed = 0; seed < 60 && !found; ++seed) {
    world().random().seed(seed);
    load("addition");
    // Set back for each seed, so that the one coin expected below comes from this seed's drop and
    // not from an earlier round.
    world().prefs().setInt("coins", 0);
    frames(1);
    GameObject& placed = tagged("correctAnswer");
    dropOnSlot(placed);
    const double drop = world().sceneTime();
    // Just past the 0.8 s, so the second problem has been set and the tags are the new ones.
    until(drop + 0.85);
    if (placed.tag() != "correctAnswer") continue;
    found = true;
    ASSERT_EQ(game()->counter, 2);
    // 2.45 s and 2.55 s lie on either side of the tile's return. Until then `truepos` stays set
    // and keeps the tile from counting; after it the tile is free to be dragged again.
    until(drop + 2.45);
    EXPECT_EQ(game()->counter, 2) << "seed " << seed;
    EXPECT_EQ(world().prefs().getInt("coins"), 1);
    EXPECT_TRUE(placed.getComponent<dragObject>()->truepos);
    until(drop + 2.55);
    EXPECT_FALSE(placed.getComponent<dragObject>()->truepos);
    EXPECT_TRUE(placed.getComponent<dragObject>()->canDrag);
    // Waits well past the return to show that no delayed answer follows it.
    until(drop + 5);
    EXPECT_EQ(game()->counter, 2);
    EXPECT_EQ(world().prefs().getInt("coins"), 1);
    dropOnSlot(placed);
    until(world().sceneTime() + 1);
    EXPECT_EQ(game()->counter, 3) << "back at its start, it answers like any tile";
  }
  EXPECT_TRUE(found) << "no seed put the next answer on the placed tile";
}

TEST_F(ArithmeticScene, OnlyTheSlotAcceptsATile) {
  load("subtraction");
  world().prefs().setInt("coins", 0);
  frames(1);
  std::vector<GameObject*> wrong;
  for (auto& t : game()->answers)
    if (t->tag() == "FalseAnswer") wrong.push_back(t.get());
  // The next step indexes two wrong tiles, so the test stops if there are fewer.
  ASSERT_GE(wrong.size(), 2u);
  // Two wrong tiles share their tag: lying on each other is no answer.
  wrong[0]->setPosition(wrong[1]->position());
  frames(10);
  for (GameObject* t : {wrong[0], wrong[1]}) EXPECT_FALSE(t->getComponent<dragObject>()->truepos);
  EXPECT_FALSE(game()->win);
  EXPECT_EQ(game()->counter, 1);
  // The right tile on a plate is sent back, with its marker.
  GameObject& right = tagged("correctAnswer");
  const Vec2 start = right.getComponent<dragObject>()->StartPosition;
  // The marker is switched off by hand first, so finding it active afterwards proves that the
  // return switched it on.
  right.child(1)->setActive(false);
  right.setPosition(obj("plate2").position());
  frames(1);
  EXPECT_NEAR(right.position().x, start.x, 1e-4);
  EXPECT_NEAR(right.position().y, start.y, 1e-4);
  EXPECT_TRUE(right.child(1)->activeSelf());
  // Six seconds is far longer than the 0.8 s that a counted answer needs to set the next problem,
  // so a late count would show.
  until(world().sceneTime() + 6);
  EXPECT_EQ(game()->counter, 1);
  EXPECT_EQ(world().prefs().getInt("coins"), 0);
}

// Each controller class has its own instance, looked up per world. It must be null when the loaded
// scene has no such controller, and must name the new controller after the same scene is loaded
// again.
TEST_F(ArithmeticScene, EachSceneHasItsOwnInstancesAndALoadedAgainSceneTakesThemOver) {
  load("addition");
  frames(1);
  gameManager1* first = gameManager1::instance(world());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gameManager1Mines::instance(world()), nullptr);
  EXPECT_EQ(&dragObject::instance(world())->gameObject(), game()->answers[0].get()) << "the first piece in the scene";
  load("addition");
  frames(1);
  EXPECT_EQ(gameManager1::instance(world()), component<gameManager1>());
  load("subtraction");
  frames(1);
  EXPECT_EQ(gameManager1::instance(world()), nullptr);
  EXPECT_EQ(gameManager1Mines::instance(world()), component<gameManager1Mines>());
}

}  // namespace
}  // namespace mv::testing
