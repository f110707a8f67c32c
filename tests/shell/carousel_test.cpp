/*
 * Builds a small eight-page carousel as JSON and plays it headless, checking where it comes to
 * rest and what it shows, stores and plays. A lifted finger, a page button or the remembered page
 * picks a target; a routine then eases the scrollbar there, the strip follows the bar, and on
 * arrival the page's group, icon, sound and background are in place. The chosen page is kept in
 * the preference "scrollPos", so a test that needs one sets it before loading. The damping
 * function and the shared menu manager are tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/audio.h"
#include "shell/menu.h"
#include "shell_fixture.h"

namespace mv {
namespace {

using testing::ShellWorld;
using nlohmann::json;

// A carousel of eight pages as the menu lays it out, small: a strip of 8 x 1000 units in a view
// of 1000, its horizontal bar, the page buttons in a row at `buttonY`, a lesson group per page
// and the menu manager that owns the background.
std::string carouselScene(bool withSound, float buttonY = -400, float raise = 20) {
  // Parallel lists: index i stands for page i in all of them, so they have to be filled in the
  // same order and to the same length.
  json pages = json::array(), groups = json::array(), buttons = json::array(), truePos = json::array(),
       targetPos = json::array(), values = json::array(), icons = json::array(), backs = json::array(),
       buttonRefs = json::array();
  for (int i = 0; i < 8; ++i) {
    std::string g = "group" + std::to_string(i), b = "pageBtn" + std::to_string(i);
    // The strip is 8000 wide and centred on 0, so page 0 has its centre at -4000 + 500 = -3500 and
    // page 7 at 3500. The groups start inactive; one that is active later was shown by the menu.
    pages.push_back({{"name", "page" + std::to_string(i)},
                     {"position", {-3500 + 1000 * i, 0}},
                     {"children", {{{"name", g}, {"ref", g}, {"active", false}}}}});
    groups.push_back(g);
    float x = -350.0f + 100.0f * static_cast<float>(i);
    buttons.push_back({{"name", b},
                       {"ref", b},
                       {"position", {x, buttonY}},
                       {"components", {{{"class", "Image"}, {"size", {80, 60}}},
                                       {{"class", "Button"},
                                        {"onClick", {{{"target", "ctl"}, {"op", "changeBtnPos"}, {"arg", i}}}}}}}});
    buttonRefs.push_back(b);
    truePos.push_back({x, buttonY, 0});
    targetPos.push_back({x, buttonY + raise, 0});
    // Divided in single precision and then widened, so the value the component reads back as a
    // float is exactly i / 7 in float.
    values.push_back(static_cast<double>(static_cast<float>(i) / 7.0f));
    icons.push_back("icon" + std::to_string(i));
    backs.push_back("back" + std::to_string(i));
  }
  json ctl = {{"class", "scrollMenu"},
              {"scrollbar", "bar"},
              {"scrol", "view"},
              {"values", values},
              {"buttons", buttonRefs},
              {"truePos", truePos},
              {"targetPos", targetPos},
              {"icons", icons},
              {"m_icon", "icon"},
              {"scrollviews", groups}};
  json ctlComps = json::array();
  if (withSound) {
    // Placed on the same object as the controller and listed before it. Without sound the fields
    // are left out altogether, which is the case the silent test needs.
    ctlComps.push_back({{"class", "AudioSource"}});
    ctl["audioSource"] = "ctl";
    ctl["loopSoundClip"] = "audio/sfx/scroll.wav";
    ctl["stopSoundClip"] = "audio/sfx/page.wav";
    ctl["clickSounds"] = "audio/sfx/click.wav";
  }
  ctlComps.push_back(ctl);
  // The view reports its movement to the controller through onValueChanged. Inertia is off, so a
  // released strip stays put unless the menu moves it. The bar's handle size of 0.125 is the
  // view's 1000 over the strip's 8000.
  json scene = {
      {"objects",
       {{{"name", "ui"},
         {"components", {{{"class", "Canvas"}}}},
         {"children",
          {{{"name", "background"}, {"ref", "background"}, {"components", {{{"class", "Image"}, {"sprite", "none"}}}}},
           {{"name", "view"},
            {"ref", "view"},
            {"components",
             {{{"class", "Image"}, {"size", {1000, 500}}},
              {{"class", "ScrollRect"},
               {"content", "strip"},
               {"vertical", false},
               {"inertia", false},
               {"horizontalScrollbar", "bar"},
               {"viewportSize", {1000, 500}},
               {"contentSize", {8000, 500}},
               {"onValueChanged", {{{"target", "ctl"}, {"op", "scrolling"}}}}}}},
            {"children", {{{"name", "strip"}, {"ref", "strip"}, {"children", pages}}}}},
           {{"name", "bar"},
            {"ref", "bar"},
            {"position", {0, -300}},
            {"components", {{{"class", "Image"}, {"size", {800, 30}}}, {{"class", "Scrollbar"}, {"size", 0.125}}}}},
           {{"name", "icon"}, {"ref", "icon"}, {"position", {0, 400}}, {"components", {{{"class", "Image"}}}}},
           {{"name", "buttons"}, {"children", buttons}}}}},
        {{"name", "ctl"}, {"ref", "ctl"}, {"components", ctlComps}},
        {{"name", "manager"},
         {"components", {{{"class", "mainMenuManager"}, {"background", "background"}, {"backs", backs}}}}}}}};
  return scene.dump();
}

// Adds the scenes but does not load them, so a test can write preferences first and have the menu
// find them as it starts.
struct Carousel : ShellWorld {
  explicit Carousel(bool withSound = false, float buttonY = -400, float raise = 20) {
    w().setAudioOut(&audio);
    // The built sounds, so that clips have their real lengths.
    w().assets().setRoot(std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets");
    add("menu", carouselScene(withSound, buttonY, raise));
    add("lesson", R"({"objects": [{"name": "lessonRoot"}]})");
  }
  HeadlessAudioOut audio;
  scrollMenu& menu() { return *get<scrollMenu>("ctl"); }
  Scrollbar& bar() { return *get<Scrollbar>("bar"); }
  std::string background() { return get<Image>("background")->sprite; }
  // Returns the active group's index, -1 for none and -2 when several are active, so a comparison
  // with a page number also proves that the others are hidden.
  int shownGroup() {
    int shown = -1;
    for (int i = 0; i < 8; ++i)
      if (active("group" + std::to_string(i))) {
        if (shown >= 0) return -2;  // more than one
        shown = i;
      }
    return shown;
  }
  // A finger on the strip that moves the bar to `v` and lifts.
  void swipeTo(float v) {
    // Press, movement and lift get a frame each. The bar has to move while the pointer is held,
    // and the snap depends on the menu seeing the change from held to lifted.
    w().input().setPointer({960, 540}, true);
    frame();
    bar().setValue(v);
    frame();
    w().input().setPointerHeld(false);
    frame();
  }
  float value(int page) { return menu().values[static_cast<size_t>(page)]; }
};

TEST(CarouselSnap, TableRowsComparedInSinglePrecision) {
  struct Case {
    float v;
    int page;
  };
  // The values sit close to the edges of the rows, and -1 marks gaps between them. The rows are
  // not nearest-page: 0.483 gives page 4, although page 3 at 0.4286 is closer than page 4 at
  // 0.5714. Values somewhat outside 0 to 1 still have a page, down to -0.2 and up to 1.19.
  const Case cases[] = {
      {-0.2f, 0}, {0.0f, 0},     {0.049f, 0},   {0.05f, -1},   {0.051f, 1},    {0.196f, 1}, {0.197f, -1},
      {0.2f, 2},  {0.36f, -1},   {0.37f, 3},    {0.4789f, 3},  {0.48f, 3},     {0.4821f, 4}, {0.483f, 4},
      {0.61f, 4}, {0.62f, -1},   {0.621f, 5},   {0.7665f, 5},  {0.7666f, 6},   {0.9f, 6},    {0.9041f, 7},
      {1.0f, 7},  {1.19f, 7},    {1.2f, -1},    {1.5f, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(scrollMenu::pageFor(c.v), c.page) << "v = " << c.v;
  // The trap single precision avoids: the float 0.62f lies above the double 0.62.
  ASSERT_GT(static_cast<double>(0.62f), 0.62);
}

TEST(Carousel, FirstStartOpensPageFiveAndRemembersNothingYet) {
  Carousel c;
  ASSERT_EQ(c.load("menu"), "");
  c.frame();
  EXPECT_EQ(c.shownGroup(), 5);
  // Already set one frame after loading, while the bar is still on its way to the page.
  EXPECT_TRUE(c.menu().buttonDown);
  c.wait(2);
  EXPECT_FLOAT_EQ(c.bar().value, c.value(5));
  EXPECT_FLOAT_EQ(c.get<ScrollRect>("view")->horizontalNormalizedPosition, c.value(5));
  EXPECT_EQ(c.shownGroup(), 5);
  EXPECT_EQ(c.background(), "back5");
  EXPECT_EQ(c.get<Image>("icon")->sprite, "icon5");
  EXPECT_FALSE(c.menu().isScrolling);
  // Opening on the default page is not a choice by the child, so nothing is stored.
  EXPECT_FALSE(c.prefs.hasKey("scrollPos"));
}

TEST(Carousel, OpensAtTheRememberedPage) {
  Carousel c;
  c.prefs.setInt("scrollPos", 7);
  c.load("menu");
  c.wait(2);
  EXPECT_FLOAT_EQ(c.bar().value, c.value(7));
  EXPECT_EQ(c.shownGroup(), 7);
  EXPECT_EQ(c.background(), "back7");
}

TEST(Carousel, ARememberedPageTheMenuDoesNotHaveMovesNothing) {
  // A "scrollPos" written by a menu with more pages.
  Carousel c;
  c.prefs.setInt("scrollPos", 12);
  c.load("menu");
  c.wait(2);
  EXPECT_EQ(c.shownGroup(), -1);
  EXPECT_FLOAT_EQ(c.bar().value, 0);
  // The unusable page must not leave a routine behind that keeps waiting for an arrival.
  EXPECT_EQ(c.w().scheduler().runningRoutines(), 0u);
  // The child can still move it.
  c.swipeTo(0.3f);
  // 0.3 falls into the row of page 2, whose resting value is 2/7 = 0.286.
  c.wait(2);
  EXPECT_EQ(c.shownGroup(), 2);
}

TEST(Carousel, LiftingTheFingerSnapsByTheTable) {
  struct Case {
    float v;
    int page;
  };
  const Case cases[] = {{0.48f, 3}, {0.483f, 4}, {0.1f, 1}, {0.95f, 7}};
  for (const auto& k : cases) {
    // A new carousel for every value, so each swipe starts from page 5 and not from where the last
    // one ended.
    Carousel c;
    c.load("menu");
    c.wait(2);
    c.swipeTo(k.v);
    EXPECT_FLOAT_EQ(c.menu().scroll, k.v);
    // Stored at the lift, before the scroll arrives; the raw 0.483, for example, is kept in scroll
    // while the preference already says 4.
    EXPECT_EQ(c.prefs.getInt("scrollPos"), k.page) << k.v;
    c.wait(2);
    EXPECT_FLOAT_EQ(c.bar().value, c.value(k.page)) << k.v;
    EXPECT_EQ(c.shownGroup(), k.page) << k.v;
    EXPECT_EQ(c.background(), "back" + std::to_string(k.page)) << k.v;
  }
}

TEST(Carousel, ADeadValueSnapsNowhereUntilTheFingerIsLiftedAgain) {
  Carousel c;
  c.load("menu");
  c.wait(2);
  c.swipeTo(0.62f);
  c.wait(1);
  EXPECT_FALSE(c.prefs.hasKey("scrollPos"));
  EXPECT_FLOAT_EQ(c.bar().value, 0.62f);
  // The lift found no page, so the flag stays set and no routine moves the bar.
  EXPECT_TRUE(c.menu().buttonDown);
  // The strip moves again without a finger (as a fling would): still no snap.
  c.bar().setValue(0.3f);
  c.wait(1);
  EXPECT_TRUE(c.menu().isScrolling);
  EXPECT_FALSE(c.prefs.hasKey("scrollPos"));
  EXPECT_FLOAT_EQ(c.bar().value, 0.3f);
  // The next lift snaps, to the page under the bar now.
  c.w().input().setPointer({10, 10}, true);
  // The finger touches a corner and leaves the bar alone. It is the lift itself that triggers the
  // lookup, here with the bar at 0.3.
  c.frame();
  c.w().input().setPointerHeld(false);
  c.frame();
  EXPECT_EQ(c.prefs.getInt("scrollPos"), 2);
  c.wait(2);
  EXPECT_FLOAT_EQ(c.bar().value, c.value(2));
}

TEST(Carousel, PageButtonScrollsThereAndRemembersIt) {
  Carousel c;
  c.load("menu");
  c.wait(2);
  c.get<Button>("pageBtn1")->click();
  // The click stores the page at once, so it is remembered even if the scroll is cut short.
  EXPECT_EQ(c.prefs.getInt("scrollPos"), 1);
  c.wait(0.2);
  // On its way: the smooth scroll is an approach, not a jump.
  float mid = c.bar().value;
  // Going from 5/7 to 1/7, the bar must be strictly between the two after 0.2 s; a jump would
  // already read 1/7.
  EXPECT_LT(mid, c.value(5));
  EXPECT_GT(mid, c.value(1));
  c.wait(2);
  EXPECT_FLOAT_EQ(c.bar().value, c.value(1));
  EXPECT_EQ(c.shownGroup(), 1);
  EXPECT_EQ(c.background(), "back1");
}

TEST(Carousel, SoundsLoopWhileScrollingThenThePageSoundAndTheClick) {
  Carousel c(true);
  c.load("menu");
  // One frame after loading, the opening scroll to page 5 is under way and the looping clip is on.
  c.frame();
  auto* src = c.get<AudioSource>("ctl");
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(src->clip, "audio/sfx/scroll.wav");
  EXPECT_TRUE(src->loop);
  c.wait(2);
  // The same source serves all three sounds, so arrival has to replace the clip and also switch
  // its loop off.
  EXPECT_EQ(src->clip, "audio/sfx/page.wav");
  EXPECT_FALSE(src->loop);
  c.menu().GoToGame("lesson");
  EXPECT_EQ(src->clip, "audio/sfx/click.wav");
  EXPECT_FALSE(src->loop);
}

TEST(Carousel, WithoutSoundsItScrollsSilentlyAndStillChangesTheBackground) {
  Carousel c(false);
  c.load("menu");
  c.wait(2);
  c.swipeTo(0.2f);
  c.wait(2);
  // The background changes in the same step that plays the page sound, so a missing source must
  // not cut that step short.
  EXPECT_EQ(c.background(), "back2");
  EXPECT_EQ(c.audio.plays(), 0);
}

TEST(Carousel, GoToGameCountsTheStartBeforeTheSceneChanges) {
  Carousel c;
  c.prefs.setInt("GameCounter", 4);
  c.load("menu");
  c.wait(1);
  c.menu().GoToGame("lesson");
  EXPECT_EQ(c.prefs.getInt("GameCounter"), 5);
  // The scene change waits for the next frame. The count goes from 4 to 5 before that, while the
  // menu's objects still exist.
  EXPECT_EQ(c.active(), "menu");
  c.frame();
  EXPECT_EQ(c.active(), "lesson");
}

TEST(Carousel, PageButtonRisesAboveItsRowAndOthersGoBack) {
  // Buttons above -89.5 jump to their raised place after 0.15 s.
  Carousel c(false, -40, 20);
  c.load("menu");
  c.wait(2);
  // The opening page's button is raised as well: -40 plus the raise of 20.
  EXPECT_FLOAT_EQ(c.obj("pageBtn5")->position().y, -20);
  c.get<Button>("pageBtn2")->click();
  c.wait(2.5);
  EXPECT_FLOAT_EQ(c.obj("pageBtn2")->position().y, -20);
  // The button of the page left behind returns to its place in the row, so one button stands out
  // at a time.
  EXPECT_FLOAT_EQ(c.obj("pageBtn5")->position().y, -40);
}

TEST(Carousel, AnimatedPageButtonEndsAtItsTarget) {
  // Below -89.5 and above its target the button glides; the approach slows near the target and
  // still ends, with the page shown.
  Carousel c(false, -100, -30);
  // The raise is negative, so the target lies at -100 - 30 = -130 and the button has to glide
  // downwards.
  c.load("menu");
  c.frame();
  // Waits for the first movement, for at most 600 frames. If the button never moves, the loop
  // still ends and the comparison with -100 below fails.
  int frames = 0;
  while (c.obj("pageBtn5")->position().y == -100 && frames++ < 600) c.frame();
  c.frames(10);
  float y = c.obj("pageBtn5")->position().y;
  EXPECT_LT(y, -100);
  EXPECT_GT(y, -130);
  EXPECT_EQ(c.background(), "none");  // the page shows once the button is up
  // Much longer than the other waits because the glide slows as it nears -130. The end position
  // must still be reached exactly and the routine be gone.
  c.wait(30);
  EXPECT_FLOAT_EQ(c.obj("pageBtn5")->position().y, -130);
  EXPECT_EQ(c.background(), "back5");
  EXPECT_EQ(c.w().scheduler().runningRoutines(), 0u);
}

TEST(Carousel, StepsTowardsATargetOutsideTheBarAndEnds) {
  Carousel c;
  c.load("menu");
  c.wait(2);
  // The bar cannot go beyond 1.0, so its value never comes near 1.5. The routine therefore needs
  // another way to end than arriving, or it would run for good.
  c.menu().startRoutine(c.menu().stepTowards(1.5f));
  c.wait(5);
  EXPECT_FLOAT_EQ(c.bar().value, 1.0f);
  EXPECT_EQ(c.w().scheduler().runningRoutines(), 0u);
}

TEST(SmoothDamp, ReachesTheTargetWithoutOvershoot) {
  struct Case {
    float from, to;
    int atLeast, atMost;  // frames of 1/60 s until within 0.01
  };
  const Case cases[] = {{0, 0.714286f, 80, 110}, {1, 0, 80, 115}, {0.3f, 0.32f, 1, 30}, {0.9f, 0.1f, 80, 110}};
  for (const auto& c : cases) {
    // The velocity is passed by reference and carried from step to step. It starts at 0, which is
    // why even a short hop needs some frames to get going.
    float v = c.from, vel = 0;
    int frames = 0;
    bool overshoot = false;
    // Stops within 0.01 of the target; the cap of 600 frames keeps a value that never arrives from
    // hanging the test.
    while (std::fabs(v - c.to) > 0.01f && frames < 600) {
      v = smoothDamp(v, c.to, vel, 0.5f, 1.0f / 60.0f);
      // Past the target means above it when moving up and below it when moving down, and one such
      // frame is enough to fail.
      overshoot = overshoot || (c.to > c.from ? v > c.to : v < c.to);
      ++frames;
    }
    EXPECT_FALSE(overshoot) << c.from << " -> " << c.to;
    // About three smoothing times for most of the strip, far less for a short hop.
    EXPECT_GE(frames, c.atLeast) << c.from << " -> " << c.to;
    EXPECT_LE(frames, c.atMost) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// Two managers with separate images show which one the carousel's controller talks to.
TEST(MenuManager, TheFirstOneCreatedIsTheSharedOneUntilItGoes) {
  testing::ShellWorld s;
  s.add("menu", R"({"objects": [
    {"name": "ui", "components": [{"class": "Canvas"}], "children": [
      {"name": "bgA", "components": [{"class": "Image"}]}, {"name": "bgB", "components": [{"class": "Image"}]}]},
    {"name": "first", "components": [{"class": "mainMenuManager", "background": "bgA", "backs": ["a0", "a1"]}]},
    {"name": "second", "components": [{"class": "mainMenuManager", "background": "bgB", "backs": ["b0", "b1"]}]},
    {"name": "ctl", "components": [{"class": "scrollMenu"}]}]})");
  s.load("menu");
  s.frame();
  auto* ctl = s.get<scrollMenu>("ctl");
  // Called directly, without any scrolling: it puts entry 1 of the shared manager's list on that
  // manager's image.
  ctl->PlayStopSound(1);
  EXPECT_EQ(s.get<Image>("bgA")->sprite, "a1");
  EXPECT_EQ(s.get<Image>("bgB")->sprite, "");
  // Once the first is gone the shared reference reads none, and a new manager takes its place.
  s.w().destroy(s.obj("first"));
  // Checked without a frame in between. The second manager is still alive but is not moved up, so
  // the reference is empty.
  EXPECT_EQ(s.w().shared<mainMenuManager>(), nullptr);
  // With no shared manager the call must pass quietly and leave the second one's image alone.
  ctl->PlayStopSound(0);
  EXPECT_EQ(s.get<Image>("bgB")->sprite, "");
  GameObject* third = s.w().createObject("third");
  // Adding the component is enough to take the empty place. Its fields are set by hand because no
  // scene supplies them.
  auto* m = third->addComponent<mainMenuManager>();
  m->background = Ref<Image>(s.get<Image>("bgB"));
  m->backs = {"c0"};
  ctl->PlayStopSound(0);
  EXPECT_EQ(s.get<Image>("bgB")->sprite, "c0");
}

}  // namespace
}  // namespace mv
