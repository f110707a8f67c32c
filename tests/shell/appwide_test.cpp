/*
 * Drives the app-wide shell components headless: quitting on a double back press, the music object
 * that outlives scenes, the letterbox, the sprite button, the toast and the swipe helpers. A test
 * writes its scene as JSON, adds it to a ShellWorld under a name, loads it and runs frames, since
 * components react to input during a frame. Settings read while a scene starts, such as
 * preferences, screen size and the asset root, have to be in place before load(). Results are then
 * read from object state, the log or the audio output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/render.h"
#include "shell/appwide.h"
#include "shell/swipe.h"
#include "shell_fixture.h"

namespace mv {

// Two classes that both take the message "Ping", one that does not.
class MessageTaker : public Component {
  MV_CLASS(MessageTaker)
 public:
  // Counts deliveries, so the button test can tell a message that arrived once from one that was
  // lost or sent twice.
  int pings = 0;
  void ping() { ++pings; }
};
// Binds the text "Ping", which the button scene gives as its targetMessage, to the method. The two
// takers are unrelated classes that share nothing but this name.
MV_REGISTER(MessageTaker, c) { c.op("Ping", &MessageTaker::ping); }

class OtherTaker : public Component {
  MV_CLASS(OtherTaker)
 public:
  int pings = 0;
  void ping() { ++pings; }
};
MV_REGISTER(OtherTaker, c) { c.op("Ping", &OtherTaker::ping); }

namespace {

using testing::ShellWorld;

// ---------------------------------------------------------------- back key

const char* kExit = R"({"objects": [
  {"name": "prompt", "active": false},
  {"name": "exit", "components": [{"class": "ClickAgainForExit", "quitobject": "prompt"}]}]})";

// Starts with the scene loaded and one frame run, so the component is live before the first press.
// The prompt begins inactive, which lets a test read its state as the answer to a press.
struct Exit : ShellWorld {
  Exit() {
    add("menu", kExit);
    load("menu");
    frame();
  }
  // The frame after the press gives the component an update in which to see it, and keeps two
  // calls from falling into the same frame.
  void back() {
    w().input().pressBack();
    frame();
  }
  // Compares whole lines, so a change of a single character in the logged text makes the count 0.
  int timerLines() {
    int n = 0;
    for (auto& l : w().log().lines())
      if (l == "Timer finished...Back Button was NOT pressed for the second time within: '3' seconds") ++n;
    return n;
  }
};

TEST(ClickAgainForExit, ASecondPressWithinThreeSecondsQuits) {
  Exit e;
  e.back();
  EXPECT_TRUE(e.active("prompt"));
  // Just inside the window of 3 s. The check that follows shows that waiting alone does not quit;
  // the second press does.
  e.wait(2.9);
  EXPECT_FALSE(e.w().quitRequested());
  e.back();
  EXPECT_TRUE(e.w().quitRequested());
  EXPECT_TRUE(e.w().log().contains("Back Button pressed for the second time. EXITING....."));
}

TEST(ClickAgainForExit, ALaterPressOnlyOpensThePromptAgain) {
  Exit e;
  e.back();
  // Just past the window: the prompt has closed by itself and the timeout has been logged once.
  e.wait(3.1);
  EXPECT_FALSE(e.active("prompt"));
  EXPECT_EQ(e.timerLines(), 1);
  e.back();
  EXPECT_FALSE(e.w().quitRequested());
  EXPECT_TRUE(e.active("prompt"));
  // ... with a window of its own.
  e.wait(1);
  // More than 4 s after the first press but 1 s after the latest one, so quitting here proves that
  // the window is counted from the press that reopened the prompt.
  e.back();
  EXPECT_TRUE(e.w().quitRequested());
}

TEST(ClickAgainForExit, TheWindowLastsThreeSeconds) {
  // The last frame that still counts and the first that does not.
  for (auto [after, quits] : {std::pair{2.95, true}, std::pair{3.05, false}}) {
    // A fresh world for either side of the limit, so no open window carries over. In frames of
    // 1/60 s, 2.95 s is 177 and 3.05 s is 183, against 180 for the window itself.
    Exit e;
    e.back();
    e.wait(after);
    e.back();
    EXPECT_EQ(e.w().quitRequested(), quits) << after;
  }
}

// ---------------------------------------------------------------- music object

const char* kMusicScene = R"({"objects": [
  {"name": "music", "tag": "music", "components": [
    {"class": "DontDestroy"},
    {"class": "AudioSource", "clip": "audio/sfx/music.wav", "loop": true, "playOnAwake": true}]},
  {"name": "nested", "children": [{"name": "deep", "tag": "music", "components": [{"class": "DontDestroy"}]}]},
  {"name": "other"}]})";

TEST(DontDestroy, TheFirstMusicObjectLivesOnAndKeepsPlaying) {
  ShellWorld s;
  HeadlessAudioOut audio;
  s.w().setAudioOut(&audio);
  // Must come before load(): the source plays on awake, so its clip has to be found as the scene
  // starts.
  s.w().assets().setRoot(std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets");
  s.add("menu", kMusicScene);
  s.add("lesson", R"({"objects": [{"name": "lessonRoot"}]})");
  s.load("menu");
  s.frame();
  // The second music object of the same scene removed itself.
  EXPECT_EQ(s.w().findAllWithTag("music").size(), 1u);
  GameObject* first = s.w().findWithTag("music");
  ASSERT_NE(first, nullptr);
  // Both "music" and "deep" carry the tag, and the one listed first in the scene is the one that
  // stays.
  EXPECT_EQ(first->name(), "music");
  Ref<GameObject> kept(first);
  s.wait(1);
  // Goes to a scene without music, back to the one that brings its own tagged objects, then loads
  // that scene over itself. The newcomers have to give way to the kept object in both menu loads.
  for (const char* next : {"lesson", "menu", "menu"}) {
    s.load(next);
    s.frames(3);
    EXPECT_EQ(s.w().findAllWithTag("music").size(), 1u) << next;
    // Compares identity and not the name, because a newly loaded object would also be called
    // "music".
    EXPECT_EQ(s.w().findWithTag("music"), kept.get()) << next;
    EXPECT_TRUE(kept->getComponent<AudioSource>()->isPlaying()) << next;
  }
  // Counted over all the loads: a restart of the kept source or a start of a newcomer's clip would
  // raise it above 1.
  EXPECT_EQ(audio.plays(), 1);
}

// ---------------------------------------------------------------- letterbox

TEST(DifferentAspectRatio, LetterboxesScreensNarrowerThanSixteenByNine) {
  struct Case {
    Vec2 screen;
    Rect rect;
  };
  // The height is the screen's aspect divided by 16:9, and the rest is split evenly above and
  // below. For 1440x1080 that is 1.3333 / 1.7778 = 0.75, leaving y = (1 - 0.75) / 2 = 0.125.
  // Screens of 16:9 or wider keep the full rectangle, so there are no bars at the sides.
  const Case cases[] = {
      {{1440, 1080}, {0, 0.125f, 1, 0.75f}},
      {{1024, 768}, {0, 0.125f, 1, 0.75f}},
      {{1080, 1080}, {0, 0.21875f, 1, 0.5625f}},
      {{1920, 1080}, {0, 0, 1, 1}},
      {{2400, 1080}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    ShellWorld s;
    // Set before the scene loads, because the component reads the size once at its start.
    s.w().input().setScreenSize(c.screen);
    s.add("scene", R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "components": [
      {"class": "Camera"}, {"class": "DifferentAspectRatio"}]}]})");
    s.load("scene");
    s.frame();
    Rect r = s.get<Camera>("Main Camera")->rect;
    EXPECT_NEAR(r.x, c.rect.x, 1e-5) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.y, c.rect.y, 1e-5) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.w, c.rect.w, 1e-5) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(r.h, c.rect.h, 1e-5) << c.screen.x << "x" << c.screen.y;
    // Decided once: a later change of screen size is not followed.
    s.w().input().setScreenSize({1920, 1080});
    // Following the new 16:9 size would give a height of 1, so the three narrow cases are the ones
    // that can expose it.
    s.frames(2);
    EXPECT_NEAR(s.get<Camera>("Main Camera")->rect.h, c.rect.h, 1e-5);
  }
}

// ---------------------------------------------------------------- sprite button

const char* kSpriteButton = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"class": "Camera"}]},
  {"name": "target", "components": [{"class": "MessageTaker"}, {"class": "OtherTaker"}, {"class": "SpriteRenderer"}]},
  {"name": "btn", "scale": [0.3, 0.3], "components": [
    {"class": "SpriteRenderer", "size": [4, 4]}, {"class": "BoxCollider2D", "size": [4, 4]},
    {"class": "UIButton", "targetObject": "target", "targetMessage": "Ping"}]},
  {"name": "bare", "position": [5, 0], "scale": [0.3, 0.3], "components": [
    {"class": "SpriteRenderer", "size": [4, 4]}, {"class": "BoxCollider2D", "size": [4, 4]}, {"class": "UIButton"}]}]})";

TEST(UIButton, PressShrinksReleaseSendsTheMessageToEveryTaker) {
  ShellWorld s;
  s.add("scene", kSpriteButton);
  s.load("scene");
  s.frame();
  auto* cam = s.get<Camera>("Main Camera");
  // Turns an object's world position into the screen pixels the pointer uses, so the test does not
  // depend on the camera's size or the screen's.
  auto at = [&](const char* name) {
    Vec3 p = cam->worldToScreen(s.obj(name)->position());
    return Vec2{p.x, p.y};
  };
  auto* sprite = s.get<SpriteRenderer>("btn");
  EXPECT_EQ(s.get<UIButton>("btn")->highlightColor, (Color{0, 1, 1, 1}));
  s.w().input().setPointer(at("btn"), false);
  s.frame();
  // Hovering without a press is enough to take the highlight colour.
  EXPECT_EQ(sprite->color, (Color{0, 1, 1, 1}));
  s.w().input().setPointerHeld(true);
  s.frame();
  // While held, the scale is 0.4 where the scene gave 0.3. The message has not gone out yet: it
  // belongs to the release, not to the press.
  EXPECT_EQ(s.obj("btn")->localScale(), (Vec3{0.4f, 0.4f, 1}));
  EXPECT_EQ(s.get<MessageTaker>("target")->pings, 0);
  s.w().input().setPointerHeld(false);
  s.frame();
  EXPECT_EQ(s.obj("btn")->localScale(), (Vec3{0.3f, 0.3f, 1}));
  // One release reaches both components on the target, once each. The SpriteRenderer beside them
  // does not take the message and is left as it was.
  EXPECT_EQ(s.get<MessageTaker>("target")->pings, 1);
  EXPECT_EQ(s.get<OtherTaker>("target")->pings, 1);
  EXPECT_EQ(s.get<SpriteRenderer>("target")->color, (Color{1, 1, 1, 1}));  // untouched
  // Moves the pointer to the screen's corner, off the button, which brings the normal colour back.
  s.w().input().setPointer({1, 1}, false);
  s.frame();
  EXPECT_EQ(sprite->color, (Color{1, 1, 1, 1}));
  // Without a target only its own look changes.
  s.w().input().setPointer(at("bare"), true);
  s.frame();
  s.w().input().setPointerHeld(false);
  s.frame();
  EXPECT_EQ(s.obj("bare")->localScale(), (Vec3{0.3f, 0.3f, 1}));
  // Still the count from the first button: a press on the one without a target sends nothing to
  // this object.
  EXPECT_EQ(s.get<MessageTaker>("target")->pings, 1);
}

TEST(Deactiveme, HideClosesTheToast) {
  ShellWorld s;
  s.add("scene", R"({"objects": [{"name": "toast", "components": [{"class": "deactiveme", "toast": "toast"}]}]})");
  s.load("scene");
  s.frame();
  // The toast names its own object. No frame follows, so hide() has to take effect at once.
  s.get<deactiveme>("toast")->hide();
  EXPECT_FALSE(s.active("toast"));
}

// ---------------------------------------------------------------- swipe helpers

const char* kSwipe = R"({"objects": [
  {"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "bar", "components": [{"class": "Image"}, {"class": "Scrollbar"}]},
    {"name": "pages", "components": [{"class": "swipeMenu", "scrollbar": "bar", "imageContent": "images"}], "children": [
      {"name": "p0"}, {"name": "p1"}, {"name": "p2"}, {"name": "p3"}]},
    {"name": "images", "children": [{"name": "i0"}, {"name": "i1"}, {"name": "i2"}, {"name": "i3"}]},
    {"name": "tabs", "children": [
      {"name": "t0", "components": [{"class": "Button", "onClick": [{"target": "pages", "op": "WhichBtnClicked", "arg": "t0"}]}]},
      {"name": "t1", "components": [{"class": "Button", "onClick": [{"target": "pages", "op": "WhichBtnClicked", "arg": "t1"}]}]},
      {"name": "t2", "components": [{"class": "Button", "onClick": [{"target": "pages", "op": "WhichBtnClicked", "arg": "t2"}]}]}]}]}]})";

TEST(SwipeMenu, CentresTheNearestPageAndEnlargesIt) {
  ShellWorld s;
  s.add("scene", kSwipe);
  s.load("scene");
  auto* bar = s.get<Scrollbar>("bar");
  auto* menu = s.get<swipeMenu>("pages");
  // A finger holds the bar near page 1 (pages at 0, 1/3, 2/3, 1).
  s.w().input().setPointer({0, 0}, true);
  s.frame();
  // Set while the finger is down, so the menu takes the bar's value as its scroll position instead
  // of pulling the bar to a page.
  bar->setValue(0.3f);
  s.frame();
  EXPECT_FLOAT_EQ(menu->scroll_pos, 0.3f);
  ASSERT_EQ(menu->pos.size(), 4u);
  // Pages are spaced by 1 / (n - 1), so with four of them page 2 lies at 2/3.
  EXPECT_FLOAT_EQ(menu->pos[2], 2.0f / 3.0f);
  s.w().input().setPointerHeld(false);
  // Two seconds for the bar and the scales to ease in. From 0.3, page 1 at 0.333 is nearer than
  // page 0 at 0, so the bar settles there.
  s.frames(120);
  EXPECT_NEAR(bar->value, 1.0f / 3.0f, 1e-3);
  EXPECT_NEAR(s.obj("p1")->localScale().x, 1.0f, 1e-3);
  // The chosen entry in the image row grows to 1.2 while the chosen page goes to 1.0; the others
  // shrink to 0.8 in both rows.
  EXPECT_NEAR(s.obj("i1")->localScale().y, 1.2f, 1e-3);
  EXPECT_NEAR(s.obj("p0")->localScale().x, 0.8f, 1e-3);
  EXPECT_NEAR(s.obj("i3")->localScale().x, 0.8f, 1e-3);
}

TEST(SwipeMenu, APageButtonStaysFoundAfterItsRename) {
  ShellWorld s;
  s.add("scene", kSwipe);
  s.load("scene");
  s.frame();
  auto* menu = s.get<swipeMenu>("pages");
  GameObject* t2 = s.obj("t2");
  t2->getComponent<Button>()->click();
  EXPECT_EQ(t2->name(), "clicked");
  // Found by its place among the tabs, counted from 0. The scroll position then comes from the
  // four pages, 2 x 1/3, although there are three tabs.
  EXPECT_EQ(menu->btnNumber, 2);
  EXPECT_TRUE(menu->runIt);
  EXPECT_FLOAT_EQ(menu->scroll_pos, 2.0f / 3.0f);
  s.frame();
  // The click leaves one name and the next frame another, so the object no longer carries the "t2"
  // that its click still passes as argument.
  EXPECT_EQ(t2->name(), ".");
  s.wait(1.1);
  EXPECT_FALSE(menu->runIt);
  // Pressed again under its new name, it is still the third button.
  menu->btnNumber = 0;
  // The number was set back to 0 first, so the 2 checked next must come from this click.
  t2->getComponent<Button>()->click();
  EXPECT_EQ(menu->btnNumber, 2);
  EXPECT_TRUE(menu->runIt);
}

TEST(SwipeSections, ShowsTheSectionOfTheLevelPlayedLast) {
  struct Case {
    int levels;
    int shown;  // -1: none
  };
  // The stored level is used directly as an index into three sections. 0 and 2 are valid; 3 is the
  // first value past the end and, like 12, shows no section.
  for (auto c : {Case{0, 0}, Case{2, 2}, Case{3, -1}, Case{12, -1}}) {
    ShellWorld s;
    s.prefs.setInt("levels", c.levels);
    // This class name differs from the swipeMenu used above in the case of one letter, and it
    // takes a list of sections. The spelling in the scene text matters.
    s.add("scene", R"({"objects": [{"name": "s0"}, {"name": "s1"}, {"name": "s2"},
      {"name": "chooser", "components": [{"class": "swipemenu", "section": ["s0", "s1", "s2"]}]}]})");
    s.load("scene");
    s.frame();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.active("s" + std::to_string(i)), i == c.shown) << c.levels;
    // The level is logged for values past the end as well.
    EXPECT_TRUE(s.w().log().contains("we are at level " + std::to_string(c.levels)));
  }
}

TEST(BtnScroll, StepsTheBarAndShowsTheButtonsThatCanStillMoveIt) {
  ShellWorld s;
  s.add("scene", R"({"objects": [{"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "bar", "components": [{"class": "Scrollbar"}]},
    {"name": "next"}, {"name": "back"},
    {"name": "arrows", "components": [{"class": "btnScroll", "myscroll": "bar", "nextcount": 0.5, "backcount": 0.25,
      "nextbtn": "next", "backbtn": "back"}]}]}]})");
  s.load("scene");
  s.frame();
  auto* arrows = s.get<btnScroll>("arrows");
  auto* bar = s.get<Scrollbar>("bar");
  // The bar starts at 0, so after the first frame there is nothing to go back to.
  EXPECT_FALSE(s.active("back"));
  arrows->next();
  EXPECT_FLOAT_EQ(bar->value, 0.5f);
  EXPECT_TRUE(s.active("back"));
  arrows->next();
  EXPECT_FLOAT_EQ(bar->value, 1.0f);
  arrows->next();  // at the end: the next button goes
  EXPECT_FALSE(s.active("next"));
  // The steps differ by direction: back takes 0.25 off, from 1.0 to 0.75, where next added 0.5.
  // Leaving the end also brings the next button back.
  arrows->back();
  EXPECT_FLOAT_EQ(bar->value, 0.75f);
  EXPECT_TRUE(s.active("next"));
  bar->setValue(0);
  arrows->back();  // at the start: the back button goes
  EXPECT_FALSE(s.active("back"));
  bar->setValue(0.3f);
  // Here the bar was moved without an arrow, so it takes a frame for the component to notice and
  // show the button again.
  s.frame();
  EXPECT_TRUE(s.active("back"));
}

}  // namespace
}  // namespace mv
