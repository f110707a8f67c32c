// The colour mixing game played on its installed scene: what the levels hold, a pour registered
// once, pairs judged in either order (one colour twice is a wrong pair), the pen that paints only
// when dipped and on the picture, the win, the next level, and home cancelling it.
#include "games/mixing/mixing.h"

#include <set>
#include <string>

#include "games/colour_words.h"
#include "games/game_scene.h"
#include "games/motion.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace mv::testing {
namespace {

// Each test loads the scene itself, so it can change preferences first, and then addresses the
// levels by their number from 1. The helpers build on one another: untilPots waits for the opening
// to finish, pour drags a pot and waits out its trip, and pictureAlpha tells how far the pen has
// painted. The waits count game time, not frames, so they must stay longer than the game's own
// delays.
class Mixing : public GameScene {
 protected:
  // Stored preferences stand in for an earlier visit. They are written after the base SetUp, which
  // provides the app, and before a test calls load. A test of the first visit sets both back to 0
  // before its own load.
  void SetUp() override {
    GameScene::SetUp();
    if (HasFatalFailure()) return;
    // Not the first visit: no tutorial wait, and the pots sound when pressed.
    app_->prefs().setInt("tot3", 1);
    app_->prefs().setInt("tot3drag", 1);
  }
  // The number goes straight into the object name, so level(1) is the controller on "level1". The
  // object is found whether active or not, which lets tests look at a level that has not opened
  // yet.
  thirdGameController& level(int k) {
    auto* c = at("level" + std::to_string(k)).getComponent<thirdGameController>();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  GameObject& pot(int k, const std::string& word) { return at("level" + std::to_string(k) + "/pot " + word); }
  GameObject& bucket(int k) { return at("level" + std::to_string(k) + "/satl asli"); }
  // Starts the level's play and waits until its three pots are shown.
  void untilPots(int k) {
    // Both conditions are needed: the count must have reached the third pot, and that pot must be
    // visible in an active level before a drag can take hold of it.
    ASSERT_TRUE(waitFor([&] { return level(k).scount == 3 && level(k).falsecolor3->activeInHierarchy(); }, 30));
  }
  // Pours one pot and waits until it is home again.
  void pour(int k, const std::string& word) {
    // The drag returns one frame after the release, while the pot is still pouring. The 2.2
    // seconds cover the pour and the way home, after which pot and bucket have their colliders
    // back and another pour can register.
    drag(pot(k, word), bucket(k));
    wait(2.2);
  }
  // Runs from 0, nothing painted, to 1, the finished picture.
  float pictureAlpha(int k) { return level(k).rangAsli->getComponent<SpriteRenderer>()->alpha(); }
};

// Checks the wiring of the installed scene without playing it: references between controller,
// pots, bucket, picture and pen, and the sound lengths that the timed steps depend on.
TEST_F(Mixing, TheLevelsFollowOneAnotherAndEachCanBeWon) {
  load("mixing");
  auto controllers = world().findComponents<thirdGameController>();
  ASSERT_EQ(controllers.size(), 3u);
  for (size_t i = 0; i < controllers.size(); ++i) {
    thirdGameController* c = controllers[i];
    SCOPED_TRACE(c->gameObject().name());
    EXPECT_EQ(c->gameObject().activeSelf(), i == 0) << "the first level's controller comes first and plays first";
    // Despite its name the field holds the level's own object, not the one before it.
    EXPECT_EQ(c->pereviosLevel.get(), &c->gameObject());
    if (i + 1 < controllers.size()) EXPECT_EQ(c->m_nextLevel.get(), &controllers[i + 1]->gameObject());
    // The two paints of the level are among its pots, each pot named with its colour word.
    std::set<std::string> words;
    for (GameObject* p : {c->falsecolor1.get(), c->falsecolor2.get(), c->falsecolor3.get()}) {
      ASSERT_NE(p, nullptr);
      // This i is the colour's index in kColourWords and hides the outer level index until the end
      // of the inner loop. A negative result means that the pot's name holds no colour word.
      int i = games::colourIndexOf(p->name());
      ASSERT_GE(i, 0) << p->name();
      words.insert(std::string(games::kColourWords[i]));
      auto* drag = p->getComponent<dragTarkib>();
      ASSERT_NE(drag, nullptr);
      EXPECT_EQ(drag->target.get(), c->mainsatl.get());
      EXPECT_NE(drag->snd.get(), p->getComponent<AudioSource>()) << "the pot's own sound is its first audio source";
    }
    // The tags are compared as plain colour words, such as "red", and not as pot names like "pot
    // red". A tag without a matching pot would make the level impossible to win.
    EXPECT_TRUE(words.count(c->tag1) && words.count(c->tag2));
    EXPECT_NE(c->tag1, c->tag2);
    ASSERT_NE(c->mainsatl.get(), nullptr);
    EXPECT_NE(c->mainsatl->name().find("satl asli"), std::string::npos);
    EXPECT_EQ(c->mainsatl->getComponent<TargetInstructure>()->gamecontroller.get(), c);
    ASSERT_EQ(c->innerColler.size(), 11u);
    // Controller and bucket each hold the list of paint layers. They must agree in order as well
    // as content, because a layer is addressed by its index.
    for (size_t j = 0; j < 11; ++j) EXPECT_EQ(c->innerColler[j].get(), c->mainsatl->getComponent<TargetInstructure>()->innerColor[j].get());
    ASSERT_NE(c->rangAsli.get(), nullptr);
    EXPECT_NE(c->rangAsli->name().find("rang ro"), std::string::npos);
    EXPECT_NE(c->rangAsli->getComponent<BoxCollider2D>(), nullptr);
    auto* pen = c->ghalam->getComponent<dragGhalam>();
    ASSERT_NE(pen, nullptr);
    // The pen fades in this very renderer, so it has to be the picture's own and not that of
    // another sprite in the level.
    EXPECT_EQ(pen->sprite.get(), c->rangAsli->getComponent<SpriteRenderer>());
    EXPECT_EQ(pen->gameController.get(), c);
    ASSERT_GE(c->trueSound.size(), 3u);
    EXPECT_NE(c->trueSound[0].get(), c->trueSound[1].get());
    EXPECT_LT(c->trueSound[0]->clipLength(), 4.1) << "the praise ends before the call to the pen";
    EXPECT_GE(c->falseSound.size(), 3u);
    EXPECT_NE(c->miveAsli->getComponent<animate>(), nullptr);
  }
  const auto& first = *controllers[0];
  // In the first level the first two pots are the right pair and the third is the odd one out.
  // Each name must contain one of the two tags, and since the names also differ, the pair is
  // covered whichever way round it is stored.
  EXPECT_TRUE(first.falsecolor1->name().find(first.tag1) != std::string::npos ||
              first.falsecolor1->name().find(first.tag2) != std::string::npos);
  EXPECT_TRUE(first.falsecolor2->name().find(first.tag1) != std::string::npos ||
              first.falsecolor2->name().find(first.tag2) != std::string::npos);
  EXPECT_NE(first.falsecolor1->name(), first.falsecolor2->name());
  EXPECT_LT(first.naritiontout->clipLength(), 17.0) << "the tutorial ends within its wait";
  EXPECT_GT(first.naritiontout->clipLength(), 1.0);
}

// Follows one pour through its two phases: shortly after the release it is counted and shown, and
// about two seconds later the pot is back and everything can be touched again.
TEST_F(Mixing, APotOnTheBucketPoursOnceAndGoesHome) {
  load("mixing");
  untilPots(1);
  GameObject& red = pot(1, "red");
  // Taken before the drag, since the pot's position changes with the finger.
  const Vec3 home = red.position();
  drag(red, bucket(1));
  frames(3);
  EXPECT_EQ(level(1).counter, 1);
  EXPECT_EQ(level(1).tagtarget1, "red");
  EXPECT_TRUE(level(1).num1->activeInHierarchy());
  EXPECT_TRUE(at("level1/satl asli/paint red").activeInHierarchy());
  // With both colliders off, the pot resting over the bucket cannot make a second contact. That is
  // what keeps the counter at 1 when it is read again after the return.
  EXPECT_FALSE(colliderOn(bucket(1))) << "the bucket is closed while the pot pours";
  EXPECT_FALSE(colliderOn(red));
  wait(2.1);
  EXPECT_EQ(level(1).counter, 1) << "still one pour";
  EXPECT_NEAR(red.position().x, home.x, 1e-3);
  EXPECT_NEAR(red.position().y, home.y, 1e-3);
  EXPECT_TRUE(colliderOn(red) && colliderOn(bucket(1)));
}

// Every case begins from a fresh load, so neither the paint in the bucket nor the counter carries
// over from the pair before.
TEST_F(Mixing, EitherOrderOfTheRightPairWinsAndOneColourTwiceIsAWrongPair) {
  struct Case {
    std::vector<std::string> pours;
    bool right;
  } cases[] = {{{"red", "yellow"}, true}, {{"yellow", "red"}, true}, {{"red", "red"}, false},
               {{"yellow", "yellow"}, false}, {{"blue", "red"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pours[0] + "+" + c.pours[1]);
    load("mixing");
    untilPots(1);
    // The verdict is read from the log, so lines from an earlier case must not be able to answer
    // for this one.
    world().log().clear();
    for (auto& w : c.pours) pour(1, w);
    frames(2);
    EXPECT_EQ(world().log().contains("you win"), c.right);
    EXPECT_EQ(world().log().contains("you lose"), !c.right);
    wait(2.5);
    if (c.right) {
      EXPECT_TRUE(level(1).trueColor->activeInHierarchy());
      EXPECT_FALSE(level(1).win);
    } else {
      // After a wrong pair the count and tags are reset first. The paint in the bucket is checked
      // only 1.5 seconds later because it disappears after them.
      EXPECT_EQ(level(1).counter, 0) << "the attempt starts again";
      EXPECT_TRUE(level(1).tagtarget1.empty());
      wait(1.5);
      EXPECT_FALSE(at("level1/satl asli/paint " + c.pours[0]).activeInHierarchy()) << "the bucket is emptied";
    }
  }
}

// The look of the second layer depends on comparing the poured pot's name with the name stored for
// that layer. If they differ, the layer gets alpha 0.4 and z -1; if both are "pot yellow" it stays
// opaque at z 0.
TEST_F(Mixing, ASecondPourOfAnotherNameThanTheLayersOwnLiesInFrontSeeThrough) {
  struct Case {
    const char* mytag;  // the yellow layer's own name
    float alpha, z;
  } cases[] = {{"", 0.4f, -1}, {"pot yellow", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mytag);
    load("mixing");
    untilPots(1);
    auto* bucketPart = bucket(1).getComponent<TargetInstructure>();
    // Index 10 is the yellow layer. The name is set after load, which brings in a new bucket for
    // each case, and before the first pour.
    bucketPart->mytag[10] = c.mytag;
    pour(1, "red");
    pour(1, "yellow");
    GameObject& layer = at("level1/satl asli/paint yellow");
    EXPECT_FLOAT_EQ(layer.getComponent<SpriteRenderer>()->alpha(), c.alpha);
    EXPECT_FLOAT_EQ(layer.position().z, c.z);
    EXPECT_FLOAT_EQ(at("level1/satl asli/paint red").getComponent<SpriteRenderer>()->alpha(), 1) << "the first pour keeps its look";
    EXPECT_EQ(bucketPart->count, 0);
  }
}

// Covers the gap between the verdict "you lose" and the delayed answer that clears the attempt.
TEST_F(Mixing, APourWhileAWrongPairAwaitsItsAnswerIsLostAndTheAnswerClearsTheAttempt) {
  load("mixing");
  untilPots(1);
  pour(1, "blue");
  // A plain drag instead of pour, whose wait of 2.2 seconds would run past the answer and close
  // the gap under test.
  drag(pot(1, "red"), bucket(1));
  frames(2);
  ASSERT_TRUE(logged("you lose"));
  thirdGameController& c = level(1);
  EXPECT_EQ(c.counter, 2);
  // Called directly because the bucket's collider is off while the red pot pours, so a third pot
  // could not register by dragging. The counter drops from 2 to 0 at once, while the markers stay
  // as they were.
  c.setTag("yellow");  // a third pour before the answer
  EXPECT_EQ(c.counter, 0);
  EXPECT_TRUE(c.num2->activeSelf()) << "no marker changes";
  wait(2.1);
  EXPECT_EQ(c.counter, 0);
  EXPECT_TRUE(c.tagtarget1.empty() && c.tagtarget2.empty());
  EXPECT_TRUE(c.wrong) << "the next pair is judged again";
}

// Plays a whole level in order: right pair, pots away, pen in, an undipped try, dipping, painting,
// reward, and the change to level 2.
TEST_F(Mixing, ThePenPaintsOnlyDippedAndOnThePictureThenTheLevelIsWonAndTheNextOpens) {
  load("mixing");
  untilPots(1);
  pour(1, "red");
  pour(1, "yellow");
  thirdGameController& l1 = level(1);
  ASSERT_TRUE(waitFor([&] { return l1.ghalam->activeInHierarchy(); }, 6));
  GameObject& pen = *l1.ghalam;
  EXPECT_FALSE(l1.falsecolor1->activeInHierarchy()) << "the pots are gone";
  wait(2.5);  // the pen has come in
  GameObject& picture = *l1.rangAsli;
  drag(pen, picture);
  frames(30);
  EXPECT_FLOAT_EQ(pictureAlpha(1), 0) << "not dipped: nothing is painted";

  // Read before the win, so that the reward is checked as a difference of 10 whatever the store
  // held.
  const int coins = app_->prefs().getInt("coins");
  drag(pen, bucket(1));
  EXPECT_TRUE(pen.getComponent<dragGhalam>()->pickedcolor);
  EXPECT_TRUE(pen.getComponent<dragGhalam>()->mycolor->activeInHierarchy());
  // Ten steps keep the pen on the picture too briefly to finish it, so the alpha can be caught
  // strictly between 0 and 1.
  drag(pen, picture, 10);
  const float early = pictureAlpha(1);
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 1);
  // Lifted off onto an empty spot it goes on painting: its last contact was the picture.
  drag(pen, Vec3{-1.5f, 3.5f, 0}, 5);
  frames(5);
  EXPECT_GT(pictureAlpha(1), early);
  ASSERT_TRUE(waitFor([&] { return world().log().contains("you are winner"); }, 2));
  EXPECT_FLOAT_EQ(pictureAlpha(1), 1);
  wait(1.1);
  EXPECT_EQ(app_->prefs().getInt("coins"), coins + 10);
  EXPECT_TRUE(l1.winObject->activeInHierarchy());
  EXPECT_TRUE(l1.miveAsli->getComponent<animate>()->isActiveAndEnabled());
  EXPECT_FALSE(l1.mainsatl->activeInHierarchy());
  // The change of level comes a good while after the reward: the coins are checked 1.1 seconds
  // after the winner line, the next level only 5.1 seconds later.
  wait(5.1);
  EXPECT_FALSE(at("level1").activeSelf());
  EXPECT_TRUE(at("level2").activeInHierarchy());
  EXPECT_EQ(level(2).waitStartTime, 3);
}

// Guards the layout of every level: where bucket and picture lie, the pen must win the press and
// must not touch a neighbour, or it could dip or paint by accident.
TEST_F(Mixing, ThePenLiesOverBucketAndPictureAndOnEitherTouchesOnlyThat) {
  load("mixing");
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    thirdGameController& c = level(k);
    if (k > 1) {
      // Levels are opened by hand here, the previous one closed first so that its colliders take
      // no part.
      at("level" + std::to_string(k - 1)).setActive(false);
      at("level" + std::to_string(k)).setActive(true);
    }
    frames(2);
    // Goes straight to the pen's entrance without pouring a pair.
    c.hideobject();
    wait(2.5);
    GameObject& pen = *c.ghalam;
    auto* penCollider = pen.getComponent<BoxCollider2D>();
    for (GameObject* spot : {c.mainsatl.get(), c.rangAsli.get()}) {
      SCOPED_TRACE(spot->name());
      pen.setPosition(spot->position());
      frames(1);  // kept in view: the pen comes forward
      EXPECT_EQ(world().physics().topmostAt(world(), screenOf(spot->position())), penCollider)
          << "a press there takes the pen";
      for (Collider2D* other : world().colliders()) {
        if (other == penCollider || !other->isActiveAndEnabled()) continue;
        // An equality, so it checks both directions: the collider of the chosen spot must touch
        // the pen, and each other active collider must not.
        EXPECT_EQ(Physics::touching(*penCollider, *other), &other->gameObject() == spot) << other->gameObject().name();
      }
    }
  }
}

// With 600 seeds each sound should start about 200 times, and a deviation of 42 (7 percent of 600)
// is accepted. The total must be exactly 600, so a call that starts none of the three, or two at
// once, fails the test.
TEST_F(Mixing, AWrongPairPlaysOneOfItsThreeSoundsEvenlyOverSeeds) {
  load("mixing");
  untilPots(1);
  thirdGameController& c = level(1);
  constexpr int kSeeds = 600;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    world().random().seed(seed);
    c.showfalse();
  }
  int total = 0;
  for (int k = 0; k < 3; ++k) {
    const int n = starts(c.falseSound[static_cast<size_t>(k)].get());
    EXPECT_NEAR(n, kSeeds / 3, kSeeds * 0.07) << k;
    total += n;
  }
  EXPECT_EQ(total, kSeeds);
}

// Going home must also stop the change of level that the win has already set going.
TEST_F(Mixing, HomeInTheSecondsAfterAWinKeepsTheNextLevelClosed) {
  load("mixing");
  untilPots(1);
  level(1).FinalWin();
  wait(1);
  auto* manager = world().findComponent<thirdUiManager>();
  ASSERT_NE(manager, nullptr);
  manager->home();
  EXPECT_FALSE(at("level1").activeSelf());
  wait(5);
  EXPECT_FALSE(at("level2").activeSelf());
  EXPECT_TRUE(level(1).iscancel);
  // Shows that the cancel lasts only until the level is next activated, so a level left through
  // home can be played again.
  at("level1").setActive(true);
  EXPECT_FALSE(level(1).iscancel) << "starting the level again clears the cancel";
}

// The two preferences are separate: tot3 is already 1 shortly after the start, while tot3drag
// becomes 1 only when a pot is pressed.
TEST_F(Mixing, TheFirstVisitShowsBucketAndPotsDuringTheTutorialAndWaitsSeventeenSeconds) {
  app_->prefs().setInt("tot3", 0);
  app_->prefs().setInt("tot3drag", 0);
  load("mixing");
  until(1.5);
  thirdGameController& l1 = level(1);
  EXPECT_EQ(l1.waitStartTime, 17);
  EXPECT_TRUE(l1.mainsatl->activeInHierarchy());
  EXPECT_EQ(l1.scount, 3);
  EXPECT_TRUE(l1.naritiontout->isPlaying());
  EXPECT_EQ(app_->prefs().getInt("tot3"), 1);
  // A pot pressed in the first visit is silent and marks the pots' tutorial as done.
  auto* drag = l1.falsecolor3->getComponent<dragTarkib>();
  EXPECT_EQ(drag->toutorial, 0);
  tap(l1.falsecolor3->name());
  EXPECT_EQ(starts(l1.falsecolor3->getComponent<AudioSource>()), 0);
  EXPECT_EQ(app_->prefs().getInt("tot3drag"), 1);
  // The checks at 16.9 and 17.2 seconds close in on the end of the 17 second wait from both sides.
  until(16.9);
  EXPECT_TRUE(l1.rangAsli->activeInHierarchy()) << "the picture keeps its colour until the wait is over";
  until(17.2);
  EXPECT_FALSE(l1.rangAsli->activeInHierarchy());
}

TEST_F(Mixing, LaterVisitsShowTheBucketAtFourAndAHalfSecondsAndThePotsOneByOne) {
  load("mixing");
  thirdGameController& l1 = level(1);
  until(4.45);
  EXPECT_FALSE(l1.mainsatl->activeInHierarchy());
  until(4.55);
  EXPECT_TRUE(l1.mainsatl->activeInHierarchy());
  struct Step {
    double at;
    int shown;
  } steps[] = {{4.65, 0}, {4.75, 1}, {5.15, 1}, {5.25, 2}, {5.65, 2}, {5.75, 3}};
  for (const auto& s : steps) {
    until(s.at);
    EXPECT_EQ(l1.scount, s.shown) << s.at;
  }
  // From the next visit on a pressed pot sounds.
  tap(l1.falsecolor1->name());
  EXPECT_EQ(starts(l1.falsecolor1->getComponent<AudioSource>()), 1);
}

// Goes through the real button, so its link to the manager is tested too. The level closes at
// once, whereas the menu scene may take some time to become active and is waited for.
TEST_F(Mixing, TheHomeButtonClosesTheLevelsAndOpensTheGamesMenu) {
  load("mixing");
  until(1);
  GameObject& home = at("ui/home");
  auto* button = home.getComponent<Button>();
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(level(1).iscancel);
  EXPECT_FALSE(at("level1").activeSelf());
  ASSERT_TRUE(waitFor([&] { return world().scenes().activeSceneName() == "menu"; }, 5));
}

}  // namespace
}  // namespace mv::testing
