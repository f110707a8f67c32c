// Word colouring, played in the installed scene with a real pointer: the opening sequence on a
// first and a later play, a second of rubbing with a loaded pen, the pen unloaded by a release,
// each shape speaking once per press, and the level's win with its closing sequence; and on a
// bare pen, the per-shape lists a scene leaves short.
#include "games/wordcolour/wordcolour.h"

#include <string>

#include "games/motion.h"
#include "lessons/lesson_harness.h"
#include "lessons/lesson_world.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace mv::testing {
namespace {

// Plays the installed scene by moving a held pointer, then reads the pen's per-shape lists and the
// level's counter to see what the rubbing did. playLevelOne comes first, since it sets the level
// and pen that the other helpers use; after it the order is press, dip, then moveTo or colour, and
// release, which empties the pen so that the next press needs a new dip. One index k runs through
// all the lists: alphabetName[k], finalcolor[k] and finalObject[k] belong to the same shape. The
// WordColourPen test at the end calls the pen's methods directly, without a scene.
class WordColour : public LessonTest {
 protected:
  // Loads the game with the tutorial already heard, and waits for the pen of level 1.
  void playLevelOne() {
    // Set before loading so that the opening takes its short path, with the pen at 5 s and not at
    // 26 s.
    app_->prefs().setInt("tot4", 1);
    load("wordcolour");
    until(5.1);
    level = world().findAny("level1")->getComponent<forthGameController>();
    pen = level->ghalm->getComponent<dragWord>();
    ASSERT_TRUE(pen->gameObject().activeInHierarchy());
  }
  Vec2 screenOf(const GameObject& o) {
    Vec3 s = world().mainCamera()->worldToScreen(o.position());
    return {s.x, s.y};
  }
  void press() {
    // The press has to land on the pen itself to pick it up; the pointer then stays down through
    // every moveTo until release.
    world().input().setPointer(screenOf(pen->gameObject()), true);
    frames(1);
  }
  // The held pen moved onto the object, and `n` frames there.
  void moveTo(const std::string& name, int n = 1) {
    GameObject* o = world().findAny(name);
    // A fatal assertion in a helper leaves the helper and not the test, so a wrong name is
    // reported but the test runs on.
    ASSERT_NE(o, nullptr) << name;
    world().input().setPointer(screenOf(*o), true);
    frames(n);
  }
  void release() {
    world().input().setPointerHeld(false);
    frames(1);
  }
  void dip() {
    // The first frame brings the pen to the bucket and the second lets the contact be noticed.
    moveTo(level->satl->name(), 2);
    ASSERT_TRUE(pen->pickedcolor);
  }
  // Paints shape k under a held, loaded pen until it is done.
  void colour(const std::string& name) { moveTo(name, 70); }
  AudioSource* voice(int k) { return pen->finalObject[static_cast<size_t>(k)]->getComponent<AudioSource>(); }

  // The parameter pen is a time in seconds and hides the member of that name. The function looks
  // up the level itself and leaves the members level and pen unset.
  void expectOpening(int tot4, double pen);

  forthGameController* level = nullptr;
  dragWord* pen = nullptr;
};

// The opening of level 1: an outline every half second from 1 s, the word's narration at 4.5 s,
// the pen and the bucket at `pen` seconds.
void WordColour::expectOpening(int tot4, double pen) {
  app_->prefs().setInt("tot4", tot4);
  load("wordcolour");
  frames(1);
  auto* l = world().findAny("level1")->getComponent<forthGameController>();
  ASSERT_EQ(l->words.size(), 7u);
  for (int k = 0; k < 7; ++k) {
    // Outline k is due at 1 + 0.5k seconds, so the seventh comes at 4 s, half a second before the
    // narration. Each is checked 0.02 s before and after.
    until(0.98 + 0.5 * k);
    EXPECT_FALSE(l->words[static_cast<size_t>(k)]->activeSelf()) << k;
    until(1.02 + 0.5 * k);
    EXPECT_TRUE(l->words[static_cast<size_t>(k)]->activeSelf()) << k;
  }
  EXPECT_FALSE(l->naritionEn->isPlaying());
  until(4.52);
  EXPECT_TRUE(l->naritionEn->isPlaying());
  EXPECT_FALSE(l->ghalm->activeSelf());
  until(5.02);
  // By now the preference is 1 whichever value it began with, so the tutorial is heard on the
  // first play and skipped on later ones.
  EXPECT_EQ(app_->prefs().getInt("tot4"), 1);
  EXPECT_EQ(l->naritiontout->isPlaying(), tot4 == 0);
  EXPECT_EQ(l->ghalm->activeSelf(), tot4 == 1);
  // When the pen is due at 5 s, the moment before it has already passed on the clock, so the check
  // that it is still hidden is made for the later time alone.
  if (pen > 5.02) {
    until(pen - 0.02);
    EXPECT_FALSE(l->ghalm->activeSelf());
    EXPECT_FALSE(l->satl->activeSelf());
  }
  until(pen + 0.02);
  EXPECT_TRUE(l->ghalm->activeSelf());
  EXPECT_TRUE(l->satl->activeSelf());
}

TEST_F(WordColour, OnTheFirstPlayThePenComesAfterTheTutorialAt26Seconds) { expectOpening(0, 26); }

TEST_F(WordColour, OnALaterPlayThePenComesAfterTheWordAt5Seconds) { expectOpening(1, 5); }

TEST_F(WordColour, AShapeFillsInOneSecondOfRubbingWithALoadedPenAndIsDoneAtTheNextContact) {
  playLevelOne();
  press();
  // Rubbing before the pen is dipped does nothing.
  moveTo(pen->alphabetName[0], 20);
  // Exactly 0, since an empty pen must add nothing at all, even over 20 frames.
  EXPECT_EQ(pen->_alpha[0], 0);
  dip();
  EXPECT_TRUE(pen->mycolor->activeSelf());
  EXPECT_TRUE(logged("pick color"));
  SpriteRenderer* layer = pen->finalcolor[0].get();
  EXPECT_EQ(layer->alpha(), 0);
  moveTo(pen->alphabetName[0], 1);  // the pen reaches the shape; contacts begin next frame
  // A fill takes about 60 frames, so after 57 the shape is nearly but not quite full; five more
  // frames take it to the end.
  frames(57);
  EXPECT_LT(pen->_alpha[0], 1);
  EXPECT_GT(pen->_alpha[0], 0.9f);
  EXPECT_FLOAT_EQ(layer->alpha(), pen->_alpha[0]);
  // win[k] reads the other way round from its name: it is true while the shape is still to be done
  // and turns false when it is finished.
  EXPECT_TRUE(pen->win[0]);
  frames(5);
  // An exact comparison: the alpha stops at 1 and does not run past it.
  EXPECT_EQ(pen->_alpha[0], 1);
  EXPECT_FALSE(pen->win[0]);
  EXPECT_TRUE(logged("you are winner"));
  // The outline is hidden once the colour is complete, and the shape's animator, off until then,
  // is switched on.
  EXPECT_FALSE(pen->kmRngObject[0]->activeSelf());
  EXPECT_TRUE(pen->finalObject[0]->getComponent<Animator>()->enabled());
  EXPECT_EQ(level->conuter, 1);
  // A done shape rubbed on counts no more.
  frames(30);
  EXPECT_EQ(level->conuter, 1);
  // The other shapes are untouched.
  EXPECT_EQ(pen->_alpha[1], 0);
  EXPECT_TRUE(pen->kmRngObject[1]->activeSelf());
}

TEST_F(WordColour, ReleasingThePenUnloadsItAndRubbingDoesNothingUntilItIsDippedAgain) {
  playLevelOne();
  press();
  dip();
  moveTo(pen->alphabetName[1], 20);
  release();
  // Read after the release, which keeps the paint already there, so the later comparisons can be
  // exact.
  const float painted = pen->_alpha[1];
  // Twenty frames are about a third of a fill; the lower bound leaves room for the frames before
  // contact begins.
  EXPECT_GT(painted, 0.2f);
  EXPECT_FALSE(pen->pickedcolor);
  EXPECT_FALSE(pen->mycolor->activeSelf());
  EXPECT_FALSE(voice(1)->isPlaying());
  press();
  moveTo(pen->alphabetName[1], 40);
  EXPECT_EQ(pen->_alpha[1], painted);
  dip();
  moveTo(pen->alphabetName[1], 20);
  // After a new dip the shape goes on from where it stopped and does not start from zero.
  EXPECT_GT(pen->_alpha[1], painted);
}

TEST_F(WordColour, AShapeSpeaksOncePerPressHoweverOftenThePenPassesOverIt) {
  playLevelOne();
  press();
  dip();
  moveTo(pen->alphabetName[0], 10);
  EXPECT_EQ(starts(voice(0)), 1);
  EXPECT_TRUE(voice(0)->isPlaying());
  moveTo(pen->alphabetName[1], 10);
  EXPECT_EQ(starts(voice(1)), 1);
  EXPECT_FALSE(voice(0)->isPlaying()) << "the shape now under the pen speaks alone";
  moveTo(pen->alphabetName[0], 10);
  // Coming back within the same press starts no second playback; the count stays at 1 until the
  // pen has been released and pressed again.
  EXPECT_EQ(starts(voice(0)), 1);
  release();
  press();
  // Needed again because the release emptied the pen.
  dip();
  moveTo(pen->alphabetName[0], 10);
  EXPECT_EQ(starts(voice(0)), 2);
}

TEST_F(WordColour, TheLevelIsWonWhenEveryShapeIsDoneAndTheNextLevelOpensSevenAndAHalfSecondsLater) {
  playLevelOne();
  ASSERT_EQ(level->wordsCount, 3);
  // The first wordsCount layers start transparent as shapes to paint; the other four are parts of
  // the picture and already opaque.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(pen->finalcolor[static_cast<size_t>(k)]->alpha(), k < 3 ? 0.0f : 1.0f) << k;
  app_->prefs().setInt("coins", 10);
  press();
  dip();
  // The shapes are painted in the order 2, 0, 1, so the win is shown to depend on the count and
  // not on the order.
  colour(pen->alphabetName[2]);
  colour(pen->alphabetName[0]);
  EXPECT_EQ(level->conuter, 2);
  EXPECT_EQ(app_->prefs().getInt("coins"), 10);
  moveTo(pen->alphabetName[1]);
  // Stepping one frame at a time stops on the very frame that pays the coins, which makes wonAt
  // exact for the timings below. The limit of 70 frames ends the loop if no win comes.
  for (int f = 0; f < 70 && app_->prefs().getInt("coins") == 10; ++f) frames(1);
  EXPECT_EQ(app_->prefs().getInt("coins"), 16);
  // As with the pen's list, false here means that the level is finished.
  EXPECT_FALSE(level->win);
  const double wonAt = world().sceneTime();
  int praising = 0;
  for (auto& a : level->audiotrue) praising += a->isPlaying();
  EXPECT_EQ(praising, 1);
  release();
  GameObject* next = level->nextLevel.get();
  auto* motion = level->porrang[0]->getComponent<animate>();
  ASSERT_NE(motion, nullptr);
  EXPECT_FALSE(motion->enabled());
  // A copy of the position, taken before the word moves, to compare the risen one with.
  const Vec3 rest = level->porrang[0]->position();
  // The closing sequence has three steps: at 3.5 s the pen and bucket go, the narration plays and
  // the word starts to rise; at 5.5 s the "anim" flags are set; at 7.5 s the next level replaces
  // this one.
  until(wonAt + 3.4);
  EXPECT_TRUE(level->ghalm->activeSelf());
  until(wonAt + 3.6);
  EXPECT_FALSE(level->ghalm->activeSelf());
  EXPECT_FALSE(level->satl->activeSelf());
  EXPECT_TRUE(level->narition->isPlaying());
  for (auto& p : level->porrang) EXPECT_TRUE(p->getComponent<animate>()->enabled()) << p->name();
  EXPECT_FALSE(level->porrang[0]->getComponent<Animator>()->getBool("anim"));
  until(wonAt + 5.6);
  for (auto& p : level->porrang) EXPECT_TRUE(p->getComponent<Animator>()->getBool("anim")) << p->name();
  EXPECT_NEAR(level->porrang[0]->position().y, motion->FinPos.y, 0.01) << "the word has risen";
  EXPECT_GT(motion->FinPos.y, rest.y);
  EXPECT_TRUE(level->gameObject().activeSelf());
  until(wonAt + 7.6);
  EXPECT_FALSE(level->gameObject().activeSelf());
  EXPECT_TRUE(next->activeSelf());
  // Still 10 + 6: the closing sequence pays nothing more.
  EXPECT_EQ(app_->prefs().getInt("coins"), 16);
  // Not the last level: the later ticks change nothing.
  until(wonAt + 12);
  EXPECT_EQ(world().scenes().activeSceneName(), "wordcolour");
  // Three matches the steps at 3.5, 5.5 and 7.5 s, and the count has not moved on by 12 s.
  EXPECT_EQ(level->scount2, 3);
  EXPECT_TRUE(world().findAny("Audio back")->getComponent<AudioSource>()->isPlaying());
}

TEST_F(WordColour, EveryLevelHoldsSevenOfEachAndItsWordsShapesAreTheObjectsItNames) {
  load("wordcolour");
  frames(1);
  EXPECT_TRUE(world().find("Audio back")->getComponent<AudioSource>()->isPlaying());
  std::vector<forthGameController*> levels = world().findComponents<forthGameController>();
  ASSERT_EQ(levels.size(), 2u);
  // Tests that take the first controller found depend on this order.
  EXPECT_EQ(levels[0]->gameObject().name(), "level1") << "the first level's controller comes first";
  EXPECT_FALSE(levels[0]->lastGame);
  EXPECT_TRUE(levels[1]->lastGame);
  EXPECT_EQ(levels[0]->nextLevel.get(), &levels[1]->gameObject());
  EXPECT_EQ(levels[0]->wordsCount, 3);
  for (forthGameController* l : levels) {
    SCOPED_TRACE(l->gameObject().name());
    auto* p = l->ghalm->getComponent<dragWord>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Gamecontroller.get(), l);
    EXPECT_NE(l->satl->name().find(p->colorname), std::string::npos);
    // Needed beside the check above, because an empty string is found in any name and would let a
    // missing colour pass.
    ASSERT_FALSE(p->colorname.empty());
    EXPECT_EQ(l->words.size(), 7u);
    EXPECT_EQ(l->porrang.size(), 7u);
    EXPECT_EQ(p->finalcolor.size(), 7u);
    EXPECT_EQ(p->finalObject.size(), 7u);
    EXPECT_EQ(p->kmRngObject.size(), 7u);
    ASSERT_EQ(p->alphabetName.size(), 7u);
    EXPECT_GE(l->audiotrue.size(), 5u);
    for (int k = 0; k < 7; ++k) {
      const auto i = static_cast<size_t>(k);
      // Stops at an empty reference before the lines below read through it.
      ASSERT_TRUE(l->words[i] && l->porrang[i] && p->finalcolor[i] && p->finalObject[i] && p->kmRngObject[i]) << k;
      EXPECT_NE(p->finalObject[i]->getComponent<AudioSource>(), nullptr) << k;
      // The closing sequence sets this flag on all seven parts, picture parts included.
      EXPECT_TRUE(l->porrang[i]->getComponent<Animator>()->hasFlag("anim")) << k;
      if (k < l->wordsCount) {
        // A shape: the object the pen touches, with its colour layer fully transparent.
        EXPECT_EQ(l->words[i]->name(), p->alphabetName[i]);
        EXPECT_NE(l->words[i]->getComponent<BoxCollider2D>(), nullptr) << k;
        EXPECT_EQ(p->finalcolor[i]->alpha(), 0) << k;
        EXPECT_FALSE(p->finalObject[i]->getComponent<Animator>()->enabled()) << k;
      } else {
        // A part of the picture: no shape's name is its own.
        for (const std::string& n : p->alphabetName) EXPECT_NE(l->words[i]->name(), n) << k;
      }
    }
  }
}

// ------------------------------------------------------------------------- the bare pen

class WordColourPen : public LessonWorld {};

TEST_F(WordColourPen, ListsASceneLeftShortAreFilledAndAShapeOutOfRangeIsRefused) {
  GameObject* o = w.createObject("pen");
  auto* pen = o->addComponent<dragWord>();
  GameObject* c = w.createObject("level");
  auto* level = c->addComponent<forthGameController>();
  pen->Gamecontroller = Ref<forthGameController>(level);
  // One list is given a single false entry and the others are empty, so the test covers a short
  // list as well as missing ones.
  pen->isplay.assign(1, false);
  pen->isRightplace.clear();
  pen->win.clear();
  pen->_alpha.clear();
  pen->onPointerDown();
  // The press does more than fill the gap: the false entry is turned back to true, which lets
  // every shape speak again.
  EXPECT_EQ(pen->isplay, std::vector<bool>(7, true));
  // Index 6 is the last valid one. The call adds one to the level's count and clears that shape's
  // isplay, yet leaves win true, as the last check shows.
  pen->rotate(6);
  EXPECT_EQ(level->conuter, 1);
  EXPECT_FALSE(pen->isplay[6]);
  // One below the range, the first past its end and one far beyond; each is logged and leaves the
  // count at 1.
  for (int a : {-1, 7, 40}) {
    pen->rotate(a);
    EXPECT_TRUE(w.log().contains("dragWord: no shape " + std::to_string(a)));
  }
  EXPECT_EQ(level->conuter, 1);
  // Both lists were emptied above, so their seven entries were filled in by the calls, and the
  // refused index 40 did not stretch them.
  EXPECT_EQ(pen->_alpha.size(), 7u);
  EXPECT_EQ(pen->win, std::vector<bool>(7, true));
}

}  // namespace
}  // namespace mv::testing
