// What a real window (on a virtual display) shows of a word-colouring letter: before painting
// only its pale outline, once painted its colour exactly over the outline, so the letter fills
// in where the child sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "games/wordcolour/wordcolour.h"
#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "support/world_window.h"
#include "support/xvfb.h"

namespace mv {
namespace {

constexpr int W = 640, H = 360;

struct Box {
  int x0 = W, y0 = H, x1 = -1, y1 = -1, count = 0;
};

class WordColourWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_EQ(test::openQuietWindow(world, window, W, H), "");
    world.setRenderHook([this] {
      window->render();
      window->present();
    });
    std::ifstream in(MOLVAREN_SOURCE_DIR "/assets/scenes/wordcolour.json");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(world.scenes().addFromText({text.str(), "wordcolour.json", nullptr}), "");
  }
  void TearDown() override {
    world.setRenderHook(nullptr);
    if (window) window->close();
  }
  void frame() {
    ASSERT_TRUE(window->pollEvents());
    window->beginFrame();
    world.runFrame();
    window->endFrame();
    shot = window->capture();
  }
  // The pixels of the last frame near the colour within `r` pixels of the object's centre
  // (across, up and down), with their bounding box.
  Box where(Color c, const GameObject& o, int rx, int ry) {
    const Vec3 s = world.mainCamera()->worldToScreen(o.position());
    const int cx = static_cast<int>(s.x), cy = H - static_cast<int>(s.y);  // the capture counts from the top
    Box b;
    auto near = [](uint8_t v, float f) { return std::abs(static_cast<int>(v) - static_cast<int>(f * 255)) < 24; };
    for (int y = std::max(0, cy - ry); y < std::min(shot.h, cy + ry); ++y)
      for (int x = std::max(0, cx - rx); x < std::min(shot.w, cx + rx); ++x) {
        const uint8_t* p = shot.at(x, y);
        if (near(p[0], c.r) && near(p[1], c.g) && near(p[2], c.b)) {
          b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
          ++b.count;
        }
      }
    return b;
  }

  test::Xvfb xvfb{W, H};
  World world;
  std::unique_ptr<GameWindow> window;
  RgbaImage shot;
};

TEST_F(WordColourWindow, APaintedLetterShowsItsColourOverItsOutline) {
  auto* level = world.findAny("level1")->getComponent<forthGameController>();
  auto* pen = level->ghalm->getComponent<dragWord>();
  level->words[0]->setActive(true);
  const Color pale{0xd8 / 255.0f, 0xd4 / 255.0f, 0xe0 / 255.0f, 1};
  const Color red{0xe6 / 255.0f, 0x39 / 255.0f, 0x46 / 255.0f, 1};
  frame();
  // Inside the letter's tile, clear of its border.
  const GameObject& letter = *level->words[0];
  const int rx = 34, ry = 42;
  const Box outline = where(pale, letter, rx, ry);
  ASSERT_GT(outline.count, 200) << "the pale letter shows";
  EXPECT_EQ(where(red, letter, rx, ry).count, 0) << "its colour layer starts transparent";
  pen->finalcolor[0]->setAlpha(1);
  pen->kmRngObject[0]->setActive(false);
  frame();
  const Box painted = where(red, letter, rx, ry);
  ASSERT_GT(painted.count, outline.count / 2);
  EXPECT_LT(where(pale, letter, rx, ry).count, outline.count / 20) << "the outline is gone";
  EXPECT_NEAR(painted.x0, outline.x0, 3);
  EXPECT_NEAR(painted.x1, outline.x1, 3);
  EXPECT_NEAR(painted.y0, outline.y0, 3);
  EXPECT_NEAR(painted.y1, outline.y1, 3);
}

}  // namespace
}  // namespace mv
