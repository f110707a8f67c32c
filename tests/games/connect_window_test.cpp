// The box connecting game in a real window on a virtual display: what the child sees of a line
// while it is drawn and once it joins a pair.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/window_app.h"
#include "games/connect/connect.h"
#include "games/connect/line_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/line.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace mv {
namespace {

constexpr int W = 960, H = 540;

class ConnectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AppOptions o;
    o.dataDir = dir.path() / "data";
    o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
    o.screen = {W, H};
    app = std::make_unique<App>(o);
    ASSERT_EQ(app->init(), "");
    win = std::make_unique<AppWindow>(*app);
    WindowRun wo;
    wo.vsync = false;
    ASSERT_EQ(win->open(wo), "");
    app->world().random().seed(9);
    ASSERT_EQ(app->loadDirect("connect"), "");
    frames(110);  // past the pop-up of the first section
  }
  void TearDown() override {
    win.reset();
    app.reset();
  }
  World& w() { return app->world(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      win->pumpEvents();
      win->frame(1.0 / 60);
    }
  }
  Vec2 screen(Vec3 p) {
    const Vec3 s = w().mainCamera()->worldToScreen(p);
    return {s.x, s.y};
  }
  // The shown pixel at a world point.
  const uint8_t* shown(const RgbaImage& shot, Vec3 p) {
    const Vec2 s = screen(p);
    return shot.at(static_cast<int>(s.x), H - 1 - static_cast<int>(s.y));
  }
  static bool yellow(const uint8_t* px) { return px[0] > 230 && px[1] > 210 && px[2] < 60; }

  test::Xvfb xvfb{1280, 720};
  TempDir dir{"connect-window"};
  std::unique_ptr<App> app;
  std::unique_ptr<AppWindow> win;
};

TEST_F(ConnectWindow, TheLineFollowsTheFingerAndStaysYellowBetweenTheJoinedBoxes) {
  auto* section = w().shared<minigamecontroller38>();
  ASSERT_NE(section, nullptr);
  GameObject* animal = section->AnimalBoxes[0].get();
  GameObject* number = section->NumberBoxes[0].get();
  const Vec3 a = animal->position(), b = number->position();
  const Vec3 free{0, 4.3f, 0};  // above the boxes, under no line
  w().input().setPointer(screen(a), true);
  frames(1);
  const Vec3 half = lerp(a, b, 0.5f);
  for (int k = 1; k <= 5; ++k) {
    w().input().setPointerPosition(screen(lerp(a, half, k / 5.0f)));
    frames(1);
  }
  // While drawn: yellow near its start, fading to white at the finger, nothing past the finger.
  RgbaImage shot = win->window().capture();
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(yellow(shown(shot, lerp(a, half, 0.2f))));
  const uint8_t* atFinger = shown(shot, lerp(a, half, 0.97f));
  EXPECT_GT(atFinger[2], 150) << "the end of a line being drawn is white";
  EXPECT_FALSE(yellow(shown(shot, lerp(half, b, 0.5f))));
  EXPECT_FALSE(yellow(shown(shot, free)));

  for (int k = 1; k <= 5; ++k) {
    w().input().setPointerPosition(screen(lerp(half, b, k / 5.0f)));
    frames(1);
  }
  w().input().setPointerHeld(false);
  frames(2);
  ASSERT_EQ(w().findComponent<LineScript>()->currLines, 1);
  shot = win->window().capture();
  const Vec3 from = connect::towardMiddle(a), to = connect::towardMiddle(b);
  for (float t : {0.05f, 0.3f, 0.5f, 0.7f, 0.95f}) EXPECT_TRUE(yellow(shown(shot, lerp(from, to, t)))) << t;
  EXPECT_FALSE(yellow(shown(shot, free)));
  // The line is 0.2 units wide: half a unit beside it the sky shows.
  const Vec3 mid = lerp(from, to, 0.5f);
  EXPECT_FALSE(yellow(shown(shot, {mid.x, mid.y + 0.5f, 0})));
}

}  // namespace
}  // namespace mv
