// The game in a real window on a virtual display (Xvfb, started by each test), with SDL's dummy
// audio driver: screenshots, the fixed game screen, input from SDL events, and the same game
// behaviour as the headless backend for the same inputs.
#include "platform/sdl/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app.h"
#include "app/window_app.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/sdl/mixer_audio.h"
#include "platform/sdl/renderer.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/wait.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace mv {

// Writes what reaches a scene object: pointer events with the pointer position, UI actions, the
// back key and focus changes. The same lines in two runs mean the game saw the same things.
class TapProbe : public Component {
  MV_CLASS(TapProbe)
 public:
  // Both flags are off unless the registered fields or a test turn them on. A press of the back
  // key reaches any probe that polls for it, so with several probes in a scene each one with this
  // set writes its own line.
  bool watchesBack = false;
  bool watchesFocus = false;

  // Builds lines such as "f12 red ball tap at 264,270": frame number, object name, event, rounded
  // pointer position. As the frame number is part of the text, an event that arrives one frame
  // late makes two runs differ. The leading 'f' and digit are also what probeLines() picks these
  // lines out by.
  void note(const std::string& what) {
    Vec2 p = input().pointerPosition();
    // Large enough for the worst case: " at " plus two 64-bit numbers of 20 characters, a comma
    // and the final zero come to 46 bytes.
    char at[48];
    std::snprintf(at, sizeof at, " at %ld,%ld", std::lround(p.x), std::lround(p.y));
    std::string line(1, 'f');
    line += std::to_string(world().frame());
    line.append(" ").append(gameObject().name()).append(" ").append(what).append(at);
    logLine(line);
  }
  void onPointerDown() override { note("down"); }
  void onPointerDrag() override { note("drag"); }
  void onPointerUp() override { note("up"); }
  void onPointerUpAsButton() override { note("tap"); }
  void onPointerEnter() override { note("enter"); }
  void onPointerExit() override { note("exit"); }
  void onApplicationFocus(bool f) override {
    if (watchesFocus) note(f ? "focus" : "blur");
  }
  // The back key has no callback here, so it is polled. The key reads as down for a single frame,
  // which gives one line per press.
  void update() override {
    if (watchesBack && input().backKeyDown()) note("back");
  }
  void clicked(std::string what) { note("clicked " + what); }
  // Keeps the first four bytes, so "0.4791" is logged as "0.47" and later digits cannot make two
  // runs differ. Shorter and empty strings pass through whole.
  void value(std::string v) { note("value " + v.substr(0, 4)); }
};

// The quoted names are plain strings, independent of the C++ identifiers: renaming a member leaves
// them as they are, and changing a string must go with a change in whatever refers to it.
MV_REGISTER(TapProbe, c) {
  c.field("watchesBack", &TapProbe::watchesBack)
      .field("watchesFocus", &TapProbe::watchesFocus)
      .op("clicked", &TapProbe::clicked)
      .op("value", &TapProbe::value);
}

namespace {

// Small scenes from the source tree, among them "probe" and "falling_box". The lesson runs further
// down use the built assets instead.
const fs::path kFixtures = fs::path(MOLVAREN_SOURCE_DIR) / "tests/fixtures/sdl/assets";

// What is left of a finished run. A status of -1 means that the game did not exit by itself (it
// ran out of time or a signal ended it), and 127 that it could not be started at all.
struct ProcessRun {
  int status = -1;
  std::string out, err;
};

// Generous: the longest run plays 14 s of game, on a machine that may be busy.
constexpr std::chrono::seconds kProcessDeadline{90};

// Runs the game binary with a changed environment, collecting its output.
ProcessRun runBinary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::vector<std::string>& unset = {}) {
  // Output goes to files rather than pipes: the parent only waits while the game runs, and a pipe
  // nobody reads would fill up and block it. The process id keeps test processes running side by
  // side apart. Calls within one process reuse the names, which works because each call waits for
  // its game to end and then removes both files.
  fs::path outFile = fs::temp_directory_path() / ("mv-win-out-" + std::to_string(getpid()));
  fs::path errFile = fs::temp_directory_path() / ("mv-win-err-" + std::to_string(getpid()));
  pid_t pid = fork();
  if (pid == 0) {
    // Removing comes before setting, so a variable named in both lists ends up set.
    for (auto& u : unset) unsetenv(u.c_str());
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptors 1 and 2 stay open across execv, so what the game prints lands in the two files.
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    std::string exe = MOLVAREN_EXE;
    argv.push_back(exe.data());
    // execv wants writable char pointers and `args` is const, hence the copy. `argv` points into
    // these strings, so `copy` must not change once the pointers are taken.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails. _exit rather than exit, so that the child does not run the
    // test program's exit handlers or flush its copied output buffers a second time.
    _exit(127);
  }
  ProcessRun r;
  int st = 0;
  // The binary plays its seconds of game in real time; a hung one is ended and reported.
  bool ended = test::waitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, kProcessDeadline);
  if (!ended) {
    // The second waitpid blocks until the killed process is really gone. That reaps it and makes
    // sure nothing writes to the output files any more when they are read below.
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  // WEXITSTATUS means something only after a normal exit, so a crash by signal is reported as -1,
  // like a run that was ended here.
  r.status = ended && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  r.out = slurp(outFile), r.err = slurp(errFile);
  // Added to the error text because the tests print `err` when the status is wrong, so the reason
  // shows in the failure message.
  if (!ended) r.err += "\n(the game did not end within " + std::to_string(kProcessDeadline.count()) + " s)";
  fs::remove(outFile), fs::remove(errFile);
  return r;
}

// Two measures that tell a drawn scene from a blank one: a blank picture has few colours and one
// of them covers nearly everything.
struct PictureStats {
  int w = 0, h = 0;
  int colours = 0;        // distinct colours, 5 bits a channel
  double commonest = 0;   // share of the most common colour
};

PictureStats statsOf(const RgbaImage& img) {
  PictureStats s{img.w, img.h};
  std::map<uint32_t, int> counts;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.at(x, y);
      // Drops the low three bits of each channel and packs the rest into 15 bits, so near shades
      // count as one colour. For example 255, 248, 220 becomes 31, 31, 27 and the key 31744 + 992
      // + 27 = 32763.
      counts[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)]++;
    }
  int most = 0;
  for (auto& [c, n] : counts) most = std::max(most, n);
  s.colours = static_cast<int>(counts.size());
  // An empty picture counts as wholly one colour. This avoids a division by zero and makes the
  // "commonest below 0.8" checks fail for it instead of passing.
  s.commonest = img.w > 0 && img.h > 0 ? static_cast<double>(most) / (img.w * img.h) : 1;
  return s;
}

// A picture that cannot be loaded comes back as a default RgbaImage, so the caller's checks on
// size and colours report the failure.
RgbaImage loadPng(const fs::path& p) {
  RgbaImage img;
  SDL_Surface* s = IMG_Load(p.c_str());
  if (!s) return img;
  // RGBA32 is red, green, blue, alpha in memory order on any machine, which is the order statsOf()
  // reads the bytes in.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  img = RgbaImage(c->w, c->h);
  // Copied row by row because a surface's pitch may be larger than width times four; one single
  // copy would then shift the later rows.
  for (int y = 0; y < c->h; ++y)
    std::memcpy(img.at(0, y), static_cast<uint8_t*>(c->pixels) + y * c->pitch, static_cast<size_t>(c->w) * 4);
  SDL_FreeSurface(c);
  return img;
}

class WindowTest : public ::testing::Test {
 protected:
  // The virtual display is a member and therefore already started, or failed, by the time this
  // runs; the assertion stops the test here instead of letting each window fail to open. The audio
  // driver is set in this process for the tests that open their window themselves, while runs of
  // the binary also name it in their own environment.
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Process id and test name together give each test its own folder. It is emptied first as
    // well, so saved data from an earlier run that did not reach TearDown cannot influence this
    // one.
    data = fs::temp_directory_path() / ("mv-window-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data);
  }
  void TearDown() override { fs::remove_all(data); }

  // Two apps in one test need different `dataName`s, or the second would start with what the first
  // saved. The start-up result is checked with EXPECT because the ASSERT macros return without a
  // value and cannot be used in a function that returns one; the app is handed back even when
  // init() failed.
  std::unique_ptr<App> makeApp(Vec2 screen = {960, 540}, const std::string& dataName = "a") {
    AppOptions o;
    o.dataDir = data / dataName;
    o.assetsDir = kFixtures;
    o.screen = screen;
    o.fixedStep = true;  // the same frames as headless, so runs can be compared
    auto app = std::make_unique<App>(o);
    EXPECT_EQ(app->init(), "");
    return app;
  }

  test::Xvfb xvfb;
  fs::path data;
};

TEST_F(WindowTest, ScreenshotFromTheCommandLineShowsTheGame) {
  fs::path shot = data / "shot.png";
  ProcessRun r = runBinary({"--assets", kFixtures.string(), "--data-dir", (data / "d").string(), "--screenshot", shot.string(),
                     "--after", "0.5"},
                    {{"DISPLAY", xvfb.display()}, {"SDL_AUDIODRIVER", "dummy"}});
  // Fatal, since without a clean exit there is no picture worth judging; the game's own error text
  // goes into the message.
  ASSERT_EQ(r.status, 0) << r.err;
  RgbaImage img = loadPng(shot);
  PictureStats s = statsOf(img);
  // No size is passed on the command line, so this is the size the game picks for itself.
  EXPECT_EQ(s.w, 1920);
  EXPECT_EQ(s.h, 1080);
  // A real picture: many colours (shapes, anti-aliased edges, text), no colour filling it.
  EXPECT_GT(s.colours, 200);
  EXPECT_LT(s.commonest, 0.8);
}

TEST_F(WindowTest, TheGameReachesTheMenuAndItsScreenshotShowsIt) {
  // The installed game from its start scene: start-up, splash, then the menu (with the name box
  // of a first launch). The window writes its frame costs and the scene it ended in.
  fs::path shot = data / "menu.png", stats = data / "stats.txt";
  // Without --assets the game uses its own content rather than the fixtures. The stats file is
  // requested through the environment, and --after gives the game 14 seconds to get through
  // start-up and splash.
  ProcessRun r = runBinary({"--data-dir", (data / "d").string(), "--screenshot", shot.string(), "--after", "14"},
                           {{"DISPLAY", xvfb.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"MOLVAREN_FRAME_STATS", stats.string()}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(stats);
  std::string line, scene;
  // Takes the name after "scene ", so "scene menu-btn" gives "menu-btn"; if several such lines
  // exist, the last one counts. A missing file leaves the name empty and the check below fails.
  while (std::getline(in, line))
    if (line.rfind("scene ", 0) == 0) scene = line.substr(6);
  EXPECT_EQ(scene, "menu-btn");
  PictureStats s = statsOf(loadPng(shot));
  EXPECT_EQ(s.w, 1920);
  EXPECT_GT(s.colours, 200);
  EXPECT_LT(s.commonest, 0.8);
}

TEST_F(WindowTest, WithoutADisplayItSaysSoInOneLine) {
  // All three variables go, because each could still give SDL a way to open a window: an X
  // display, a Wayland display, or a driver forced by name, such as the dummy one.
  ProcessRun r = runBinary({"--assets", kFixtures.string(), "--data-dir", (data / "d").string()}, {},
                    {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  // The exact code matters: a binary that could not be started gives 127 and a crashed one -1, and
  // neither may pass for the intended refusal.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("molvaren scenario"), std::string::npos) << r.err;
}

// The window manager answers a resize or a fullscreen request in its own time: the events are
// pumped until the window and what its renderer draws into have the size.
bool waitForSize(AppWindow& win, int w, int h) {
  return test::waitUntil([&] {
    win.pumpEvents();
    // Both sizes are asked for because the renderer's output can lag behind the window. Starting
    // from zero, a query that fails does not match and the wait goes on until it times out.
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win.window().sdlWindow(), &ww, &wh);
    SDL_GetRendererOutputSize(SDL_GetRenderer(win.window().sdlWindow()), &ow, &oh);
    return ww == w && wh == h && ow == w && oh == h;
  });
}

TEST_F(WindowTest, TheGameScreenIsFixedAndTheWindowScalesIt) {
  auto app = makeApp({960, 540});
  AppWindow win(*app);
  ASSERT_EQ(win.open({}), "");
  ASSERT_EQ(app->launch(), "");
  win.pumpEvents();
  win.frame(1.0 / 60);
  EXPECT_EQ(win.window().gameScreen(), (Vec2{960, 540}));
  EXPECT_EQ(app->world().input().screenSize(), (Vec2{960, 540}));
  // Taken after a first frame has been drawn, as the reference for the screenshot compared at the
  // end.
  RgbaImage before = win.window().capture();

  // A square window: the picture is scaled down with bars above and below.
  SDL_SetWindowSize(win.window().sdlWindow(), 480, 480);
  ASSERT_TRUE(waitForSize(win, 480, 480)) << "the window never became 480 x 480";
  for (int i = 0; i < 5; ++i) {
    win.pumpEvents();
    win.frame(1.0 / 60);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(win.window().sdlWindow(), &w, &h);
  ASSERT_EQ(w, 480);
  EXPECT_EQ(app->world().input().screenSize(), (Vec2{960, 540})) << "resizing does not change the game screen";
  // 960 x 540 fitted into 480 x 480 is scaled by a half: the picture is 480 x 270, with bars of
  // (480 - 270) / 2 = 105 pixels above and below. The window's centre (240, 240) is therefore the
  // game's centre (480, 270).
  Vec2 centre = win.window().windowToGame(240, 240);
  EXPECT_NEAR(centre.x, 480, 1);
  EXPECT_NEAR(centre.y, 270, 1);
  // Window y runs down and game y runs up, so the picture's top edge, at 240 - 135 = 105, is game
  // y 540.
  Vec2 corner = win.window().windowToGame(0, 240 - 135);  // top-left corner of the scaled picture
  EXPECT_NEAR(corner.x, 0, 1);
  EXPECT_NEAR(corner.y, 540, 1);
  // Points on the bars are not clamped to the screen. Row 10 lies 95 pixels above the picture,
  // which is 190 game units past the top, about y = 730.
  EXPECT_GT(win.window().windowToGame(240, 10).y, 540) << "the bar above the picture is off the game screen";

  // Screenshots are of the game screen, whatever the window.
  RgbaImage after = win.window().capture();
  // Fatal, because the loop below indexes both pictures with the size of the first one.
  ASSERT_EQ(after.w, 960);
  ASSERT_EQ(after.h, 540);
  size_t differing = 0;
  // Counts channel values that moved by more than 8 of 255. Up to one in a hundred may do so,
  // which leaves room for small changes over the frames drawn in between.
  for (size_t i = 0; i < before.px.size(); ++i) differing += std::abs(before.px[i] - after.px[i]) > 8;
  EXPECT_LT(differing, before.px.size() / 100);
  EXPECT_GT(statsOf(after).colours, 50);
}

// One input of a script, in game-screen points (bottom-left origin).
struct Step {
  // Counted from 1 in the loops that play the script, and not taken from the world's own frame
  // counter.
  int frame;
  enum Kind { Move, Press, Release, Back, FingerDown, FingerMove, FingerUp, Finger2Down } kind;
  Vec2 at{};
};

// Covers a drag that ends on the same object, a press released far away, a press and release
// within one frame (14), a slider drag, the back key, a finger with a second one joining in, and a
// last ordinary click. Entries for the same frame are played in the order listed, so a press must
// stand before its release.
const std::vector<Step> kScript = {
    {2, Step::Move, {264, 270}},     {3, Step::Press, {264, 270}},     {5, Step::Move, {280, 280}},
    {7, Step::Release, {280, 280}},  {9, Step::Move, {696, 270}},      {10, Step::Press, {696, 270}},
    {12, Step::Release, {100, 100}}, {14, Step::Press, {480, 445}},    {14, Step::Release, {480, 445}},
    {17, Step::Press, {400, 95}},    {19, Step::Move, {550, 95}},      {21, Step::Release, {550, 95}},
    {23, Step::Back},                {25, Step::FingerDown, {696, 270}}, {26, Step::Finger2Down, {264, 270}},
    {27, Step::FingerMove, {700, 280}}, {29, Step::FingerUp, {700, 280}}, {31, Step::Press, {480, 445}},
    {32, Step::Release, {480, 445}},
};
// Four frames more than the last step needs, so that its effects still reach the log. A step
// numbered above this would be skipped silently.
constexpr int kFrames = 36;

// Keeps the lines that begin with 'f' and a digit, the form TapProbe::note() writes, and leaves
// the rest of the log out of the comparison. The cast is needed because isdigit is undefined for
// negative values, which the bytes of non-Latin text can be where char is signed.
std::vector<std::string> probeLines(World& w) {
  std::vector<std::string> out;
  for (auto& l : w.log().lines())
    if (!l.empty() && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1]))) out.push_back(l);
  return out;
}

TEST_F(WindowTest, TheWindowPlaysLikeTheHeadlessBackend) {
  // Headless: the script goes straight into Input.
  auto headless = makeApp({960, 540}, "headless");
  ASSERT_EQ(headless->loadDirect("probe"), "");
  {
    World& w = headless->world();
    for (int f = 1; f <= kFrames; ++f) {
      for (const Step& s : kScript) {
        if (s.frame != f) continue;
        Input& in = w.input();
        switch (s.kind) {
          case Step::Move:
          case Step::FingerMove: in.setPointerPosition(s.at); break;
          case Step::Press:
          case Step::FingerDown: in.setPointer(s.at, true); break;
          case Step::Release:
          case Step::FingerUp: in.setPointer(s.at, false); break;
          case Step::Back: in.pressBack(); break;
          case Step::Finger2Down: break;  // a second finger is not the pointer
        }
      }
      // There is no window loop here to pass input on to the UI, so the test queues that step
      // itself, anew for each frame and before runFrame(). Without it the button and the slider
      // would not see the pointer.
      w.queueUi([&w] { UiInput::route(w); });
      headless->runFrame();
    }
  }

  // Window: the same script as SDL events at the matching window points.
  auto windowed = makeApp({960, 540}, "window");
  AppWindow win(*windowed);
  ASSERT_EQ(win.open({}), "");
  ASSERT_EQ(windowed->loadDirect("probe"), "");
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win.window().sdlWindow(), &ww, &wh);
  // With the window at the game screen's size, script points can be used as window points without
  // scaling; only y has to be turned over.
  ASSERT_EQ(ww, 960) << "the window opens at the game screen's size when it fits";
  Uint32 id = SDL_GetWindowID(win.window().sdlWindow());
  for (int f = 1; f <= kFrames; ++f) {
    for (const Step& s : kScript) {
      if (s.frame != f) continue;
      SDL_Event e{};
      // Script points count up from the bottom, SDL's down from the top: y = 445 becomes 540 - 445
      // = 95. The script uses whole numbers, so the casts lose nothing.
      const int x = static_cast<int>(s.at.x), y = static_cast<int>(wh - s.at.y);
      switch (s.kind) {
        case Step::Move:
          e.type = SDL_MOUSEMOTION;
          e.motion.windowID = id, e.motion.x = x, e.motion.y = y;
          break;
        case Step::Press:
        case Step::Release:
          e.type = s.kind == Step::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
          e.button.windowID = id, e.button.button = SDL_BUTTON_LEFT, e.button.x = x, e.button.y = y;
          break;
        case Step::Back:
          e.type = SDL_KEYDOWN;
          e.key.windowID = id, e.key.keysym.sym = SDLK_ESCAPE, e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
          break;
        case Step::FingerDown:
        case Step::FingerMove:
        case Step::FingerUp:
        case Step::Finger2Down:
          e.type = s.kind == Step::FingerMove  ? SDL_FINGERMOTION
                   : s.kind == Step::FingerUp  ? SDL_FINGERUP
                                               : SDL_FINGERDOWN;
          // The second finger lands on the red ball while the first still holds the blue box. With
          // its own id it can be told from the first, and it must leave no trace in the log.
          e.tfinger.fingerId = s.kind == Step::Finger2Down ? 2 : 1;
          // SDL gives finger positions as fractions of the window: x = 696 is 696 / 960 = 0.725,
          // and y = 270 is 0.5.
          e.tfinger.x = static_cast<float>(x) / ww, e.tfinger.y = static_cast<float>(y) / wh;
          // The mouse SDL makes from the first finger must not count twice.
          if (s.kind != Step::FingerMove) {
            // Placed at (5, 5), far from the finger, and pushed ahead of the finger's own event.
            // If it were taken for a real mouse, the pointer would jump into the corner and the
            // two logs would differ.
            SDL_Event m{};
            m.type = s.kind == Step::FingerUp ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
            m.button.which = SDL_TOUCH_MOUSEID, m.button.button = SDL_BUTTON_LEFT, m.button.x = 5, m.button.y = 5;
            SDL_PushEvent(&m);
          }
          break;
      }
      SDL_PushEvent(&e);
    }
    win.pumpEvents();
    win.frame(1.0 / 60);
  }

  auto a = probeLines(headless->world()), b = probeLines(windowed->world());
  EXPECT_EQ(a, b);
  // And the run did exercise the game: taps on sprites, a button click, a slider, the back key.
  auto has = [&](const std::string& needle) {
    // Searching the headless log is enough, because the comparison above already requires the
    // window's log to be the same.
    return std::any_of(a.begin(), a.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  };
  EXPECT_TRUE(has("red ball tap")) << ::testing::PrintToString(a);
  EXPECT_TRUE(has("blue box down"));
  EXPECT_TRUE(has("clicked play"));
  EXPECT_TRUE(has("value "));
  EXPECT_TRUE(has("probe back"));
  EXPECT_TRUE(has("blue box tap at 700,280")) << "the finger tapped and moved; the second finger did nothing";
  // The presses on frames 14 and 31. The first goes down and up within one frame, so this also
  // shows that such a click is neither lost nor counted twice.
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const std::string& l) { return l.find("clicked play") != std::string::npos; }), 2);
}

TEST_F(WindowTest, FocusEscapeAndF11) {
  auto app = makeApp({960, 540});
  AppWindow win(*app);
  ASSERT_EQ(win.open({}), "");
  ASSERT_EQ(app->loadDirect("probe"), "");
  auto* probe = app->world().findAny("probe")->getComponent<TapProbe>();
  probe->watchesFocus = true;
  win.pumpEvents();
  win.frame(1.0 / 60);
  // Drops what start-up wrote, so that the exact count of three lines below covers only the events
  // pushed here.
  app->world().log().clear();

  Uint32 id = SDL_GetWindowID(win.window().sdlWindow());
  auto push = [&](SDL_Event e) { SDL_PushEvent(&e); };
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT, lost.window.windowID = id, lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(lost);
  win.pumpEvents();
  win.frame(1.0 / 60);
  SDL_Event back{};
  back.type = SDL_KEYDOWN, back.key.windowID = id, back.key.keysym.sym = SDLK_AC_BACK;
  push(back);
  // Pushed after the back key, yet its line comes first in the log: focus is reported through a
  // callback, while the back key is noted when the probe's update() polls for it.
  SDL_Event gained = lost;
  gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(gained);
  win.pumpEvents();
  win.frame(1.0 / 60);
  EXPECT_TRUE(app->world().input().backKeyDown()) << "the Android back key is the back key";
  // Run without pumping events, to show that the key's state ends with the frame and needs no
  // key-up event.
  win.frame(1.0 / 60);
  EXPECT_FALSE(app->world().input().backKeyDown()) << "for one frame";
  auto lines = probeLines(app->world());
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("probe blur"), std::string::npos);
  EXPECT_NE(lines[1].find("probe focus"), std::string::npos);
  EXPECT_NE(lines[2].find("probe back"), std::string::npos);

  SDL_Event f11{};
  f11.type = SDL_KEYDOWN, f11.key.windowID = id, f11.key.keysym.sym = SDLK_F11;
  push(f11);
  ASSERT_TRUE(waitForSize(win, 1920, 1080)) << "the window never filled the 1920 x 1080 display";
  for (int i = 0; i < 5; ++i) {
    win.pumpEvents();
    win.frame(1.0 / 60);
  }
  // This SDL flag is made of two bits, one of them shared with ordinary fullscreen. The test for
  // false after the second F11 therefore holds only when both are gone.
  EXPECT_TRUE(SDL_GetWindowFlags(win.window().sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(SDL_GetRenderer(win.window().sdlWindow()), &w, &h);
  EXPECT_EQ(w, 1920) << "fullscreen on the 1920 x 1080 display";
  EXPECT_EQ(app->world().input().screenSize(), (Vec2{960, 540})) << "the game screen stays as it started";
  // The display is twice the game screen in both directions, so its centre at x = 960 is x = 480
  // in the game.
  EXPECT_NEAR(win.window().windowToGame(960, 540).x, 480, 1);
  push(f11);
  win.pumpEvents();
  win.frame(1.0 / 60);
  // Only the flag is checked here and not the size, which the window manager restores in its own
  // time.
  EXPECT_FALSE(SDL_GetWindowFlags(win.window().sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(WindowTest, TypingGoesToTheFieldInFocus) {
  auto app = makeApp({960, 540});
  AppWindow win(*app);
  ASSERT_EQ(win.open({}), "");
  ASSERT_EQ(app->loadDirect("probe"), "");
  auto* field = app->world().findAny("name field")->getComponent<InputField>();
  Uint32 id = SDL_GetWindowID(win.window().sdlWindow());
  auto push = [&](SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  };
  auto key = [&](SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN, e.key.windowID = id, e.key.keysym.sym = k;
    push(e);
  };
  // The event holds its text in a small fixed array; snprintf cuts to that size and always ends
  // the string. Persian letters take two bytes each, so the pieces typed here fit.
  auto text = [&](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT, e.text.windowID = id;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    push(e);
  };
  auto step = [&] {
    win.pumpEvents();
    win.frame(1.0 / 60);
  };
  step();
  text("x");  // nothing in focus yet: the letter goes nowhere
  step();
  EXPECT_EQ(field->text, "");
  // A tap on the field (the canvas is at half size: its centre is 75 pixels above the middle).
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    // SDL counts y from the top, so 75 pixels above the middle is 270 - 75. The step after each
    // event puts press and release into separate frames.
    SDL_Event e{};
    e.type = type, e.button.windowID = id, e.button.button = SDL_BUTTON_LEFT, e.button.x = 480, e.button.y = 270 - 75;
    push(e);
    step();
  }
  ASSERT_EQ(UiInput::focused(app->world()), field);
  step();
  EXPECT_TRUE(SDL_IsTextInputActive()) << "the keyboard is asked for while a field is in focus";
  // Two text events before one frame: both must arrive, in the order they were pushed.
  text("\u0633\u0627");
  text("\u0631\u0627");
  step();
  EXPECT_EQ(field->text, "\u0633\u0627\u0631\u0627");
  // Removes one letter, which is two bytes of UTF-8 here; removing a single byte would leave
  // broken text.
  key(SDLK_BACKSPACE);
  step();
  EXPECT_EQ(field->text, "\u0633\u0627\u0631");
  // Three letters are there and five characters are added, eight in all. The first six stay: four
  // letters and two exclamation marks.
  text("\u0627!!!!");  // the field holds six characters at most
  step();
  EXPECT_EQ(field->text, "\u0633\u0627\u0631\u0627!!");
  key(SDLK_RETURN);
  step();
  step();
  EXPECT_EQ(UiInput::focused(app->world()), nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  auto lines = probeLines(app->world());
  ASSERT_FALSE(lines.empty());
  // Return hands the field's text to the probe's `clicked`, which logs it whole, unlike `value`.
  EXPECT_NE(lines.back().find("probe clicked \u0633\u0627\u0631\u0627!!"), std::string::npos) << lines.back();
}

// The app is made for 960 x 540, but opening in fullscreen replaces that in both the window and
// the input. Pressing F11 later, in the test above, leaves the game screen alone.
TEST_F(WindowTest, StartingFullscreenTheDisplayIsTheGameScreen) {
  auto app = makeApp({960, 540});
  AppWindow win(*app);
  WindowRun o;
  o.fullscreen = true;
  ASSERT_EQ(win.open(o), "");
  EXPECT_EQ(win.window().gameScreen(), (Vec2{1920, 1080}));
  EXPECT_EQ(app->world().input().screenSize(), (Vec2{1920, 1080}));
}

// A box falls onto a trigger ground that stops it. Driven by real frame times of any length it
// lands where the headless run lands it, to the last bit, and the window shows it there.
TEST_F(WindowTest, AFallingBodyLandsWhereHeadlessLandsItAtAnyFrameRate) {
  // Plays one complete run with its own app, window and data folder and returns the box's final
  // position. The reference run goes through a window too, with fixedStep on, and so it can also
  // supply the picture.
  auto landing = [&](bool fixed, double dt, RgbaImage* shot) {
    AppOptions o;
    o.dataDir = data / ("run" + std::to_string(dt));
    o.assetsDir = kFixtures;
    o.screen = {960, 540};
    o.fixedStep = fixed;
    App app(o);
    EXPECT_EQ(app.init(), "");
    AppWindow win(app);
    WindowRun run;
    // The frame length is passed in by the loop, so waiting for the display would only slow the
    // test down.
    run.vsync = false;
    run.sound = false;
    EXPECT_EQ(win.open(run), "");
    EXPECT_EQ(app.loadDirect("falling_box"), "");
    GameObject* box = app.world().find("box");
    EXPECT_NE(box, nullptr);
    if (!box) return Vec3{};
    auto* rb = box->getComponent<Rigidbody2D>();
    // The fall ends when the ground turns the body from dynamic to kinematic. The limit keeps a
    // box that never lands from looping forever; even at 1/120 s a frame the fall needs only about
    // 130 frames.
    for (int i = 0; i < 1000 && rb->bodyType == RigidbodyType2D::Dynamic; ++i) {
      win.pumpEvents();
      win.frame(dt);
    }
    EXPECT_EQ(rb->bodyType, RigidbodyType2D::Kinematic);
    win.pumpEvents();
    // One more frame after the landing, so the captured picture shows the box at rest.
    win.frame(dt);
    if (shot) *shot = win.window().capture();
    return box->position();
  };
  RgbaImage shot;
  const Vec3 headless = landing(true, 1.0 / 60, &shot);
  // Velocity is updated before position, so after n steps of 1/60 s the drop is g · n(n + 1) / 2 /
  // 3600. With n = 64 that is 9.81 · 2080 / 3600 = 5.668, and from a start at 3 the box ends near
  // -2.668.
  EXPECT_NEAR(headless.y, 3 - 9.81 * 64 * 65 / 2 / 3600, 1e-3);
  for (double dt : {0.1, 1.0 / 120, 1.0 / 30}) {
    SCOPED_TRACE(dt);
    const Vec3 at = landing(false, dt, nullptr);
    // Exact equality on purpose: it holds only if the physics takes the same steps whatever the
    // frame length. A frame of 0.1 s covers six steps of 1/60 s, one of 1/120 s only half a step.
    EXPECT_EQ(at.x, headless.x);
    EXPECT_EQ(at.y, headless.y);
  }
  // 54 pixels a unit, the view's centre at (480, 270): the box is drawn where it landed, and no
  // longer where it started.
  ASSERT_EQ(shot.w, 960);
  // Picture rows run downwards, so the height is subtracted: 270 + 2.668 · 54 is row 414, against
  // row 270 - 162 = 108 at the start.
  const int landedRow = static_cast<int>(std::lround(270 - headless.y * 54));
  const uint8_t* there = shot.at(480, landedRow);
  const uint8_t* start = shot.at(480, 270 - 3 * 54);
  EXPECT_GT(there[0], 200);
  EXPECT_LT(there[2], 60);
  EXPECT_LT(start[0], 60);
}

TEST_F(WindowTest, AnyLoopCanDriveTheWindowThroughAFrame) {
  // A bare world, no app: the window needs only the world it shows and a loop that calls it.
  World world;
  GameWindow win(world);
  WindowOptions o;
  o.screen = {640, 360};
  o.sound = false;
  ASSERT_EQ(win.open(o), "");
  EXPECT_EQ(world.input().screenSize(), (Vec2{640, 360}));
  EXPECT_EQ(win.audio(), nullptr) << "no sound was asked for";
  int presents = 0;
  // The world calls this during runFrame(), once per frame as the count of three shows. It holds
  // references to the window and the counter, so it is taken off again before the window closes.
  world.setRenderHook([&] {
    win.render();
    win.present();
    presents++;
  });
  EXPECT_EQ(win.firstPresentNs(), 0);
  // The order a loop has to keep: events first, then the world's frame between beginFrame() and
  // endFrame(), with drawing and presenting done by the hook inside it.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(win.pollEvents());
    win.beginFrame();
    world.runFrame();
    win.endFrame();
  }
  EXPECT_EQ(presents, 3);
  EXPECT_GT(win.firstPresentNs(), 0);
  RgbaImage shot = win.capture();
  EXPECT_EQ(shot.w, 640);
  EXPECT_EQ(shot.h, 360);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(win.pollEvents()) << "closing the window ends the loop";
  world.setRenderHook(nullptr);
  win.close();
  EXPECT_EQ(win.sdlWindow(), nullptr);
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// Lesson 1 played through by the same script twice: straight into Input (headless) and as SDL
// events into a window. The same scene code must write the same log and end in the same place.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual App& app() = 0;
  // Points are in game-screen units from the bottom left. These three calls only hand over the
  // input; the game reacts to it in frame().
  virtual void press(Vec2 p) = 0;
  virtual void move(Vec2 p) = 0;
  virtual void release(Vec2 p) = 0;
  virtual void frame() = 0;
};

class HeadlessDriver : public Driver {
 public:
  explicit HeadlessDriver(App& a) : app_(a) {}
  App& app() override { return app_; }
  void press(Vec2 p) override { app_.world().input().setPointer(p, true); }
  void move(Vec2 p) override { app_.world().input().setPointerPosition(p); }
  void release(Vec2 p) override { app_.world().input().setPointer(p, false); }
  void frame() override {
    World& w = app_.world();
    // Does the UI routing that a window's loop would do, before each frame.
    w.queueUi([&w] { UiInput::route(w); });
    app_.runFrame();
  }

 private:
  App& app_;
};

// Sends game points as window points with only y turned over, so it works only while the window
// has the size of the game screen. The height is asked for again for each event.
class WindowDriver : public Driver {
 public:
  WindowDriver(App& a, AppWindow& w) : app_(a), win_(w) {}
  App& app() override { return app_; }
  void press(Vec2 p) override { button(SDL_MOUSEBUTTONDOWN, p); }
  void release(Vec2 p) override { button(SDL_MOUSEBUTTONUP, p); }
  void move(Vec2 p) override {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(std::lround(p.x)), e.motion.y = static_cast<int>(std::lround(height() - p.y));
    SDL_PushEvent(&e);
  }
  void frame() override {
    win_.pumpEvents();
    win_.frame(1.0 / 60);
  }

 private:
  float height() {
    int w = 0, h = 0;
    SDL_GetWindowSize(win_.window().sdlWindow(), &w, &h);
    return static_cast<float>(h);
  }
  void button(Uint32 type, Vec2 p) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(std::lround(p.x)), e.button.y = static_cast<int>(std::lround(height() - p.y));
    SDL_PushEvent(&e);
  }
  App& app_;
  AppWindow& win_;
};

// Whole pixels, so that both backends aim at exactly the same points.
Vec2 screenPointOf(World& w, const std::string& name) {
  GameObject* o = w.find(name);
  Camera* cam = w.mainCamera();
  if (!o || !cam) return {-1, -1};
  Vec3 s = cam->worldToScreen(o->position());
  return {std::round(s.x), std::round(s.y)};
}

// What the scene looks like now: every active object with its place, and the lesson's marks.
std::string stateLine(World& w) {
  std::string line = std::to_string(w.frame()) + " " + w.scenes().activeSceneName() + ":";
  char buf[64];
  for (GameObject* o : w.sceneOrder()) {
    if (!o->activeInHierarchy()) continue;
    Vec3 p = o->position();
    std::snprintf(buf, sizeof buf, " %.2f,%.2f", p.x, p.y);
    line.append(" ").append(o->name()).append(buf);
  }
  return line;
}

// Returns an empty string on success, otherwise a sentence naming the step that failed, which the
// caller's assertion prints. Waits are counted in frames and not in real time, so both backends
// take the same decisions on the same frames.
std::string playLessonOne(Driver& d, std::vector<std::string>& states, bool fromMenu = false) {
  World& w = d.app().world();
  // Checks the condition before each frame and runs none if it already holds. It records the scene
  // on every tenth world frame; frames run by `tap` and `drag` are not recorded.
  auto until = [&](auto done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) {
      d.frame();
      if (w.frame() % 10 == 0) states.push_back(stateLine(w));
    }
    return done();
  };
  // Press and release get a frame each, and four idle frames let the scene react before the next
  // tap.
  auto tap = [&](const std::string& name) {
    Vec2 p = screenPointOf(w, name);
    d.move(p);
    d.press(p);
    d.frame();
    d.release(p);
    d.frame();
    for (int i = 0; i < 4; ++i) d.frame();
  };
  // Both ends are read once, before the piece moves. The way is cut into 30 steps, one a frame:
  // from x = 300 to 900 the 15th is at 600 and the 30th exactly on the target.
  auto drag = [&](const std::string& from, const std::string& to) {
    Vec2 a = screenPointOf(w, from), b = screenPointOf(w, to);
    d.move(a);
    d.press(a);
    d.frame();
    for (int i = 1; i <= 30; ++i) {
      d.move({std::round(a.x + (b.x - a.x) * i / 30), std::round(a.y + (b.y - a.y) * i / 30)});
      d.frame();
    }
    d.release(b);
    d.frame();
    for (int i = 0; i < 4; ++i) d.frame();
  };
  if (fromMenu) {
    // Launched like the app: start-up, splash, menu; then the child taps lesson 1's card.
    if (auto err = d.app().launch(); !err.empty()) return err;
    if (!until([&] { return w.scenes().activeSceneName() == "menu-btn"; }, 1800)) return "the menu never came";
    // 120 frames, two seconds of game at 60 a second, between the menu's arrival and the tap on
    // the card.
    for (int i = 0; i < 120; ++i) d.frame();
    GameObject* card = w.find("lesson5_0");
    Graphic* g = card ? card->getComponent<Graphic>() : nullptr;
    if (!g) return "no card for lesson 1";
    Rect r = g->screenRect();
    // The card is a UI element, so the middle of its screen rectangle is used instead of a place
    // seen through the camera. Rounding keeps the point the same in both backends.
    Vec2 p{std::round(r.x + r.w / 2), std::round(r.y + r.h / 2)};
    d.move(p);
    d.press(p);
    d.frame();
    d.release(p);
    d.frame();
    if (!until([&] { return w.scenes().activeSceneName() == "game_1"; }, 600)) return "lesson 1 never opened";
  } else if (auto err = d.app().loadDirect("game_1"); !err.empty()) {
    return err;
  }
  if (!until([&] { return w.scenes().activeSceneName() == "game_1" && w.sceneTime() >= 17.05; }, 1500))
    return "the first character never lit up";
  for (const char* c : {"circle", "square", "triangle", "star"}) tap(c);
  if (!until([&] { return w.find("piece_square") != nullptr; }, 600)) return "stage 2 never came";
  for (int i = 0; i < 30; ++i) d.frame();
  drag("piece_circle", "slot_circle");
  drag("piece_star", "slot_star");
  drag("piece_triangle", "slot_triangle");
  drag("piece_square", "slot_square");
  if (!until([&] { return w.scenes().activeSceneName() == "menu-btn"; }, 900)) return "the lesson never returned to the menu";
  for (int i = 0; i < 5; ++i) d.frame();
  states.push_back(stateLine(w));
  // Must stay the last entry, because the test reads the saved progress from the back of the list.
  states.push_back("levels " + std::to_string(d.app().prefs().getInt("levels")) + " game1 " +
                   std::to_string(d.app().prefs().getInt("game1")));
  return {};
}

class LessonRun : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LessonRun, TheSameInTheWindowAsHeadless) {
  const bool fromMenu = GetParam();
  // Each backend gets its own data folder with the same saved settings, so that neither run starts
  // from the other's progress.
  auto makeBuilt = [&](const std::string& name) {
    AppOptions o;
    o.dataDir = data / name;
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    o.screen = {1920, 1080};
    o.fixedStep = true;
    auto app = std::make_unique<App>(o);
    EXPECT_EQ(app->init(), "");
    // A child who has given a name already, with the carousel on lesson 1's page.
    app->prefs().setInt("firtUse", 1);
    app->prefs().setInt("first", 1);
    app->prefs().setString("username", "\u0633\u0627\u0631\u0627");
    app->prefs().setInt("scrollPos", 5);
    return app;
  };
  auto headless = makeBuilt("headless");
  HeadlessDriver hd(*headless);
  std::vector<std::string> headlessStates, windowStates;
  ASSERT_EQ(playLessonOne(hd, headlessStates, fromMenu), "");

  auto windowed = makeBuilt("window");
  AppWindow win(*windowed);
  WindowRun wo;
  // Without waiting for the display the thousands of frames run as fast as they can; game time
  // still advances by the fixed step.
  wo.vsync = false;
  ASSERT_EQ(win.open(wo), "");
  ASSERT_NE(win.window().audio(), nullptr) << "the dummy audio driver plays the lesson's sounds";
  WindowDriver wd(*windowed, win);
  ASSERT_EQ(playLessonOne(wd, windowStates, fromMenu), "");

  // The whole log is compared here, not just the probe's lines.
  EXPECT_EQ(headless->world().log().lines(), windowed->world().log().lines());
  ASSERT_EQ(headlessStates.size(), windowStates.size());
  // Stops at the first state that differs, since the ones after it would mostly repeat the same
  // difference.
  for (size_t i = 0; i < headlessStates.size(); ++i) ASSERT_EQ(headlessStates[i], windowStates[i]) << "state " << i;
  EXPECT_EQ(headlessStates.back(), "levels 1 game1 1");
  EXPECT_EQ(windowed->world().scenes().activeSceneName(), "menu-btn");
  EXPECT_TRUE(headless->world().log().contains("levels set"));
  EXPECT_EQ(headless->world().frame(), windowed->world().frame());
  if (fromMenu) {
    // The music of the start scene is still sounding, back in the menu after the lesson.
    GameObject* music = windowed->world().findWithTag("music");
    ASSERT_NE(music, nullptr);
    auto* src = music->getComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    // Exactly one channel: the music was neither cut off by the lesson nor started a second time
    // on the return to the menu. The count of tagged objects below rules out a second player
    // object.
    EXPECT_EQ(win.window().audio()->soundingChannels(src->sourceId()), 1);
    EXPECT_EQ(windowed->world().findAllWithTag("music").size(), 1u);
  }
}

// Lesson 1 loaded directly; and the whole way: launch, splash, menu, lesson 1, menu.
INSTANTIATE_TEST_SUITE_P(Window, LessonRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromLaunchThroughTheMenu" : "LoadedDirectly"; });

}  // namespace
}  // namespace mv
