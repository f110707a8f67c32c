// Real decoded video in a real window under Xvfb: the built shapes lesson played from a file
// address shows in the raw image that names its render texture, then over the whole camera view,
// and goes when the player stops. The pixels are read back from the window.
#include "platform/sdl/video_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/assets.h"
#include "platform/media.h"
#include "platform/sdl/renderer.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "support/world_window.h"
#include "support/xvfb.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int W = 480, H = 270;
// A safety net while the decoder's thread catches up with the frames; no check depends on speed.
constexpr auto kDeadline = std::chrono::seconds(60);

class VideoInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_EQ(test::openQuietWindow(world, window, W, H), "");
    test::drawEveryFrame(world, *window);
    camera = test::addMainCamera(world, 5);
    GameObject* c = world.createObject("Canvas");
    c->addComponent<Canvas>();
    // The left half of the screen: 960 x 1080 canvas units at a quarter of a pixel each.
    GameObject* f = world.createObject("frame", c);
    f->setLocalPosition({-480, 0, 0});
    frame = f->addComponent<RawImage>();
    frame->size = {960, 1080};
    frame->texture = "videoTexture";
    // A canvas above the page's, as the stop button's: it stays over a full-screen video.
    GameObject* top = world.createObject("controls");
    top->addComponent<Canvas>()->sortingOrder = 5;
    GameObject* b = world.createObject("button", top);
    b->setLocalPosition({600, 0, 0});
    auto* img = b->addComponent<Image>();
    img->size = {200, 200};
    img->color = {0, 0, 1, 1};
    GameObject* p = world.createObject("player");
    player = p->addComponent<VideoPlayer>();
    player->url = "file://" + (fs::path(MOLVAREN_BINARY_DIR) / "assets/content/videos/shapes.mp4").string();
    player->targetTexture = "videoTexture";
  }
  void TearDown() override {
    world.setRenderHook(nullptr);
    if (window) window->close();
  }
  void step() {
    shot = test::frameInWindow(world, *window);
    ASSERT_GT(shot.w, 0) << "the window closed";
  }
  template <class F>
  bool stepUntil(F&& done) {
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      step();
      if (done()) return true;
    }
    return false;
  }
  // Pixels of the ground of the lesson (#fff8dc) and of its red circle, in x from x0 to x1.
  int count(bool (*pick)(const uint8_t*), int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = x0; x < x1; ++x) n += pick(shot.at(x, y));
    return n;
  }
  static bool ground(const uint8_t* p) { return p[0] > 235 && p[1] > 230 && p[2] > 200 && p[2] < 235; }
  static bool blue(const uint8_t* p) { return p[2] > 200 && p[0] < 40 && p[1] < 40; }
  static bool red(const uint8_t* p) { return p[0] > 200 && p[1] < 70 && p[2] < 90; }

  test::Xvfb xvfb{W, H};
  World world;
  std::unique_ptr<GameWindow> window;
  Camera* camera = nullptr;
  RawImage* frame = nullptr;
  VideoPlayer* player = nullptr;
  RgbaImage shot;
};

TEST_F(VideoInWindow, DecodedPicturesShowInTheFrameThenOverTheCameraAndGoWhenStopped) {
  step();
  EXPECT_EQ(count(ground, 0, W), 0) << "nothing plays yet";
  EXPECT_EQ(count(blue, 0, W), 50 * 50);
  player->Play();
  // The red circle slides in from the left and rests there, inside the frame's half.
  ASSERT_TRUE(stepUntil([&] { return count(red, 0, W / 2) > 500; })) << window->renderer().videos().stats().decoded;
  EXPECT_GT(count(ground, 0, W / 2), 5000);
  EXPECT_EQ(count(ground, W / 2, W), 0) << "the picture stays in its frame";
  // 16:9 fitted into the 240 x 270 frame: bars of the frame's black above and below.
  EXPECT_FALSE(ground(shot.at(W / 4, 10)));
  EXPECT_TRUE(ground(shot.at(W / 4, 75)) || red(shot.at(W / 4, 75)));
  EXPECT_GE(window->renderer().videos().stats().shown, 1);

  // On the camera's near plane the picture covers the whole view, under the UI: the frame, faded
  // out as the page's full-screen animation does, no longer hides it.
  player->renderMode = "cameraNearPlane";
  player->targetCamera = Ref<Camera>(camera);
  frame->color.a = 0;
  ASSERT_TRUE(stepUntil([&] { return count(ground, W / 2, W) > 5000; }));
  EXPECT_TRUE(ground(shot.at(5, H / 2)) || red(shot.at(5, H / 2)));
  EXPECT_EQ(count(blue, 0, W), 50 * 50) << "the higher canvas lies over the video";

  player->Stop();
  step();
  EXPECT_EQ(count(ground, 0, W), 0) << "a stopped video leaves nothing behind";
  EXPECT_EQ(window->renderer().videos().playing(), 0u);
}

TEST_F(VideoInWindow, AToastShowsAtTheBottomForAboutTwoSeconds) {
  step();
  const int before = count([](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }, 0, W);
  world.bridge().toast("برای دیدن ویدیو ها اینترنت نیاز دارید");
  step();
  auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  auto grey = [](const uint8_t* p) { return p[0] > 30 && p[0] < 60 && p[1] > 30 && p[1] < 60; };
  int text = count(light, 0, W), box = count(grey, 0, W);
  EXPECT_GT(text, before + 50) << "white letters";
  EXPECT_GT(box, 500) << "on a dark box";
  // All of it in the lower part of the screen.
  int upper = 0;
  for (int y = 0; y < H * 2 / 3; ++y)
    for (int x = 0; x < W; ++x) upper += grey(shot.at(x, y));
  EXPECT_EQ(upper, 0);
  for (int i = 0; i < 100; ++i) step();  // 1.7 s of game time
  EXPECT_GT(count(grey, 0, W), 500) << "still there";
  for (int i = 0; i < 30; ++i) step();  // past 2 s
  EXPECT_EQ(count(grey, 0, W), 0) << "gone";
}

}  // namespace
}  // namespace mv
