/*
 * Runs small scenario scripts through runScenarios against a temporary folder of scenes and checks
 * the exit status, the printed messages and the state of the app. ScnProbe and ScnEcho sit on the
 * scenes' objects, record what the scripts do to them in fields and log lines, and offer
 * operations for the scripts' `call`. The ScenarioTest fixture writes the scenes and one sound,
 * then turns script text into a file, runs it and returns an Outcome; runAndLook also opens the
 * live app to the test before it is torn down. Tests of the word splitter, the target parser and
 * the number limits call the scn functions directly and need no files.
 */
#include "app/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/scenario_parse.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/wav.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace mv {

// A component that reports what reaches it, with fields of every reference kind for targets.
class ScnProbe : public Component {
  MV_CLASS(ScnProbe)
 public:
  // Each pointer message adds one, so a test can tell one press from repeated ones. Drags are
  // counted but not logged, which makes the count their only trace.
  int32_t downs = 0, ups = 0, drags = 0, count = 0;
  // 0.1f is not exactly 0.1: failure messages show it as 0.100000001, while a script's `== 0.1`
  // must still hold.
  float ratio = 0.1f;
  // Set only on the start scene's keeper, so probes in the other scenes leave the "starts"
  // preference alone.
  bool countStarts = false;
  Ref<GameObject> buddy;
  std::vector<Ref<GameObject>> answers;
  Ref<BoxCollider2D> lid;
  Ref<AudioSource> voice;
  // Plain text, not a reference: a script may compare it as a string or follow it to an object by
  // name.
  std::string targetName;

  void start() override {
    // Adds to a stored preference rather than a field, so the number of starts outlives a restart.
    // A missing key counts from 0, which gives 1 after the first start.
    if (countStarts) prefs().setInt("starts", prefs().getInt("starts") + 1);
  }
  void update() override {
    // The key is read anew in each update, so a key held for two frames would log two lines with
    // different frame numbers.
    if (input().backKeyDown()) say("back");
  }
  void onPointerDown() override { ++downs, say("down"); }
  void onPointerDrag() override { ++drags; }
  void onPointerUp() override { ++ups, say("up"); }
  void onApplicationFocus(bool focused) override { say(focused ? "focus on" : "focus off"); }
  void bump() { ++count; }
  void add(int32_t n) { count += n; }
  // The object is in no scene file, so its absence after a restart shows that the scene was built
  // afresh.
  void spawn() { world().createObject("spawned"); }
  void leave(std::string scene) { world().scenes().loadScene(scene); }
  // What the phone's system records.
  void open(std::string url) { world().bridge().openUrl(url); }
  void share(std::string text) {
    Intent i;
    i.action = "android.intent.action.SEND";
    i.type = "text/plain";
    // The text goes in an extra and the type in its own field; the intent checks look for words
    // from both, "score: 30" and "text/plain".
    i.extras["android.intent.extra.TEXT"] = text;
    world().bridge().startIntent(i);
  }
  void dial(std::string number) {
    Intent i;
    i.action = "android.intent.action.DIAL";
    // The number goes into the address, so an intent check for "0912" has to search the data as
    // well as the extras.
    i.data = "tel:" + number;
    world().bridge().startIntent(i);
  }
  void toast(std::string text) { world().bridge().toast(text); }
  void event(std::string name) { world().analytics().logEvent(name, 1); }
  // A default notification is enough, since the scripts check only how many are pending.
  void remind() { world().notifications().schedule(Notification{}); }
  void quitApp() { world().quit(); }
  // What code does to an animator on this object.
  void raise(std::string flag) { getComponent<Animator>()->setBool(flag, true); }
  // Like raise, this needs an Animator on the same object, which walker and sleeper have. The
  // sleeper's starts disabled, so the lookup has to find disabled components too.
  void wake() { getComponent<Animator>()->setEnabled(true); }

 private:
  void say(const std::string& what) {
    // Gives lines such as "down top at frame 7". Tests match on this exact wording, and the frame
    // number is how they prove when something happened.
    logLine(what + " " + gameObject().name() + " at frame " + std::to_string(world().frame()));
  }
};

// These strings are the names that scene files and scripts use. Renaming one breaks the JSON and
// the script text in the tests without a compile error.
MV_REGISTER(ScnProbe, c) {
  c.field("downs", &ScnProbe::downs)
      .field("ups", &ScnProbe::ups)
      .field("drags", &ScnProbe::drags)
      .field("count", &ScnProbe::count)
      .field("ratio", &ScnProbe::ratio)
      .field("countStarts", &ScnProbe::countStarts)
      .field("buddy", &ScnProbe::buddy)
      .field("answers", &ScnProbe::answers)
      .field("lid", &ScnProbe::lid)
      .field("voice", &ScnProbe::voice)
      .field("targetName", &ScnProbe::targetName)
      .op("bump", &ScnProbe::bump)
      .op("add", &ScnProbe::add)
      .op("spawn", &ScnProbe::spawn)
      .op("leave", &ScnProbe::leave)
      .op("open", &ScnProbe::open)
      .op("share", &ScnProbe::share)
      .op("dial", &ScnProbe::dial)
      .op("toast", &ScnProbe::toast)
      .op("event", &ScnProbe::event)
      .op("remind", &ScnProbe::remind)
      .op("quitApp", &ScnProbe::quitApp)
      .op("raise", &ScnProbe::raise)
      .op("wake", &ScnProbe::wake);
}

// A second class with a `bump`, so that `call` reaches every component that has it.
class ScnEcho : public Component {
  MV_CLASS(ScnEcho)
 public:
  // Shares its name with the probe's counter but is stored separately, so a script can see which
  // of the two components a call reached.
  int32_t count = 0;
  void bump() { ++count; }
};
// The operation name must equal the probe's "bump", as the holder object carries both classes and
// one call has to reach both.
MV_REGISTER(ScnEcho, c) { c.field("count", &ScnEcho::count).op("bump", &ScnEcho::bump); }

namespace {

// The scene that `launch` and `restart` bring up. Its keeper counts starts and can spawn an
// object.
const char* kStartScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"class": "Camera"}]},
  {"name": "keeper", "components": [{"class": "ScnProbe", "countStarts": true}]}
]})";

// Screen 1920 x 1080, orthographic size 5: 108 pixels per unit, (0, 0) in the middle.
const char* kProbeScene = R"({
 "animators": {"walker": {"default": "idle", "states": {"idle": {}, "walk": {}, "wave": {}},
   "transitions": [{"from": "idle", "to": "walk", "when": {"move": true}}]}},
 "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"class": "Camera", "orthographicSize": 5}]},
  {"name": "top", "position": [0, 4], "components": [{"class": "BoxCollider2D"}, {"class": "ScnProbe"}]},
  {"name": "bottom", "position": [0, -4], "components": [{"class": "BoxCollider2D"}, {"class": "ScnProbe"}]},
  {"name": "lidded", "components": [
    {"class": "BoxCollider2D"}, {"class": "BoxCollider2D", "ref": "lid", "enabled": false}]},
  {"name": "speakers", "components": [
    {"class": "AudioSource", "clip": "audio/half.wav"},
    {"class": "AudioSource", "ref": "v2", "clip": "audio/half.wav"}]},
  {"name": "holder", "components": [
    {"class": "ScnProbe", "buddy": "top", "answers": ["bottom", "top"], "lid": "lid", "voice": "v2",
     "targetName": "bott", "ratio": 0.1},
    {"class": "ScnEcho"}]},
  {"name": "walker", "components": [{"class": "Animator", "controller": "walker"}, {"class": "ScnProbe"}]},
  {"name": "sleeper", "components": [{"class": "ScnProbe"}, {"class": "Animator", "controller": "walker", "enabled": false}]},
  {"name": "dancer", "components": [{"class": "SkeletonAnimation", "AnimationName": "idle"}]},
  {"name": "ui", "components": [{"class": "Canvas"}], "children": [
    {"name": "go", "components": [{"class": "Image"}, {"class": "Button", "onClick": [{"target": "holder", "op": "bump"}]}]}]}
]})";

// Holds a single probe, whose `leave` operation lets a script have the game itself replace the
// running scene.
const char* kLeavingScene = R"({"objects": [
  {"name": "leaver", "components": [{"class": "ScnProbe"}]}
]})";

struct Outcome {
  // Starts at a value that matches neither 0 for success nor 1 for failure.
  int status = -1;
  std::string out;
};

// Gives each test its own folder tree and options. GoogleTest builds a new fixture for each test,
// so changes to options_ last through the later runs of one test but do not reach the next.
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's folders.
    root_ = fs::temp_directory_path() /
            ("mv-scenario-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can be reused, so a folder left by an earlier aborted run is cleared first.
    fs::remove_all(root_);
    fs::create_directories(root_ / "assets/scenes");
    fs::create_directories(root_ / "data");
    // The unnamed stream is closed at the end of the statement, so the file is complete before a
    // run reads it.
    std::ofstream(root_ / "assets/scenes/start.json") << kStartScene;
    // The order of objects in this scene fixes the indices in the scripts: ScnProbe#0 is on top,
    // #1 on bottom, #2 on holder, #3 on walker and #4 on sleeper. A probe added earlier in the
    // list would shift them.
    std::ofstream(root_ / "assets/scenes/probe.json") << kProbeScene;
    std::ofstream(root_ / "assets/scenes/leaving.json") << kLeavingScene;
    // The length matters: checks straight after Play must still find the clip sounding, and a wait
    // of 0.6 s must outlast it.
    writeWav(root_ / "assets/audio/half.wav", 22050);  // 0.5 s
    options_.assetsDir = root_ / "assets";
    options_.dataDir = root_ / "data";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes into the test's root folder and replaces a file of the same name, so several runs in
  // one test can reuse a name.
  std::string file(const std::string& name, const std::string& text) {
    fs::path p = root_ / name;
    std::ofstream(p) << text;
    return p.string();
  }

  Outcome run(const std::vector<std::string>& files) {
    std::ostringstream out;
    // The stream lives only as long as this call, so the pointer is set again on each run.
    options_.out = &out;
    Outcome r;
    r.status = runScenarios(files, options_);
    r.out = out.str();
    return r;
  }
  // Puts the text into "f.scn", the name that the failure tests expect in front of the script's
  // line number.
  Outcome run(const std::string& text) { return run(std::vector<std::string>{file("f.scn", text)}); }

  // Runs a script and hands its app to `look` before the app goes.
  template <class F>
  Outcome runAndLook(const std::string& text, F&& look) {
    // Catches a look that was never called, for example after a parse error; otherwise the
    // expectations inside it would be skipped and the test would pass.
    bool looked = false;
    options_.inspect = [&](App& app) {
      looked = true;
      look(app);
    };
    Outcome r = run(text);
    // The callback refers to locals of this call, so it must be gone before a later run in the
    // same test could use it.
    options_.inspect = nullptr;
    EXPECT_TRUE(looked) << r.out;
    return r;
  }

  std::string path(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
  // Kept between runs: once a test sets keepGoing or settings, its later runs have them too.
  ScenarioOptions options_;
};

// ---------------------------------------------------------------- failures and output

TEST_F(ScenarioTest, FailedChecksNameFileLineWhatWasExpectedAndWhatWasSeen) {
  struct Case {
    std::string check;
    std::string line;  // after "f.scn:3: "
  };
  // The expected texts fix both halves of a message, what was wanted and what was seen. They also
  // show that a missing object, a missing component and a wrong value read differently, as in "saw
  // no object named" against "without a text field".
  const std::vector<Case> cases = {
      {"expect scene nowhere", "expected scene \"nowhere\", saw \"probe\""},
      {"expect pref coins == 4", "expected pref coins == 4, saw 3"},
      {"expect pref absentee > 0", "expected pref absentee > 0, saw 0 (absent)"},
      {"expect pref-text word == \"b\"", "expected pref-text word == \"b\", saw \"a\""},
      {"expect absent coins", "expected pref coins absent, saw it present (3)"},
      {"expect inactive top", "expected top inactive, saw it active"},
      {"expect missing top", "expected no object for top, saw \"top\""},
      {"expect active nobody", "expected nobody active, saw no object named \"nobody\""},
      {"expect position top 0 3", "expected position of top (0, 3), saw (0, 4)"},
      {"expect position top 0 3.9 0.05", "expected position of top (0, 3.9), saw (0, 4)"},
      {"expect at top bottom", "expected top where bottom is, saw (0, 4) and (0, -4)"},
      {"expect collider lidded off", "expected the collider of lidded off, saw it on"},
      {"expect collider \"holder\".lid on", "expected the collider of \"holder\".lid on, saw it off"},
      {"expect value ScnProbe#2.ratio > 0.5", "expected ScnProbe#2.ratio > 0.5, saw 0.100000001"},
      {"expect value ScnProbe#0.downs == ScnProbe#2.ratio", "expected ScnProbe#0.downs == ScnProbe#2.ratio, saw 0 and 0.100000001"},
      {"expect value ScnProbe#2.targetName == bottom", "expected ScnProbe#2.targetName == bottom, saw \"bott\""},
      {"expect tagged MainCamera 2", "expected 2 objects tagged \"MainCamera\", saw 1"},
      {"expect log \"never said\"", "expected a log line containing \"never said\", saw "},
      {"expect quit", "expected the app to have asked to quit, saw it running"},
      {"expect playing speakers", "expected speakers playing, saw it silent"},
      {"expect text top == \"x\"", "expected the text of top == \"x\", saw \"top\" without a text field"},
      {"expect file \"nothing.txt\" exists", "expected file \"nothing.txt\" to exist, saw no such file"},
      {"expect events tapped 1", "expected event \"tapped\" logged 1 times, saw it logged 0 times"},
      {"expect skeleton top \"idle\"", "expected skeleton animation \"idle\" on top, saw \"top\" without a SkeletonAnimation"},
      {"expect frame 9", "expected frame 9, saw frame 0"},
      {"expect viewport \"Main Camera\" 0 0 0.5 1", "expected viewport of \"Main Camera\" (0, 0, 0.5, 1), saw (0, 0, 1, 1)"},
      {"wait-for active nobody within 0.5", "expected nobody active within 0.5 s, saw no object named \"nobody\""},
  };
  for (auto& c : cases) {
    // Three setup lines put the check on the script's fourth line, which the prefix below relies
    // on. Another setup line would need that number raised.
    Outcome r = run("pref coins 3\npref-text word \"a\"\nload probe\n" + c.check + "\n");
    EXPECT_EQ(r.status, 1) << c.check;
    // A substring match, so an expected text may stop early, as the one for the log does after
    // "saw ".
    EXPECT_THAT(r.out, HasSubstr(path("f.scn") + ":4: " + c.line)) << c.check;
    EXPECT_THAT(r.out, HasSubstr("0 passed, 1 failed")) << c.check;
  }
}

// The last number of a position check is a tolerance: top is at 4, so 3.95 passes with 0.05 here,
// while 3.9 with the same tolerance is off by 0.1 and fails in the cases above.
TEST_F(ScenarioTest, TheSameChecksHoldWhenTrue) {
  // The counterpart of the failures above: each check can hold, so the failures are real.
  Outcome r = run(R"(pref coins 3
pref-text word "a"
load probe
expect scene probe
expect pref coins == 3
expect pref absentee == 0
expect pref-text word == "a"
expect present coins
expect active top
expect missing nobody
expect position top 0 3.95 0.05
expect at top "holder".buddy
expect collider lidded on
expect collider "holder".lid off
expect value ScnProbe#2.ratio == 0.1
expect value ScnProbe#2.ratio < 0.5
expect value ScnProbe#0.downs == ScnProbe#1.downs
expect value ScnProbe#2.targetName == bott
expect tagged MainCamera 1
expect running
expect silent speakers
expect file "prefs.sqlite" exists
expect events tapped 0
expect frame 0
expect viewport "Main Camera" 0 0 1 1
)");
  EXPECT_EQ(r.status, 0) << r.out;
  // Compares the whole output, so a passing script must print nothing but the totals.
  EXPECT_EQ(r.out, "1 passed, 0 failed\n");
}

TEST_F(ScenarioTest, StopsAtTheFirstFailureUnlessKeepGoing) {
  const std::string text = "load probe\nexpect scene a\nexpect scene b\n";
  Outcome once = run(text);
  EXPECT_THAT(once.out, HasSubstr(":2: expected scene \"a\""));
  EXPECT_THAT(once.out, Not(HasSubstr(":3:")));
  options_.keepGoing = true;
  Outcome all = run(text);
  EXPECT_THAT(all.out, HasSubstr(":2: expected scene \"a\""));
  EXPECT_THAT(all.out, HasSubstr(":3: expected scene \"b\""));
  EXPECT_EQ(all.status, 1);
}

TEST_F(ScenarioTest, CountsFilesAndExitsZeroOnlyWhenAllPass) {
  std::string good = file("good.scn", "load probe\nexpect scene probe\n");
  std::string bad = file("bad.scn", "load probe\nexpect scene other\n");
  // The failure in the middle must not stop the files after it, and a file listed twice is run and
  // counted twice: 2 passed, 1 failed.
  Outcome both = run(std::vector<std::string>{good, bad, good});
  EXPECT_EQ(both.status, 1);
  EXPECT_THAT(both.out, HasSubstr("2 passed, 1 failed\n"));
  Outcome fine = run(std::vector<std::string>{good, good});
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.out, "2 passed, 0 failed\n");
  // A path that cannot be read counts as a failure, so a mistyped name does not pass unnoticed.
  Outcome missing = run(std::vector<std::string>{path("no-such.scn")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out, HasSubstr("no-such.scn: cannot read the file"));
}

// ---------------------------------------------------------------- parsing

TEST_F(ScenarioTest, ParseErrorsFailTheFileBeforeAnythingRuns) {
  struct Case {
    std::string line;
    std::string message;
  };
  // The limits fit together: 86400 s at 60 frames a second is 5184000 frames, so 5184001 is one
  // too many. Whole numbers beyond their type are refused rather than wrapped: 9999999999 exceeds
  // 2147483647, and twenty nines exceed even 64 bits.
  const std::vector<Case> cases = {
      {"jump 3", "unknown command jump"},
      {"wait", "usage: wait SECONDS"},
      {"wait soon", "expected seconds, not soon"},
      {"wait -1", "of 0 or more"},
      {"wait 1,5", "expected seconds, not 1,5"},
      {"frames 2.5", "expected a frame count, not 2.5"},
      {"launch now", "usage: launch"},
      {"tap", "usage: tap"},
      {"press 1 2 3", "usage: press"},
      {"drag top bottom", "usage: drag TARGET to TARGET"},
      {"key home", "the only key is back"},
      {"net maybe", "expected on or off"},
      {"pref coins many", "expected an integer, not many"},
      {"pref coins 9999999999", "32-bit integer"},
      {"set no_such_setting 1", "no_such_setting"},
      {"file \"../outside\" \"x\"", "a path inside the data folder"},
      {"expect", "expected a check"},
      {"expect sky blue", "unknown check sky"},
      {"expect pref coins = 3", "expected ==, !=, <, <=, > or >=, not ="},
      {"expect collider top maybe", "expected on or off"},
      {"expect position top 1", "usage: expect position"},
      {"expect value top == 3", "expect value wants TARGET.FIELD"},
      {"expect active NoSuchClass#1", "bad target NoSuchClass#1: expected a registered component class"},
      {"expect active ScnProbe.nofield", "expected a field of ScnProbe, not \"nofield\""},
      {"expect active ScnProbe.answers", "ScnProbe.answers is a list"},
      {"expect active ScnProbe.count[1]", "ScnProbe.count is not a list"},
      {"expect active ScnProbe(count)", "conditions like (field=value"},
      {"expect active ScnProbe(count=1", "a ')' closing"},
      {"expect active menu/", "a child name or #index after '/'"},
      {"expect active menu/#x", "a number after '#'"},
      {"expect active ScnProbe#1.answers[x]", "an item number like [2]"},
      {"expect text top == \"open", "unterminated quote"},
      {"wait-for scene x within soon", "expected seconds, not soon"},
      {"wait 1e300", "expected seconds within 86400, not 1e300"},
      {"until 86400.5", "expected seconds within 86400, not 86400.5"},
      {"wait-for scene x within 1e300", "expected seconds within 86400, not 1e300"},
      {"drag top to bottom in 1e20", "expected seconds within 86400, not 1e20"},
      {"frames 5184001", "expected a frame count within 5184000, not 5184001"},
      {"frames 99999999999999999999", "expected a frame count, not 99999999999999999999"},
      {"screen 1e300 600", "expected a width within 16384, not 1e300"},
      {"tap 1e300 5", "expected a screen x within 1000000, not 1e300"},
      {"drag 1 2 to 3 -1e7", "expected a screen y within 1000000, not -1e7"},
      {"slide top 1e300", "expected a value within 1e+30, not 1e300"},
      {"expect pref coins == 99999999999999999999", "expected an integer, not 99999999999999999999"},
  };
  for (auto& c : cases) {
    // The inspect callback serves as a marker that an app existed. It is set anew for each case
    // because it refers to this loop's variable.
    bool ran = false;
    options_.inspect = [&](App&) { ran = true; };
    // The valid load comes first, so a runner that parsed as it went would already have made an
    // app. The comment line still counts, which puts the bad line at 3.
    Outcome r = run("load probe\n# a comment line\n" + c.line + "\nexpect scene probe\n");
    EXPECT_FALSE(ran) << c.line;  // nothing ran: no app was made
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_THAT(r.out, HasSubstr(path("f.scn") + ":3: ")) << c.line;
    EXPECT_THAT(r.out, HasSubstr(c.message)) << c.line << "\n" << r.out;
  }
}

TEST(ScenarioNumbers, BoundsHoldUpToTheirEdge) {
  // Each number sits exactly on a limit, so the limits are inclusive. Together with the cases just
  // beyond them above, this pins both sides.
  const char* lines[] = {"wait 86400", "until 0", "frames 5184000", "wait-for scene x within 86400",
                         "drag 1 2 to -1000000 1000000 in 86400", "slide top -1e30"};
  for (const char* line : lines) {
    // The screen line is itself at its limit of 16384, so both lines of the script are being
    // tested.
    scn::Script s = scn::parseScript(std::string("screen 16384 16384\n") + line);
    EXPECT_TRUE(s.errors.empty()) << line << ": " << (s.errors.empty() ? "" : s.errors[0].message);
    // One command for the screen line and one for the line under test: a line accepted but dropped
    // would show up here.
    EXPECT_EQ(s.commands.size(), 2u) << line;
  }
}

TEST_F(ScenarioTest, EveryBadLineOfAFileIsReported) {
  Outcome r = run("load probe\nfly\nexpect scene probe\nswim\n");
  EXPECT_THAT(r.out, HasSubstr(":2: unknown command fly"));
  EXPECT_THAT(r.out, HasSubstr(":4: unknown command swim"));
}

TEST_F(ScenarioTest, ScreenComesBeforeTheApp) {
  Outcome r = run("load probe\nscreen 800 600\n");
  EXPECT_THAT(r.out, HasSubstr(":2: screen must come before launch or load"));
}

TEST_F(ScenarioTest, SeedSetsTheGamesRandomSourceBeforeLaunch) {
  // Runs a script with the given first line, or none, and returns eight numbers drawn from the
  // world's random source after two frames.
  auto draws = [&](const std::string& seedLine) {
    std::vector<int32_t> got;
    Outcome r = runAndLook(seedLine + "load probe\nframes 2\n", [&](App& app) {
      // Eight draws from a range of about a thousand million make it practically impossible for
      // two different seeds to give equal lists.
      for (int i = 0; i < 8; ++i) got.push_back(app.world().random().range(0, 1 << 30));
    });
    EXPECT_EQ(r.status, 0) << r.out;
    return got;
  };
  auto seven = draws("seed 7\n");
  EXPECT_EQ(draws("seed 7\n"), seven);
  EXPECT_NE(draws("seed 8\n"), seven);
  // Without a seed line the sequence differs from seed 7, yet the next check shows that it is the
  // same on each run, so unseeded scripts are repeatable too.
  EXPECT_NE(draws(""), seven);
  EXPECT_EQ(draws(""), draws(""));
}

TEST_F(ScenarioTest, SeedIsASetupCommandWithOneCount) {
  // Four faults in one script: no number, a negative one, a word, and a good seed that comes after
  // load. Each is reported on its own line.
  Outcome r = run("seed\nseed -3\nseed x\nload probe\nseed 4\n");
  EXPECT_THAT(r.out, HasSubstr(":1: "));
  EXPECT_THAT(r.out, HasSubstr(":2: expected a seed of 0 or more, not -3"));
  EXPECT_THAT(r.out, HasSubstr(":3: expected a seed, not x"));
  EXPECT_THAT(r.out, HasSubstr(":5: seed must come before launch or load"));
}

TEST(ScenarioWords, QuotingEscapesAndComments) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // A '#' starts a comment only at the start of a word, so dragGame_10#3 stays whole. A closing
  // quote does not end a word, so "myt"#3 becomes one word, and an empty pair of quotes still
  // yields an empty word.
  const std::vector<Case> cases = {
      {"expect  scene\tmenu", {"expect", "scene", "menu"}},
      {"tap \"speaker charrecter\"", {"tap", "speaker charrecter"}},
      {"type x \"say \\\"hi\\\"\"", {"type", "x", "say \"hi\""}},
      {"type x \"back\\\\slash\"", {"type", "x", "back\\slash"}},
      {"type x \"a\\nb\"", {"type", "x", "a\\nb"}},  // no other escapes
      {"wait 1 # the rest is a comment", {"wait", "1"}},
      {"# all comment", {}},
      {"tap dragGame_10#3 menu/#1/title", {"tap", "dragGame_10#3", "menu/#1/title"}},
      {"tap \"#hash\" \"\"", {"tap", "#hash", ""}},
      {"tap \"myt\"#3", {"tap", "myt#3"}},
  };
  for (auto& c : cases) {
    std::vector<scn::Word> words;
    std::string err;
    ASSERT_TRUE(scn::splitWords(c.line, words, &err)) << c.line << ": " << err;
    std::vector<std::string> texts;
    // Only the text is compared here. A word must also remember which part was quoted, since the
    // target tests tell "a/b" in quotes from a path.
    for (auto& w : words) texts.push_back(w.text);
    EXPECT_EQ(texts, c.words) << c.line;
  }
  std::vector<scn::Word> words;
  std::string err;
  EXPECT_FALSE(scn::splitWords("tap \"open", words, &err));
  EXPECT_THAT(err, HasSubstr("unterminated quote"));
}

TEST(ScenarioTargets, QuotedPartsAreNamesAndBareWordsBeforeMarksAreClasses) {
  struct Case {
    std::string word;
    scn::Target::Head head;
    std::string name;
    // -1 means that no #number was given, which is not the same as #0.
    int64_t index;
    // Counts the moves after the head: a field with its item number is one step, a child after '/'
    // is another, so ScnProbe.answers[2]/#0 has two.
    size_t steps;
  };
  using H = scn::Target::Head;
  // The same mark reads differently by quoting: menu/carousel/page3 is a name and two steps, while
  // a quoted "a/b" is one name with none. Conditions in brackets belong to the head and add no
  // step.
  const std::vector<Case> cases = {
      {"top", H::Name, "top", -1, 0},
      {"\"speaker charrecter\"", H::Name, "speaker charrecter", -1, 0},
      {"\"myt\"#3", H::NameAt, "myt", 3, 0},
      {"ScnProbe#3", H::Class, "ScnProbe", 3, 0},
      {"ScnProbe#3.buddy", H::Class, "ScnProbe", 3, 1},
      {"ScnProbe.answers[2]/#0", H::Class, "ScnProbe", -1, 2},
      {"tag:music#1", H::Tag, "music", 1, 0},
      {"tag:\"my music\"", H::Tag, "my music", -1, 0},
      {"menu/carousel/page3", H::Name, "menu", -1, 2},
      {"\"a/b\"", H::Name, "a/b", -1, 0},
      {"\"a.b\"/#2", H::Name, "a.b", -1, 1},
      {"ScnProbe(count=2,targetName=\"x y\")#1", H::Class, "ScnProbe", 1, 0},
  };
  for (auto& c : cases) {
    std::vector<scn::Word> words;
    std::string err;
    ASSERT_TRUE(scn::splitWords(c.word, words, &err));
    // The spaces inside quotes must not split the target, or only its first part would be parsed.
    ASSERT_EQ(words.size(), 1u) << c.word;
    scn::Target t;
    ASSERT_TRUE(scn::parseTarget(words[0], t, &err)) << c.word << ": " << err;
    EXPECT_EQ(t.head, c.head) << c.word;
    EXPECT_EQ(t.name, c.name) << c.word;
    EXPECT_EQ(t.index, c.index) << c.word;
    EXPECT_EQ(t.steps.size(), c.steps) << c.word;
  }
}

// ---------------------------------------------------------------- frames and time

TEST_F(ScenarioTest, CommandsTakeTheFramesTheLanguageGivesThem) {
  struct Case {
    std::string commands;
    int64_t frames;
  };
  // Seconds become frames at 60 a second: 0.1 gives 6, and 0.01 gives 0.6, which rounds to 1. A
  // drag is one frame to press, its steps and one to release; with no time given it takes 30
  // steps, and even a time of 0 keeps one step.
  const std::vector<Case> cases = {
      {"wait 0.1", 6},
      {"wait 1", 60},
      {"wait 0.01", 1},  // rounded to whole frames
      {"wait 0", 0},
      {"frames 7", 7},
      {"tap top", 2},
      {"press top\nrelease", 2},
      {"move 1 1", 1},
      {"drag top to bottom", 1 + 30 + 1},
      {"drag top to bottom in 0.25", 1 + 15 + 1},
      {"drag top to bottom in 0", 1 + 1 + 1},
      {"key back", 1},
      {"focus", 1},
      {"click go", 0},
      {"call \"holder\" bump", 0},
      {"expect scene probe", 0},
      {"until 0.5", 1 + 30},  // the scene starts in the frame after the load
      {"wait-for value ScnProbe#0.downs == 0", 0},
  };
  for (auto& c : cases) {
    // -1 cannot be mistaken for the commands that take 0 frames.
    int64_t seen = -1;
    // Load itself takes no frames, so the frame number at the end is exactly what the commands
    // cost.
    Outcome r = runAndLook("load probe\n" + c.commands + "\n", [&](App& app) { seen = app.world().frame(); });
    EXPECT_EQ(r.status, 0) << c.commands << "\n" << r.out;
    EXPECT_EQ(seen, c.frames) << c.commands;
  }
}

TEST_F(ScenarioTest, TapIsDownForOneFrameThenUp) {
  // The wait uses frames 1 to 6, so the press falls in frame 7 and the release in frame 8.
  Outcome r = runAndLook("load probe\nwait 0.1\ntap top\n", [&](App& app) {
    EXPECT_TRUE(app.world().log().contains("down top at frame 7"));
    EXPECT_TRUE(app.world().log().contains("up top at frame 8"));
    EXPECT_FALSE(app.world().log().contains("bottom"));
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(ScenarioTest, ScreenPointsCountFromTheTopLeft) {
  // "top" stands at world (0, 4): 108 pixels below the top edge of a 1080-pixel screen.
  Outcome r = run("load probe\npress 960 108\nexpect log \"down top\"\nexpect no-log \"down bottom\"\nrelease\n"
              "press 960 972\nexpect log \"down bottom\"\n");
  EXPECT_EQ(r.status, 0) << r.out;
  options_.keepGoing = true;
  // Half the screen size gives 54 pixels per unit, so top, one unit below the upper edge, is now
  // at (480, 54). The same world point is hit only if the script's points follow the set screen.
  Outcome small = run("screen 960 540\nload probe\npress 480 54\nexpect log \"down top\"\n");
  EXPECT_EQ(small.status, 0) << small.out;
}

TEST_F(ScenarioTest, DragPressesMovesInStepsAndReleasesOverTheEnd) {
  // 0.1 s is six steps, which is where the six drag messages below come from.
  Outcome r = runAndLook("load probe\ndrag top to bottom in 0.1\n", [&](App& app) {
    auto probes = app.world().findComponents<ScnProbe>();
    // Guards the indexing below; a failure here leaves only the callback, and runAndLook still
    // finishes.
    ASSERT_GE(probes.size(), 2u);
    EXPECT_EQ(probes[0]->downs, 1);
    EXPECT_EQ(probes[0]->drags, 6);  // one per step while held
    EXPECT_EQ(probes[0]->ups, 1);    // the pressed object gets the release
    EXPECT_EQ(probes[1]->downs, 0);
    Vec2 p = app.world().input().pointerPosition();
    EXPECT_NEAR(p.x, 960, 0.01);
    // The game counts y from the bottom of the screen: bottom is 4 units below the middle, so 540
    // - 432 = 108, where a script's point from the top would be 972.
    EXPECT_NEAR(p.y, 540 - 4 * 108, 0.01);
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(ScenarioTest, UntilFailsWhenTheSceneIsReplacedFirst) {
  // The call takes no frames, so the scene changes while `until` is waiting. The leaving scene has
  // run about 0.5 s by then, short of the 2 s asked for.
  Outcome r = run("load leaving\nwait 0.5\ncall leaver leave probe\nuntil 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr(":4: expected scene \"leaving\" to run until 2 s, saw it replaced by \"probe\""));
  // Here the extra wait lets the new scene take over first, so `until` measures the time of probe
  // and passes.
  Outcome ok = run("load leaving\nwait 0.5\ncall leaver leave probe\nwait 0.1\nuntil 0.5\nexpect scene probe\n");
  EXPECT_EQ(ok.status, 0) << ok.out;
}

TEST_F(ScenarioTest, KeyBackAndFocusReachTheGameInOneFrame) {
  // Each of the two commands takes one frame: the key lands in frame 1, and focus is lost and
  // regained within frame 2.
  Outcome r = runAndLook("load probe\nkey back\nfocus\nwait 0.1\n", [&](App& app) {
    const auto& log = app.world().log();
    EXPECT_TRUE(log.contains("back top at frame 1"));
    EXPECT_FALSE(log.contains("back top at frame 2"));  // down for one frame only
    EXPECT_TRUE(log.contains("focus off top at frame 2"));
    EXPECT_TRUE(log.contains("focus on top at frame 2"));
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

// ---------------------------------------------------------------- the app around a file

TEST_F(ScenarioTest, RestartKeepsPreferencesAndDropsObjects) {
  // The preference tells the launches apart: 0 straight after launch because start has not run
  // yet, 1 after some frames, and 2 after the restart, which proves that the stored value was
  // kept.
  Outcome r = run(R"(pref coins 4
launch
expect pref starts == 0
wait 0.1
expect pref starts == 1
call keeper spawn
expect active spawned
pref-text note "kept"
restart
expect missing spawned
expect scene start
expect pref coins == 4
expect pref-text note == "kept"
wait 0.1
expect pref starts == 2
)");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(ScenarioTest, EachFileRunsInAFreshDataFolderThatIsRemovedAfterwards) {
  fs::path seen;
  // Called for both files, so it ends with the folder of the second.
  options_.inspect = [&](App& app) { seen = app.dataDir(); };
  // The first file leaves a preference and a copied file behind; the second checks that it sees
  // neither.
  std::string a = file("a.scn", "pref coins 9\nfile \"copied.txt\" \"a.scn\"\nload probe\nexpect file \"copied.txt\" exists\n");
  std::string b = file("b.scn", "load probe\nexpect absent coins\nexpect file \"copied.txt\" absent\n");
  Outcome r = run(std::vector<std::string>{a, b});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(seen.parent_path(), root_ / "data");
  EXPECT_FALSE(fs::exists(seen));
  // Covers the first file's folder too, whose path was overwritten in `seen`.
  EXPECT_TRUE(fs::is_empty(root_ / "data"));
}

TEST_F(ScenarioTest, SettingsComeFromOptionsThenTheFileAndMayChangeLater) {
  // The script's own line must win over the option, 6 over 5, and a set after load must reach the
  // running app.
  options_.settings = {"probe_marker=from options", "forget_answer=5"};
  Outcome r = runAndLook("set forget_answer \"6\"\nload probe\nset probe_marker \"later\"\n", [&](App& app) {
    EXPECT_EQ(app.settings().get("forget_answer"), "6");
    EXPECT_EQ(app.settings().get("probe_marker"), "later");
  });
  EXPECT_EQ(r.status, 0) << r.out;
  Outcome bad = run("load probe\nset net_connect_timeout \"-3\"\n");
  EXPECT_EQ(bad.status, 1);
  // Only the line is checked, not the wording of the refusal.
  EXPECT_THAT(bad.out, HasSubstr(":2: "));
}

TEST_F(ScenarioTest, NetOffAndOn) {
  bool offline = false;
  runAndLook("load probe\nnet off\n", [&](App& app) { offline = app.offline(); });
  EXPECT_TRUE(offline);
  // The variable is still true from the run before, so a false afterwards must have been read from
  // this app.
  runAndLook("load probe\nnet off\nnet on\n", [&](App& app) { offline = app.offline(); });
  EXPECT_FALSE(offline);
}

// ---------------------------------------------------------------- targets and components

TEST_F(ScenarioTest, FieldReferencesNameObjectsAndTheVeryComponent) {
  // The voice field names the second AudioSource, so playing the first must leave it silent. An
  // item past the end of a list counts as missing, not as an error, and conditions filter before
  // #1 picks the second match. The text "bott" is enough to lead to bottom.
  Outcome r = run(R"(load probe
expect at ScnProbe#2.buddy top
expect at ScnProbe#2.answers[0] bottom
expect at ScnProbe#2.answers[1] top
expect at ScnProbe#2.targetName bottom
expect missing ScnProbe#2.answers[2]
expect at ScnProbe(targetName=bott).buddy top
expect at ScnProbe(count=0)#1 bottom
expect missing ScnProbe(count=1)
call AudioSource#0 Play
expect playing speakers
expect playing AudioSource#0
expect silent "holder".voice
call "holder".voice Play
expect playing "holder".voice
wait 0.6
expect silent speakers
)");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(ScenarioTest, CallReachesEveryComponentWithTheOperation) {
  // Traced: the first bump gives 1 and 1, the bump on ScnEcho#0 alone gives 1 and 2, and add 5,
  // which only the probe has, brings its count to 6.
  Outcome r = run(R"(load probe
call holder bump
expect value ScnProbe#2.count == 1
expect value ScnEcho#0.count == 1
call ScnEcho#0 bump
expect value ScnProbe#2.count == 1
expect value ScnEcho#0.count == 2
call holder add 5
expect value ScnProbe#2.count == 6
)");
  EXPECT_EQ(r.status, 0) << r.out;
  Outcome none = run("load probe\ncall top fly\n");
  EXPECT_THAT(none.out, HasSubstr(":2: no component of top has an operation 'fly'"));
  // A word that cannot be read as the operation's integer argument fails the script at that line,
  // with the operation named in the message.
  Outcome badArg = run("load probe\ncall holder add lots\n");
  EXPECT_THAT(badArg.out, HasSubstr(":2: call add on holder: operation 'add': bad argument 'lots'"));
  Outcome nobody = run("load probe\ntap nobody\n");
  EXPECT_THAT(nobody.out, HasSubstr(":2: expected an object for nobody, saw no object named \"nobody\""));
}

TEST_F(ScenarioTest, SystemRecordsAreChecked) {
  // Quitting is only recorded: the script goes on afterwards, and the skeleton checks still find
  // the scene.
  Outcome r = run(R"(load probe
expect not-opened "https://"
expect notifications 0
call holder open "https://store.example/app?id=1"
call holder share "my score: 30"
call holder dial 0912
call holder toast "saved"
call holder event level_done
call holder event level_done
call holder remind
expect opened "https://store"
expect not-opened "http://"
expect intent "android.intent.action.SEND" "score: 30"
expect intent "android.intent.action.SEND" "text/plain"
expect intent "android.intent.action.DIAL" "0912"
expect toast "saved"
expect event level_done
expect events level_done 2
expect notifications 1
expect running
call holder quitApp
expect quit
expect skeleton dancer "idle"
call dancer SetAnimation walk
expect skeleton dancer "walk"
expect skeleton SkeletonAnimation#0 "walk"
)");
  EXPECT_EQ(r.status, 0) << r.out;
  options_.keepGoing = true;
  // The checks match differently: an address by its beginning, an intent by its exact action and a
  // part of its content, a toast by its whole text, so "save" does not match "saved". With "VIEW"
  // the text is right but the action is not, which must still fail.
  Outcome bad = run(R"(load probe
call holder open "https://store.example/app"
call holder share "my score: 30"
call holder toast "saved"
expect not-opened "https://store"
expect opened "mailto:"
expect intent "android.intent.action.SEND" "score: 31"
expect intent "android.intent.action.VIEW" "score: 30"
expect toast "save"
expect notifications 1
)");
  EXPECT_THAT(bad.out, HasSubstr(":5: expected no address opened starting with \"https://store\", saw \"https://store.example/app\""));
  EXPECT_THAT(bad.out, HasSubstr(":6: expected an address opened starting with \"mailto:\", saw only \"https://store.example/app\""));
  EXPECT_THAT(bad.out, HasSubstr(":7: expected an intent \"android.intent.action.SEND\" with \"score: 31\", saw only"));
  EXPECT_THAT(bad.out, HasSubstr(":8: expected an intent"));
  EXPECT_THAT(bad.out, HasSubstr(":9: expected a toast \"save\", saw only \"saved\""));
  EXPECT_THAT(bad.out, HasSubstr(":10: expected 1 notifications pending, saw 0"));
}

TEST_F(ScenarioTest, AnimatorFlagsStatesAndSwitches) {
  // Raising a flag shows at once, but the move from idle to walk needs frames, hence the wait.
  // Play changes the state without one.
  Outcome r = run(R"(load probe
wait 0.1
expect animator walker on
expect animator sleeper off
expect flag walker move false
expect state walker "idle"
call walker raise move
expect flag walker move true
wait 0.1
expect state walker "walk"
call walker Play wave
expect state walker "wave"
call sleeper wake
expect animator sleeper on
expect animator Animator#1 on
)");
  EXPECT_EQ(r.status, 0) << r.out;
  options_.keepGoing = true;
  // Nothing raises the flag here, so walker must still be idle. The last check is on an object
  // with no animator, which gets its own message rather than a plain false.
  Outcome bad = run(R"(load probe
wait 0.1
expect flag walker move true
expect state walker "walk"
expect animator sleeper on
expect animator walker off
expect flag top move false
)");
  EXPECT_THAT(bad.out, HasSubstr(":3: expected animator flag move of walker true, saw it false"));
  EXPECT_THAT(bad.out, HasSubstr(":4: expected animator state \"walk\" started on walker, saw \"idle\""));
  EXPECT_THAT(bad.out, HasSubstr(":5: expected the animator of sleeper on, saw it off"));
  EXPECT_THAT(bad.out, HasSubstr(":6: expected the animator of walker off, saw it on"));
  EXPECT_THAT(bad.out, HasSubstr(":7: expected animator flag move of top false, saw \"top\" without an animator"));
}

TEST_F(ScenarioTest, ValueComparisonsFollowTheFieldType) {
  // The number in the script is compared at the field's own precision: as a double, 0.1f is
  // slightly above 0.1, and both == and <= would fail. A bool accepts false or 0, and references
  // are compared by the object they lead to.
  Outcome r = run(R"(load probe
expect value ScnProbe#2.ratio == 0.1
expect value ScnProbe#2.ratio != 0.2
expect value ScnProbe#2.ratio >= 0.1
expect value ScnProbe#2.ratio <= 0.1
expect value ScnProbe#2.countStarts == false
expect value ScnProbe#2.countStarts == 0
expect value ScnProbe#2.targetName == "bott"
expect value ScnProbe#2.targetName contains ott
expect value ScnProbe#2.buddy == top
expect value ScnProbe#2.buddy == ScnProbe#2.answers[1]
expect value ScnProbe#2.buddy != ScnProbe#2.answers[0]
)");
  EXPECT_EQ(r.status, 0) << r.out;
  // 16777217 is 2 to the power 24 plus 1, which a float rounds to 16777216. Comparing through
  // floats would call them equal and pass, so the failure shows an integer comparison.
  Outcome ints = run("load probe\ncall holder add 16777217\nexpect value ScnProbe#2.count == 16777216\n");
  EXPECT_EQ(ints.status, 1) << "integers compare exactly";
}

}  // namespace
}  // namespace mv
