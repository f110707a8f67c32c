// Colouring with pens played on its installed scene: what the animals and levels hold, the pots
// drawn for a level over many seeds, the pen's judgement (the colour of the last pot touched),
// the music around the animal's turn, and the menu.
#include "games/colouring/colouring.h"

#include <map>
#include <string>

#include "games/colour_words.h"
#include "games/game_scene.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "lessons/lesson_core.h"

namespace mv::testing {
namespace {

// Each test loads the "colouring" scene itself, so menu(), level() and shownPots() can be used
// only after that load. Tests then either call a controller's methods directly or drive the
// pointer frame by frame, and read the outcome from the components, the preferences and the log.
class Colouring : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base set-up has
    // to be asked for here, before app_ is used.
    if (HasFatalFailure()) return;
    app_->prefs().setInt("tot1", 1);
  }
  firstUIController& menu() {
    auto* m = world().findComponent<firstUIController>();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  firstGameController& level(const std::string& path) {
    auto* c = at(path).getComponent<firstGameController>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }
  // The shown pots of a level, slot by slot (-1: none shown, -2: more than one).
  std::array<int, 3> shownPots(firstGameController& c) {
    std::array<int, 3> out{};
    int k = 0;
    for (auto* slot : {&c.satl, &c.satl2, &c.satl3}) {
      out[k] = -1;
      // The first shown pot sets its index and a second one turns the entry to -2, where it stays:
      // pots 3 and 7 give -1, 3, -2. A pot's own flag is read, so this also works on a level that
      // has not been opened.
      for (size_t i = 0; i < slot->size(); ++i)
        if ((*slot)[i]->activeSelf()) out[k] = out[k] == -1 ? static_cast<int>(i) : -2;
      ++k;
    }
    return out;
  }
};

TEST_F(Colouring, TheAnimalsHoldTheirLevelsInPlayOrderWithPotsPicturesAndPen) {
  load("colouring");
  firstUIController& m = menu();
  // Fatal, because Animals[0] is read just below.
  ASSERT_FALSE(m.Animals.empty());
  EXPECT_EQ(m.games.size(), m.gamesController.size());
  EXPECT_EQ(m.games.size(), m.Animals.size());
  GameObject* first = m.Animals[0]->child(0);
  ASSERT_NE(first, nullptr);
  auto* l1 = first->getComponent<firstGameController>();
  ASSERT_NE(l1, nullptr) << "the first animal's first child is its first level";
  EXPECT_EQ(l1->choosedSatl, 10) << "the first picture wants yellow";
  EXPECT_EQ(world().findComponents<firstGameController>().front(), l1) << "the first level's controller comes first";
  ASSERT_NE(world().findWithTag("music"), nullptr);
  EXPECT_NE(world().findWithTag("music")->getComponent<AudioSource>(), nullptr);

  for (firstGameController* c : world().findComponents<firstGameController>()) {
    GameObject& lv = c->gameObject();
    SCOPED_TRACE(lv.parent()->name() + "/" + lv.name());
    // Despite its name, previousLevel refers to the level that holds the controller itself.
    EXPECT_EQ(c->previousLevel.get(), &lv);
    ASSERT_NE(c->NextLevel.get(), nullptr);
    EXPECT_EQ(c->NextLevel->parent(), lv.parent()) << "the next level belongs to the same animal";
    EXPECT_GE(c->waitTime, 4);
    // The wanted colour indexes the eleven pots of a slot, hence the range 0 to 10.
    EXPECT_GE(c->choosedSatl, 0);
    EXPECT_LE(c->choosedSatl, 10);
    ASSERT_NE(c->ghalam.get(), nullptr);
    EXPECT_EQ(c->ghalam->name(), "qalam");
    // The pen has to refer back to the controller of its own level, or its colour would be judged
    // for another one.
    EXPECT_EQ(c->ghalam->getComponent<Drag>()->firstgame.get(), c);
    EXPECT_NE(c->ghalam->child(0)->getComponent<SpriteRenderer>(), nullptr);
    GameObject* picture = lv.child("kam rang");
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->getComponent<BoxCollider2D>(), nullptr) << "the picture's collider is on \"kam rang\"";
    ASSERT_GE(picture->children().size(), 2u);
    EXPECT_NE(picture->child(0)->getComponent<SpriteRenderer>(), nullptr);
    ASSERT_GE(c->naritionFalse.size(), 3u);
    EXPECT_LT(c->naritiontout->clipLength(), 19.0) << "the tutorial ends within its wait";
    for (auto* slot : {&c->satl, &c->satl2, &c->satl3}) {
      ASSERT_EQ(slot->size(), 11u);
      // All eleven pots of a slot lie on one spot, with the first as the reference, so a slot
      // makes sense only while a single pot is shown.
      const Vec3 place = (*slot)[0]->position();
      for (size_t i = 0; i < 11; ++i) {
        GameObject* pot = (*slot)[i].get();
        // A pot's place in the list is its colour number. That is what lets the tests compare an
        // index from shownPots directly with choosedSatl.
        EXPECT_EQ(games::colourIndexOf(pot->name()), static_cast<int>(i)) << pot->name();
        EXPECT_NEAR(pot->position().x, place.x, 1e-4);
        EXPECT_NEAR(pot->position().y, place.y, 1e-4);
        EXPECT_NE(pot->getComponent<BoxCollider2D>(), nullptr);
        EXPECT_NE(pot->getComponent<AudioSource>(), nullptr);
      }
    }
  }
}

TEST_F(Colouring, TheRightPotIsAtAnOuterSlotAndTheReplacementDrawIsNotTestedAgain) {
  load("colouring");
  firstGameController& yellow = level("joojeh/level1");
  firstGameController& orange = level("joojeh/level2");
  ASSERT_EQ(yellow.choosedSatl, 10);
  ASSERT_EQ(orange.choosedSatl, 5);
  for (firstGameController* c : {&yellow, &orange}) {
    SCOPED_TRACE(c->choosedSatl);
    std::map<int, int> rightAt;  // slot index -> count
    int twoRight = 0;
    constexpr int kSeeds = 3000;
    for (int seed = 1; seed <= kSeeds; ++seed) {
      world().random().seed(seed);
      // Empties the slots before each deal, so that a pot left from the previous seed cannot make
      // shownPots return -2.
      for (auto* slot : {&c->satl, &c->satl2, &c->satl3})
        for (auto& p : *slot) p->setActive(false);
      c->showgame();
      auto shown = shownPots(*c);
      for (int s : shown) ASSERT_GE(s, 0) << "one pot in every slot, seed " << seed;
      // MyIndex3 names the outer slot with the right pot: 1 means the first, any other value the
      // third. The opposite outer slot is then 2 - right, which turns 0 into 2 and 2 into 0.
      const int right = c->MyIndex3 == 1 ? 0 : 2;
      ASSERT_EQ(shown[right], c->choosedSatl) << seed;
      rightAt[right]++;
      if (c->choosedSatl == 10) {
        EXPECT_NE(shown[1], 10) << "yellow is never drawn for the middle";
        EXPECT_NE(shown[2 - right], 10);
      }
      // A deal counts once, even if both other slots show the wanted colour.
      if (shown[1] == c->choosedSatl || shown[2 - right] == c->choosedSatl) ++twoRight;
    }
    EXPECT_EQ(rightAt.count(1), 0u) << "never the middle slot";
    // Half of 3000 is 1500 and the tolerance is 150, so each side may hold between 1350 and 1650
    // deals.
    EXPECT_NEAR(rightAt[0], kSeeds / 2, kSeeds * 0.05);
    EXPECT_NEAR(rightAt[2], kSeeds / 2, kSeeds * 0.05);
    if (c->choosedSatl == 10) {
      EXPECT_EQ(twoRight, 0);
    } else {
      // Each distractor slot shows the right colour once in a hundred deals.
      EXPECT_GT(twoRight, kSeeds * 0.01);
      // Two slots at one in a hundred each give about 60 of the 3000 deals. The accepted band runs
      // from just above 30 to just below 105.
      EXPECT_LT(twoRight, kSeeds * 0.035);
    }
  }
}

TEST_F(Colouring, APenBrushedOverASecondPotCarriesItsColourWhileTheTipShowsTheFirst) {
  load("colouring");
  menu().witchAnimal("joojeh");
  world().random().seed(7);
  until(3.5);
  firstGameController& c = level("joojeh/level1");
  auto shown = shownPots(c);
  const int right = c.MyIndex3 == 1 ? 0 : 2;
  GameObject& pen = *c.ghalam;
  std::vector<Ref<GameObject>>* slots[] = {&c.satl, &c.satl2, &c.satl3};
  // The middle pot must differ from the wanted yellow, otherwise the first and the last colour
  // touched could not be told apart.
  ASSERT_NE(shown[1], 10);
  GameObject& rightPot = *(*slots[right])[shown[right]];
  GameObject& middle = *(*slots[1])[shown[1]];
  GameObject& picture = at("joojeh/level1/kam rang");
  auto* d = pen.getComponent<Drag>();
  // One press carries the pen into the right pot, over the middle one and onto the picture.
  Input& in = world().input();
  // The press starts on the pen itself and gets a frame of its own, so that the pen is what the
  // finger holds before it moves on.
  in.setPointer(screenOf(pen.position()), true);
  app_->runFrame();
  // The order of this list is the order of touching. The picture has to come last, because the
  // finger is lifted there and the colour is judged on it.
  for (GameObject* to : {&rightPot, &middle, &picture}) {
    for (int i = 0; i < 12; ++i) {
      in.setPointer(screenOf(to->position()), true);
      app_->runFrame();
    }
    if (to == &rightPot) {
      EXPECT_EQ(d->witchColorPeak, 10);
      EXPECT_TRUE(d->nok[10]->activeSelf()) << "dipped";
    }
    // witchColorPeak follows the latest pot, whereas the nok entry switched on by the first pot
    // stays on. The two therefore disagree from here on.
    if (to == &middle) {
      EXPECT_EQ(d->witchColorPeak, shown[1]) << "brushed: the colour is the middle pot's";
      EXPECT_TRUE(d->nok[10]->activeSelf()) << "while the tip still shows the dip";
      EXPECT_FALSE(d->nok[shown[1]]->activeSelf());
    }
  }
  in.setPointerHeld(false);
  frames(2);
  EXPECT_FALSE(c.isWin) << "judged by the colour last touched";
  EXPECT_TRUE(at("joojeh/level1/kam rang").getComponent<Animator>()->getBool("go")) << "a wrong colour";
}

TEST_F(Colouring, TheMusicStartsWithTheLevelPausesForTheAnimalAndPlaysThreeSecondsLater) {
  load("colouring");
  AudioSource* music = world().findWithTag("music")->getComponent<AudioSource>();
  // Starts are compared with this count, so any that happened while the scene loaded do not
  // matter.
  const int before = starts(music);
  menu().witchAnimal("joojeh");
  frames(1);
  EXPECT_EQ(starts(music), before + 1) << "the level start plays it from the beginning";
  until(3.5);
  firstGameController& c = level("joojeh/level1");
  const int coins = app_->prefs().getInt("coins");
  c.trueChoice();
  // After the right choice the music is paused and the five coins are paid within 5.05 s. It is
  // still paused at 7.95 s and plays again by 8.15 s, three seconds after a pause at about 5 s.
  wait(5.05);
  EXPECT_TRUE(music->isPaused());
  EXPECT_EQ(app_->prefs().getInt("coins"), coins + 5);
  wait(2.9);
  EXPECT_TRUE(music->isPaused());
  wait(0.2);
  EXPECT_FALSE(music->isPaused());
  EXPECT_TRUE(music->isPlaying());
  // Playing on after the pause counts as a second start, next to the one at the level's opening.
  EXPECT_EQ(starts(music), before + 2);
}

TEST_F(Colouring, AWrongColourIsNotAnsweredOnceTheLevelIsWon) {
  load("colouring");
  menu().witchAnimal("joojeh");
  until(3.5);
  firstGameController& c = level("joojeh/level1");
  c.trueChoice();
  frames(2);
  // Calls the wrong-colour answer directly after the win. The "go" flag, which a wrong colour sets
  // on the picture's animator, must stay off.
  c.lose();
  frames(2);
  EXPECT_FALSE(at("joojeh/level1/kam rang").getComponent<Animator>()->getBool("go"));
}

TEST_F(Colouring, TheMenuOpensAnAnimalAndHomeClosesEveryLevel) {
  load("colouring");
  firstUIController& m = menu();
  m.witchColor(4);
  EXPECT_EQ(app_->prefs().getInt("color"), 4);
  m.witchAnimal("mahi");
  EXPECT_FALSE(m.menu->activeSelf());
  EXPECT_TRUE(at("mahi").activeSelf());
  EXPECT_TRUE(at("mahi/level1").activeInHierarchy());
  EXPECT_TRUE(m.homebtn->activeSelf() && m.exitbtn->activeSelf());
  // An unknown name is only logged; the calls after it show that the menu goes on working.
  m.witchAnimal("no such animal");
  EXPECT_TRUE(logged("no animal"));
  m.home();
  for (auto& g : m.games) EXPECT_FALSE(g->activeSelf());
  for (auto& a : m.Animals) EXPECT_FALSE(a->activeSelf());
  EXPECT_TRUE(m.menu->activeSelf());
  EXPECT_FALSE(m.homebtn->activeSelf() || m.exitbtn->activeSelf());
  // Lists of unequal length switch off what they hold and go on.
  m.Animals.resize(1);
  // games keeps its full length while Animals holds one entry and gamesController none. home()
  // must therefore walk each list by its own length, and still close "mahi/level1" through games.
  m.gamesController.clear();
  m.witchAnimal("mahi");
  m.home();
  EXPECT_FALSE(at("mahi/level1").activeSelf());
  EXPECT_TRUE(m.menu->activeSelf());
}

TEST_F(Colouring, TheExitButtonOpensTheGamesMenu) {
  load("colouring");
  menu().witchAnimal("joojeh");
  auto* button = menu().exitbtn->getComponent<Button>();
  ASSERT_NE(button, nullptr);
  button->click();
  // The new scene need not be there in the frame of the click, so the test polls for up to five
  // seconds.
  ASSERT_TRUE(waitFor([&] { return world().scenes().activeSceneName() == "menu"; }, 5));
}

}  // namespace
}  // namespace mv::testing
