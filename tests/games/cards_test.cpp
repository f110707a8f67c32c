// The memory cards game as a child gets it: the built scene played headless through a whole App
// (its preference store a real database in a fresh data folder), over many seeds where the deal
// is random.
#include "games/cards/cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lessons/lesson_harness.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace mv {
namespace {

// Plays the built card scene frame by frame and checks the deal, the reveal timing, the score and
// the ways out. Each test on this fixture calls play, which seeds, loads and starts the scene,
// then presses cards through pointer input and reads the controller's state. `gm` and `cards`
// belong to the scene last loaded, so they must be looked up again after another load. The deal
// lists are also checked directly, without a scene.
class Cards : public testing::LessonTest {
 protected:
  // Loads the scene with the random source at `seed`; `before` may change the controller before
  // it starts.
  void play(uint64_t seed = 1, const std::function<void(SceneController&)>& before = {}) {
    // Seeded before the scene starts, so that the deal drawn in the first frame follows from the
    // seed.
    world().random().seed(seed);
    load("cards");
    // Runs between loading and the first frame, so a changed WinCounter is in place when the
    // controller deals.
    if (before) before(*component<SceneController>());
    app_->runFrame();
    gm = component<SceneController>();
    // Collected only after the first frame because the deal makes the copies; a refused deal
    // leaves just the one card placed by the scene.
    cards = world().findComponents<MainCard>();
  }
  // Presses in one frame and releases in the next, so that the following tap counts as a new
  // press. Each tap therefore moves the clock on by two frames, which the timing tests have to
  // allow for.
  void tapCard(MainCard* c) {
    Vec3 s = world().mainCamera()->worldToScreen(c->gameObject().position());
    world().input().setPointer({s.x, s.y}, true);
    app_->runFrame();
    world().input().setPointerHeld(false);
    app_->runFrame();
  }
  static bool faceDown(const MainCard* c) { return c->Card_Back && c->Card_Back->activeSelf(); }
  // Two cards of one picture, and a card of another.
  void pick(MainCard*& a, MainCard*& b, MainCard*& other) {
    // Callers pass null pointers in, since the closing check takes null to mean that no such card
    // was found. Each picture lies twice, so `b` is the single partner of `a`; `other` ends up as
    // the last card with a different picture.
    a = cards[0];
    for (MainCard* c : cards)
      if (c != a && c->id() == a->id()) b = c;
    for (MainCard* c : cards)
      if (c->id() != a->id()) other = c;
    ASSERT_TRUE(b && other);
  }
  SceneController* gm = nullptr;
  std::vector<MainCard*> cards;
};

TEST_F(Cards, EightCardsLieInTwoRowsOfFourFaceDownEachPictureTwiceFromOneSet) {
  play();
  ASSERT_EQ(cards.size(), 8u);
  ASSERT_EQ(gm->WinCounter, 4);
  const Vec3 origin = gm->originalCard->gameObject().position();
  std::set<std::pair<int, int>> cells;
  std::map<int32_t, int> count;
  for (MainCard* c : cards) {
    const Vec3 p = c->gameObject().position();
    const float dx = p.x - origin.x, dy = p.y - origin.y;
    // Columns are 4 units apart and rows 5, so an offset of (8, 5) is column 2, row 1. The checks
    // below then compare the offset with the exact grid point, because rounding alone would hide a
    // misplaced card.
    const int col = static_cast<int>(std::lround(dx / 4)), row = static_cast<int>(std::lround(dy / 5));
    EXPECT_NEAR(dx, 4.0f * col, 1e-4f);
    EXPECT_NEAR(dy, 5.0f * row, 1e-4f);
    EXPECT_NEAR(p.z, origin.z, 1e-6f);
    // Cards sharing a cell would collapse into one entry, so eight entries within four columns and
    // two rows mean a full grid.
    cells.insert({col, row});
    EXPECT_TRUE(faceDown(c));
    ASSERT_TRUE(c->Card_Back);
    EXPECT_EQ(c->Card_Back->parent(), &c->gameObject()) << "every copy has its own back";
    EXPECT_EQ(c->Card_Back->getComponent<Collider2D>(), nullptr) << "the back takes no presses of its own";
    ++count[c->id()];
    // Must stop the test before the indexing below; a negative id also fails here, as the cast
    // turns it into a huge number.
    ASSERT_LT(static_cast<size_t>(c->id()), gm->images.size());
    EXPECT_EQ(c->getComponent<SpriteRenderer>()->sprite, gm->images[static_cast<size_t>(c->id())]);
  }
  EXPECT_EQ(cells.size(), 8u);
  for (auto [col, row] : cells) EXPECT_TRUE(col >= 0 && col < 4 && row >= 0 && row < 2);
  std::set<int32_t> pictures;
  for (auto [id, n] : count) {
    EXPECT_EQ(n, 2) << "picture " << id;
    pictures.insert(id);
  }
  bool fromASet = false;
  // Compares whole sets, so a deal that mixed pictures from two sets would not pass.
  for (const auto& set : cards::kPictureSets) fromASet |= pictures == std::set<int32_t>(set.begin(), set.end());
  EXPECT_TRUE(fromASet);
  EXPECT_TRUE(logged("levels set to 1"));
  EXPECT_EQ(app_->prefs().getInt("cards"), 1);
}

TEST_F(Cards, OverManySeedsEverySetIsDealtAndEveryPictureReachesEveryCell) {
  std::set<std::set<int32_t>> sets;
  std::map<std::pair<int, int>, std::set<int32_t>> seenAt;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    play(seed);
    ASSERT_EQ(cards.size(), 8u) << seed;
    std::set<int32_t> ids;
    for (MainCard* c : cards) {
      ids.insert(c->id());
      const Vec3 p = c->gameObject().position();
      // Positions are rounded to whole numbers so that the same cell gives the same key in every
      // deal, despite small float differences.
      seenAt[{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))}].insert(c->id());
    }
    sets.insert(ids);
  }
  EXPECT_EQ(sets.size(), 4u);
  // Set 1 holds pictures 0 to 3 and set 0 pictures 4 to 7: every cell shows all eight some time.
  ASSERT_EQ(seenAt.size(), 8u);
  for (auto& [cell, ids] : seenAt) EXPECT_EQ(ids.size(), 8u) << cell.first << "," << cell.second;
}

TEST(CardDeals, ListsTakeTheFirstPicturesOfTheSetTwiceInARow) {
  // Set 2 begins 2, 1, 7, 4, so three pairs take 2, 1 and 7, each doubled. The list is unshuffled,
  // which lets it be compared exactly.
  EXPECT_EQ(cards::dealList(2, 3), (std::vector<int32_t>{2, 2, 1, 1, 7, 7}));
  EXPECT_EQ(cards::dealList(3, 2), (std::vector<int32_t>{6, 6, 5, 5}));
  EXPECT_EQ(cards::dealList(2, 4), (std::vector<int32_t>{2, 2, 1, 1, 7, 7, 4, 4}));
  // Pair counts outside 2 to 4 give an empty list, which the controller treats as nothing to deal.
  for (int32_t pairs : {0, 1, 5, -2}) EXPECT_TRUE(cards::dealList(0, pairs).empty()) << pairs;
  EXPECT_TRUE(cards::dealList(4, 2).empty());
}

TEST_F(Cards, ShuffleReturnsAShuffledCopyWithEveryItemReachingEveryPlace) {
  play();
  const std::vector<int32_t> in{0, 1, 2, 3};
  std::map<int, std::set<int32_t>> at;
  std::set<std::vector<int32_t>> orders;
  // Four items have 24 orders, so 300 draws give each about twelve chances to appear.
  for (int i = 0; i < 300; ++i) {
    std::vector<int32_t> out = gm->ShuffleArray(in);
    ASSERT_EQ(in, (std::vector<int32_t>{0, 1, 2, 3})) << "the input is kept";
    std::vector<int32_t> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    // Equal after sorting means that the result is a rearrangement, with no item lost or doubled.
    ASSERT_EQ(sorted, in);
    for (int k = 0; k < 4; ++k) at[k].insert(out[static_cast<size_t>(k)]);
    orders.insert(out);
  }
  for (auto& [k, values] : at) EXPECT_EQ(values.size(), 4u) << k;
  EXPECT_EQ(orders.size(), 24u) << "all orders of four come out";
}

TEST_F(Cards, AMismatchTurnsBackAfterHalfASecondAndAThirdCardStaysDownMeanwhile) {
  play();
  MainCard *a = nullptr, *b = nullptr, *other = nullptr;
  pick(a, b, other);
  tapCard(a);
  EXPECT_FALSE(faceDown(a));
  EXPECT_EQ(gm->_firstRevealed.get(), a);
  EXPECT_TRUE(gm->canReveal());
  tapCard(other);
  EXPECT_FALSE(faceDown(other));
  EXPECT_FALSE(gm->canReveal());
  const double checked = world().time() - 1.0 / 60;  // the press was two frames ago
  tapCard(b);
  EXPECT_TRUE(faceDown(b)) << "a third card while the pair is judged stays down";
  // Half a second is 30 steps of 1/60 s. The small tolerance keeps rounding in the summed time
  // from demanding one frame too many.
  while (world().time() < checked + cards::kTurnBackDelay - 1e-6) {
    EXPECT_FALSE(faceDown(a));
    app_->runFrame();
  }
  EXPECT_TRUE(faceDown(a));
  EXPECT_TRUE(faceDown(other));
  EXPECT_FALSE(gm->_firstRevealed);
  EXPECT_FALSE(gm->_secondRevealed);
  EXPECT_EQ(gm->_score, 0);
  EXPECT_EQ(app_->prefs().getInt(cards::kScoreKey), 0);
}

TEST_F(Cards, AMatchCountsAtTheSecondPressAndItsCardsStayUp) {
  play();
  MainCard *a = nullptr, *b = nullptr, *other = nullptr;
  pick(a, b, other);
  // Counted beforehand so that the check needs only a rise of one, whatever has already sounded.
  const int before = starts(gm->succes.get());
  tapCard(a);
  tapCard(b);
  EXPECT_EQ(gm->_score, 1);
  EXPECT_EQ(gm->_scoreToShow, 1);
  EXPECT_EQ(gm->scoreLabel->text, "1");
  EXPECT_EQ(app_->prefs().getInt(cards::kScoreKey), 1);
  EXPECT_EQ(starts(gm->succes.get()), before + 1);
  EXPECT_TRUE(gm->canReveal());
  // Two seconds is well past the turn-back delay, so a matched pair that had been set to turn back
  // would show it by now.
  until(world().sceneTime() + 2);
  EXPECT_FALSE(faceDown(a));
  EXPECT_FALSE(faceDown(b));
  // Pressing a matched card again does nothing; the next card starts a fresh pair.
  tapCard(a);
  EXPECT_FALSE(gm->_firstRevealed);
  tapCard(other);
  EXPECT_EQ(gm->_firstRevealed.get(), other);
  EXPECT_EQ(gm->_score, 1);
}

TEST_F(Cards, TheWinPanelFollowsTheLastMatchByOneAndAHalfSecondsAndTheTotalOutlivesThePlay) {
  // Stored before play because the label shows the saved total from the start. Four matches then
  // take it from 5 to 9, while `_score` counts only this play's 4.
  app_->prefs().setInt(cards::kScoreKey, 5);
  play(7);
  EXPECT_EQ(gm->scoreLabel->text, "5");
  std::set<MainCard*> done;
  for (MainCard* a : cards) {
    // The outer loop later reaches the partner of a pair already played; skipping it avoids
    // pressing matched cards again.
    if (done.count(a)) continue;
    for (MainCard* b : cards)
      if (b != a && b->id() == a->id()) {
        tapCard(a);
        tapCard(b);
        done.insert(a), done.insert(b);
      }
  }
  ASSERT_EQ(gm->_score, 4);
  // The last tap ran a press frame and then a release frame, so the match was judged one step
  // before the present time.
  const double lastMatch = world().time() - 1.0 / 60;
  GameObject* panel = gm->winP.get();
  while (world().time() < lastMatch + cards::kWinPanelDelay - 1e-6) {
    EXPECT_FALSE(panel->activeSelf());
    app_->runFrame();
  }
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(app_->prefs().getInt(cards::kScoreKey), 9);
  // Played again, the total goes on from where it stood; it is never reset.
  gm->Restart();
  app_->runFrame();
  // One frame is enough to switch scenes; the second lets the reloaded controller run before its
  // label is read.
  app_->runFrame();
  gm = component<SceneController>();
  EXPECT_EQ(world().scenes().activeSceneName(), "cards");
  EXPECT_EQ(gm->_score, 0);
  EXPECT_EQ(gm->scoreLabel->text, "9");
  EXPECT_FALSE(gm->winP->activeSelf());
}

TEST_F(Cards, GridsTheDealDoesNotFill) {
  // Three pairs on the eight cells of two rows of four: the cells past the six cards stay empty.
  play(3, [](SceneController& c) { c.WinCounter = 3; });
  EXPECT_EQ(cards.size(), 6u);
  EXPECT_TRUE(logged("error: SceneController: the grid has more cells than 6 cards"));
  std::map<int32_t, int> count;
  for (MainCard* c : cards) ++count[c->id()];
  EXPECT_EQ(count.size(), 3u);
  // A count that is no deal deals nothing: the one card stays as the scene placed it.
  play(3, [](SceneController& c) { c.WinCounter = 5; });
  // Five pairs give an empty deal list, so no copies are made.
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->getComponent<SpriteRenderer>()->sprite, "cards_pic0");
}

TEST_F(Cards, TheControlsLeadHomeOnwardAndToTheGamesMenu) {
  struct Case {
    void (SceneController::*op)();
    const char* scene;
  };
  for (Case c : {Case{&SceneController::goMain, "menu-btn"}, Case{&SceneController::goNext, "connect"},
                 Case{&SceneController::Restart, "cards"}}) {
    // Loaded anew each time round, because the previous operation may have left the cards scene.
    play();
    (gm->*c.op)();
    app_->runFrame();
    EXPECT_EQ(world().scenes().activeSceneName(), c.scene);
  }
  // The home button opens the games' own menu, by name, through the loading box.
  play();
  world().findAny("home")->getComponent<Button>()->click();
  // Stops as soon as the menu is active and gives up after 30 frames, so a menu that never opens
  // fails the check below instead of hanging the test.
  for (int i = 0; i < 30 && world().scenes().activeSceneName() != "menu"; ++i) app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "menu");
}

}  // namespace
}  // namespace mv
