// A real window (on a virtual display) shows a sprite fading in as a pen paints it: each change
// of the renderer's alpha or colour made while the game runs, with nothing moving, is drawn in
// that frame, from fully clear (nothing drawn) to fully opaque, and a colour change keeps the
// alpha it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "support/world_window.h"
#include "support/xvfb.h"

namespace mv {
namespace {

constexpr int W = 320, H = 180;

// Raises its sprite's alpha by a step every frame, as the pen of the mixing game does.
class FadeIn : public Component {
  MV_CLASS(FadeIn)
 public:
  float step = 0.1f;
  void update() override {
    auto* s = getComponent<SpriteRenderer>();
    s->setAlpha(std::min(1.0f, s->alpha() + step));
  }
};
MV_REGISTER(FadeIn, c) {}

class SpriteFade : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_EQ(test::openQuietWindow(world, window, W, H), "");
    test::drawWhenChanged(world, *window, drawn);
    world.assets().defineSprite("white", nlohmann::json::parse(R"({"shape": "roundbox", "radius": 0, "color": "#ffffff"})"));
    test::addMainCamera(world, 5);
    GameObject* o = world.createObject("picture");
    sprite = o->addComponent<SpriteRenderer>();
    sprite->sprite = "white";
    sprite->size = {4, 4};
    sprite->color = {1, 0.5f, 0, 0};
  }
  void TearDown() override {
    world.setRenderHook(nullptr);
    if (window) window->close();
  }
  // Runs one frame; true when it was drawn. The middle pixel is in `mid`.
  bool frame() {
    const int before = drawn;
    EXPECT_TRUE(window->pollEvents());
    window->beginFrame();
    world.runFrame();
    window->endFrame();
    RgbaImage shot = window->capture();
    const uint8_t* p = shot.at(W / 2, H / 2);
    mid[0] = p[0], mid[1] = p[1], mid[2] = p[2];
    return drawn > before;
  }

  test::Xvfb xvfb{W, H};
  World world;
  std::unique_ptr<GameWindow> window;
  SpriteRenderer* sprite = nullptr;
  int drawn = 0;
  int mid[3] = {};
};

TEST_F(SpriteFade, EveryStepOfTheAlphaIsDrawnInItsFrame) {
  frame();
  EXPECT_EQ(mid[0], 0) << "fully clear: only the black background";
  EXPECT_FALSE(frame()) << "still";
  sprite->gameObject().addComponent<FadeIn>();
  int lastRed = 0;
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(frame()) << "an alpha change alone draws the frame";
    const float a = std::min(1.0f, 0.1f * i);
    EXPECT_NEAR(mid[0], 255 * a, 4);
    EXPECT_NEAR(mid[1], 128 * a, 4);
    EXPECT_LE(mid[2], 2);
    EXPECT_GT(mid[0], lastRed) << "brighter every frame";
    lastRed = mid[0];
  }
  EXPECT_FALSE(frame()) << "opaque, the step changes nothing any more";
  EXPECT_EQ(mid[0], 255);
}

TEST_F(SpriteFade, AColourChangeKeepsTheAlphaItWasGiven) {
  sprite->setAlpha(0.4f);
  frame();
  EXPECT_NEAR(mid[0], 102, 4);
  sprite->color = {0, 1, 0, sprite->alpha()};
  EXPECT_TRUE(frame());
  EXPECT_LE(mid[0], 2);
  EXPECT_NEAR(mid[1], 102, 4);
  sprite->setAlpha(0);
  EXPECT_TRUE(frame());
  EXPECT_EQ(mid[1], 0) << "alpha 0 is not drawn at all";
}

}  // namespace
}  // namespace mv
