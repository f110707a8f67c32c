/*
 * Steps small JSON scenes through simulated time and checks what their components leave in the
 * preference store, the pending notifications, the object tree and the active scene. The scene
 * tests each build a fresh world and put preferences and settings in place before loading, because
 * components start in the frame after the load. Scene changes are pinned by stopping one 1/60 s
 * step short, checking that the old scene is still active, and then running on.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/reminders.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace mv {
namespace {

using testing::ShellWorld;

// The loading screen starts inactive, so its activation marks the moment the router begins to
// load. The router's loadingSlider names the screen object, while slider names the object that
// carries the Slider.
const char* kStart = R"({"objects": [
  {"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "loadingScreen", "active": false, "children": [
      {"name": "loadingBar", "components": [{"class": "Slider"}]}]}]},
  {"name": "router", "components": [
    {"class": "startRouter", "loadingSlider": "loadingScreen", "slider": "loadingBar"}]}]})";

// The logo already holds one character, so the typing test can tell appending from replacing.
const char* kIntro = R"({"objects": [
  {"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "logo", "components": [{"class": "Text", "text": "<"}]},
    {"name": "myInfo", "components": [{"class": "Text"}]}]},
  {"name": "splash", "components": [{"class": "checkVersion", "myInfo": "myInfo", "logo": "logo"}]}]})";

const char* kMenu = R"({"objects": [{"name": "menuRoot"}]})";

// Registers the scenes that the components move on to by name, so that those loads find a target.
struct Startup : ShellWorld {
  Startup() {
    add("start", kStart);
    add("intro", kIntro);
    add("menu-btn", kMenu);
  }
  std::vector<Notification> pending() { return w().notifications().pending(); }
  // A multiset ignores the order of scheduling but still counts duplicates, so a reminder
  // scheduled twice fails the comparison.
  std::multiset<double> delays() {
    std::multiset<double> out;
    for (auto& n : pending()) out.insert(n.delaySeconds);
    return out;
  }
};

// Title and message must come from the same row; a title paired with another row's message does
// not count.
bool isReminderText(const Notification& n) {
  for (auto& t : kReminderTexts)
    if (n.title == t.title && n.message == t.message) return true;
  return false;
}

TEST(StartRouter, FirstLaunchLeavesTwoRemindersAndTheWelcome) {
  Startup s;
  // The exact comparison after the first frame fails if this entry survives, so it shows that the
  // router drops what was pending.
  s.w().notifications().schedule(Notification{});  // left over from an earlier run
  s.load("start");
  s.frame();
  EXPECT_EQ(s.delays(), (std::multiset<double>{86400}));
  s.until(3);
  // 259200 s is three days, 3 × 86400, and joins the one-day reminder from the first frame.
  EXPECT_EQ(s.delays(), (std::multiset<double>{86400, 259200}));
  EXPECT_EQ(s.prefs.getInt("firtUse"), 0);
  s.until(4);
  EXPECT_EQ(s.delays(), (std::multiset<double>{86400, 259200, 5}));
  EXPECT_EQ(s.prefs.getInt("firtUse"), 1);
  auto* router = s.get<startRouter>("router");
  // The field still holds what the launch found, although the stored flag is already 1.
  EXPECT_EQ(router->firstUse, 0);
  EXPECT_EQ(router->scene, "intro");
  for (auto& n : s.pending()) {
    if (n.delaySeconds == 5) {
      EXPECT_EQ(n.title, "خوش اومدی ");
      EXPECT_EQ(n.message, "به بازی زروی رنگی عزیزم \n😍😍😍");
    } else {
      EXPECT_TRUE(isReminderText(n)) << n.title;
    }
    EXPECT_TRUE(n.sound && n.vibrate && n.lights);
    EXPECT_EQ(n.ticker, "Ticker");
    EXPECT_EQ(n.largeIcon, "app_icon");
    EXPECT_EQ(n.smallIcon, "star");
    EXPECT_EQ(n.color, (Color{0, 0.5f, 0, 1}));
    EXPECT_GE(n.id, 0);
    // The upper bound is the largest 32-bit signed integer and is itself excluded.
    EXPECT_LT(n.id, 2147483647);
  }
  // The router keeps the pair it built last: the three-day reminder's.
  for (auto& n : s.pending())
    if (n.delaySeconds == 259200) {
      EXPECT_EQ(router->titleNotif, n.title);
      EXPECT_EQ(router->notif, n.message);
    }
}

TEST(StartRouter, LaterLaunchesScheduleNoWelcome) {
  Startup s;
  s.prefs.setInt("firtUse", 1);
  s.load("start");
  // 4.2 s is past the 4 s mark of the welcome but before the load at 4.3 s, so the router can
  // still be looked up.
  s.until(4.2);
  EXPECT_EQ(s.delays(), (std::multiset<double>{86400, 259200}));
  EXPECT_EQ(s.get<startRouter>("router")->firstUse, 1);
}

TEST(StartRouter, IntroLoadsFromFourPointThreeSecondsWithTheBarFilling) {
  Startup s;
  s.load("start");
  // 4.3 s is 258 steps of 1/60 s, so this stops at step 257, the last one before the load.
  s.until(4.3 - 1.0 / 60);
  EXPECT_FALSE(s.active("loadingScreen"));
  s.frame();
  EXPECT_TRUE(s.active("loadingScreen"));
  float last = -1;
  int frames = 0;
  // The cap of 60 ends the loop if the load never completes; the scene check below then fails
  // instead of the test hanging.
  while (s.active() == "start" && frames++ < 60) {
    // Read before the frame runs, since that frame may replace the scene and the bar with it.
    float v = s.get<Slider>("loadingBar")->value;
    EXPECT_GE(v, last);
    last = v;
    s.frame();
  }
  EXPECT_FLOAT_EQ(last, 1.0f);
  EXPECT_EQ(s.active(), "intro");
  EXPECT_LT(frames, 12);
}

TEST(StartRouter, RemindersDrawTheirTextsFromTheSeededSource) {
  // Every row turns up, ids spread over the whole range, and the same seed gives the same texts.
  Random a(7), b(7);
  std::set<std::string> titles;
  bool highId = false;
  for (int i = 0; i < 200; ++i) {
    Notification n = makeReminder(a, kOneDayDelay);
    Notification m = makeReminder(b, kOneDayDelay);
    EXPECT_EQ(n.title, m.title);
    EXPECT_EQ(n.id, m.id);
    titles.insert(n.title);
    // Just over half of the id range lies above 1000000000, so 200 evenly spread draws are
    // practically certain to reach it.
    highId = highId || n.id > 1000000000;
  }
  EXPECT_EQ(titles.size(), 5u);
  EXPECT_TRUE(highId);
}

TEST(Bintro, MovesOnToIntroAfterFourPointOneSeconds) {
  Startup s;
  s.add("plain", R"({"objects": [{"name": "b", "components": [{"class": "bintro"}]}]})");
  s.load("plain");
  s.until(4.1 - 1.0 / 60);
  EXPECT_EQ(s.active(), "plain");
  s.frame();
  EXPECT_EQ(s.active(), "intro");
}

TEST(Splash, StoreChoiceFollowsTheBuildsStoreSetting) {
  struct Case {
    const char* mystore;
    int before;  // -1: absent
    int after;   // -1: absent
  };
  // Settings 0, 1 and 2 store the setting plus one and overwrite an older value: "2" turns 1 into
  // 3. With 3 or -1 the stored value stays as it was, and an absent key stays absent.
  const Case cases[] = {{"0", -1, 1}, {"1", -1, 2}, {"2", 3, 3}, {"2", 1, 3}, {"3", -1, -1}, {"3", 2, 2}, {"-1", 1, 1}};
  for (const auto& c : cases) {
    Startup s;
    std::string err;
    ASSERT_TRUE(s.settings.set("mystore", c.mystore, &err)) << err;
    if (c.before >= 0) s.prefs.setInt("store", c.before);
    s.load("intro");
    s.frame();
    if (c.after < 0) {
      EXPECT_FALSE(s.prefs.hasKey("store")) << c.mystore;
    } else {
      EXPECT_EQ(s.prefs.getInt("store"), c.after) << c.mystore;
    }
    EXPECT_EQ(s.get<checkVersion>("splash")->mystore, std::stoi(c.mystore));
  }
}

TEST(Splash, TypesTheWordAfterWhatTheLogoShowsAndOpensTheMenuAtSixPointOne) {
  Startup s;
  std::string err;
  ASSERT_TRUE(s.settings.set("app_version", "2.7", &err));
  s.load("intro");
  s.frame();
  EXPECT_EQ(s.get<Text>("myInfo")->text, "2.7");
  auto logo = [&] { return s.get<Text>("logo")->text; };
  EXPECT_EQ(logo(), "<");
  s.until(2 - 1.0 / 60);
  EXPECT_EQ(logo(), "<");
  s.until(2);
  EXPECT_EQ(logo(), "<m");
  s.until(2.2);
  EXPECT_EQ(logo(), "<mo");
  // One letter comes every 0.2 s from 2 s on, so the eighth and last is due at 2 + 7 × 0.2 = 3.4
  // s.
  s.until(3.4);
  EXPECT_EQ(logo(), "<molvaren");
  s.until(6.1 - 1.0 / 60);
  EXPECT_EQ(s.active(), "intro");
  s.frame();
  EXPECT_EQ(s.active(), "menu-btn");
}

// ---------------------------------------------------------------- header and name box

const char* kHeader = R"({"objects": [
  {"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "a0", "active": false}, {"name": "a1", "active": false}, {"name": "a2", "active": false},
    {"name": "childName", "components": [{"class": "RtlText"}]},
    {"name": "nameBox", "active": false, "components": [
      {"class": "avatar", "avatars": ["p0", "p1", "p2"], "conftirmBtn": "ok", "boxname": "nameBox", "m_name": "typed"}],
     "children": [
      {"name": "p0", "components": [{"class": "Image"}]},
      {"name": "p1", "components": [{"class": "Image"}, {"class": "Animator", "enabled": false}]},
      {"name": "p2", "components": [{"class": "Image"}]},
      {"name": "field", "components": [{"class": "InputField", "textComponent": "typed"}], "children": [
        {"name": "typed", "components": [{"class": "RtlText"}]}]},
      {"name": "ok", "active": false}]}]},
  {"name": "header", "components": [
    {"class": "MainMenuManager", "avatars": ["a0", "a1", "a2"], "m_name": "childName", "boxName": "nameBox"}]}]})";

TEST(MenuHeader, FirstVisitShowsTheNameBoxOnly) {
  Startup s;
  s.add("menu", kHeader);
  s.load("menu");
  s.frame();
  EXPECT_TRUE(s.active("nameBox"));
  EXPECT_FALSE(s.active("a0") || s.active("a1") || s.active("a2"));
}

TEST(MenuHeader, LaterVisitsShowThePictureAndName) {
  struct Case {
    int avatar;
    const char* shown;  // nullptr: none
  };
  // 7 and -1 lie outside the three pictures: none is shown, yet the name still appears.
  const Case cases[] = {{0, "a0"}, {2, "a2"}, {7, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    Startup s;
    s.add("menu", kHeader);
    s.prefs.setInt("first", 1);
    s.prefs.setInt("avatar", c.avatar);
    s.prefs.setString("username", "سارا");
    s.load("menu");
    s.frame();
    EXPECT_FALSE(s.active("nameBox"));
    // The null check comes first because a string must not be compared with a null pointer.
    for (const char* a : {"a0", "a1", "a2"}) EXPECT_EQ(s.active(a), c.shown && std::string(a) == c.shown) << c.avatar << a;
    EXPECT_EQ(s.get<Text>("childName")->text, "سارا");
  }
}

TEST(NameBox, ChoosingHidesTheOtherPicturesAndStartsTheChosenOnesAnimation) {
  Startup s;
  s.add("menu", kHeader);
  s.load("menu");
  s.frame();
  s.get<avatar>("nameBox")->select(1);
  EXPECT_EQ(s.prefs.getInt("avatar"), 1);
  // The choice is kept twice, as a number under one key and as text under another.
  EXPECT_EQ(s.prefs.getString("avat"), "1");
  EXPECT_TRUE(s.active("ok"));
  EXPECT_TRUE(s.active("p1"));
  EXPECT_FALSE(s.active("p0"));
  EXPECT_FALSE(s.active("p2"));
  // The scene has this Animator disabled, so finding it enabled is the work of select.
  EXPECT_TRUE(s.obj("p1")->getComponent(std::string("Animator"))->enabled());
}

TEST(NameBox, ConfirmStoresTheTypedNameEvenWhenEmpty) {
  for (std::string typed : {std::string("سارا"), std::string()}) {
    Startup s;
    s.add("menu", kHeader);
    s.load("menu");
    s.frame();
    s.get<InputField>("field")->setText(typed);
    s.get<avatar>("nameBox")->select(2);
    s.get<avatar>("nameBox")->confirm();
    EXPECT_EQ(s.prefs.getInt("first"), 1);
    // Tells an empty name that was stored from one that was never stored.
    EXPECT_TRUE(s.prefs.hasKey("username"));
    EXPECT_EQ(s.prefs.getString("username"), typed);
    EXPECT_FALSE(s.active("nameBox"));
    // The header is refreshed only when asked.
    EXPECT_FALSE(s.active("a2"));
    s.get<MainMenuManager>("header")->updateAvatar();
    EXPECT_TRUE(s.active("a2"));
    EXPECT_EQ(s.get<Text>("childName")->text, typed);
  }
}

}  // namespace
}  // namespace mv
