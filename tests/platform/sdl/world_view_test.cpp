// What a real window (on a virtual display) shows of the world: sorting orders changed while the
// game runs, texts in the world among the sprites, and a skeleton playing its animations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/media.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/sdl/text.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "support/world_window.h"
#include "support/xvfb.h"

namespace mv {
namespace {

constexpr int W = 640, H = 360;  // 36 pixels a world unit with the camera below

struct Box {
  int x0 = W, y0 = H, x1 = -1, y1 = -1, count = 0;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  float cx() const { return (x0 + x1) / 2.0f; }
  float cy() const { return (y0 + y1) / 2.0f; }
};

class WorldView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_EQ(test::openQuietWindow(world, window, W, H), "");
    test::drawEveryFrame(world, *window);
    camera = test::addMainCamera(world, 5);
    world.assets().defineSprite("red", nlohmann::json::parse(R"({"shape": "roundbox", "radius": 0, "color": "#ff0000"})"));
    world.assets().defineSprite("blue", nlohmann::json::parse(R"({"shape": "roundbox", "radius": 0, "color": "#0000ff"})"));
  }
  void TearDown() override {
    world.setRenderHook(nullptr);
    if (window) window->close();
  }

  void frame() {
    shot = test::frameInWindow(world, *window);
    ASSERT_GT(shot.w, 0) << "the window closed";
  }
  SpriteRenderer* square(const char* sprite, Vec3 pos, float side, int order) {
    GameObject* o = world.createObject(sprite);
    o->setLocalPosition(pos);
    auto* r = o->addComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->size = {side, side};
    r->sortingOrder = order;
    return r;
  }
  TextMesh* words(const std::string& text, Vec3 pos, float size, Color color, int order) {
    GameObject* o = world.createObject("words");
    o->setLocalPosition(pos);
    auto* t = o->addComponent<TextMesh>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->sortingOrder = order;
    return t;
  }
  const uint8_t* at(int x, int y) const { return shot.at(x, y); }
  // The pixels of the last frame that `pick` accepts, with their bounding box.
  template <class F>
  Box where(F&& pick) const {
    Box b;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x)
        if (pick(shot.at(x, y))) {
          b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
          b.count++;
        }
    return b;
  }
  static bool red(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
  static bool blue(const uint8_t* p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }
  static bool yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }

  test::Xvfb xvfb{W, H};
  World world;
  std::unique_ptr<GameWindow> window;
  Camera* camera = nullptr;
  RgbaImage shot;
};

TEST_F(WorldView, SortingOrdersChangedWhileRunningTakeEffectInTheNextFrame) {
  SpriteRenderer* a = square("red", {0, 0, 0}, 4, 1);
  SpriteRenderer* b = square("blue", {0, 0, 0}, 4, 0);
  TextMesh* t = words("8", {0, 0, 0}, 3, {1, 1, 0, 1}, 2);
  frame();
  EXPECT_TRUE(red(at(W / 2 + 60, H / 2 + 60))) << "the higher order is on top";
  EXPECT_GT(where(yellow).count, 100) << "the text is over both";

  struct Step {
    int orderA, orderB, orderText;
    bool redOnTop, textShows;
  } steps[] = {{0, 1, 2, false, true}, {0, 1, -1, false, false}, {5, 1, 3, true, false}, {5, 1, 9, true, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.orderA) + "/" + std::to_string(s.orderB) + "/" + std::to_string(s.orderText));
    a->sortingOrder = s.orderA, b->sortingOrder = s.orderB, t->sortingOrder = s.orderText;
    frame();
    const uint8_t* p = at(W / 2 + 60, H / 2 + 60);  // inside both squares, clear of the digit
    EXPECT_TRUE(s.redOnTop ? red(p) : blue(p)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    if (s.textShows) {
      EXPECT_GT(where(yellow).count, 100);
    } else {
      EXPECT_EQ(where(yellow).count, 0) << "covered by a square of a higher order";
    }
  }
}

TEST_F(WorldView, ATextMeshIsShapedLikeEveryTextCentredOnItsObjectAndSizedInWorldUnits) {
  const std::string salam = "\u0633\u0644\u0627\u0645";  // joined letters, read right to left
  TextMesh* t = words(salam, {2, 1, 0}, 2, {1, 1, 0, 1}, 0);  // 72 pixels high at (392, 144)
  frame();
  Box ink = where(yellow);
  ASSERT_GT(ink.count, 300);
  EXPECT_NEAR(ink.cx(), W / 2 + 2 * 36, 6);
  EXPECT_NEAR(ink.cy(), H / 2 - 1 * 36, 14) << "the line box is centred, letters sit in it";
  // The width the UI's own text path gives this text at this size: one shaper for every text.
  TextEngine engine;
  TextStyle st;
  st.pixelSize = 72;
  st.rightToLeft = true;
  const int wanted = engine.measure(salam, st).first;
  EXPECT_NEAR(ink.width(), wanted, wanted * 0.15) << "joined letters, not four separate forms";

  // Starting or ending at the object instead.
  const float anchor = W / 2 + 2 * 36;
  t->alignment = "left";
  frame();
  Box left = where(yellow);
  EXPECT_NEAR(left.x0, anchor, 12) << "a letter's side bearing at most";
  EXPECT_NEAR(left.width(), ink.width(), 3);
  t->alignment = "right";
  frame();
  Box right = where(yellow);
  EXPECT_NEAR(right.x1, anchor, 12);
  EXPECT_NEAR(right.width(), ink.width(), 3);
  t->alignment = "center";

  // Twice the scale, twice the size; code changing the text shows at the next frame.
  t->gameObject().setLocalScale({2, 2, 1});
  t->text = "7";
  frame();
  Box seven = where(yellow);
  ASSERT_GT(seven.count, 100);
  EXPECT_NEAR(seven.cx(), W / 2 + 72, 8);
  EXPECT_GT(seven.height(), 72) << "a 144 pixel font";
  EXPECT_LT(seven.height(), 144);
  // Persian digits are a display choice of the field; the text stays "7".
  Box latin = seven;
  t->persianDigits = true;
  frame();
  Box persian = where(yellow);
  EXPECT_EQ(t->text, "7");
  EXPECT_GT(persian.count, 50);
  EXPECT_NE(persian.count, latin.count) << "another glyph";
}

TEST_F(WorldView, TheTigerCubPlaysItsWinAnimationOverItsParts) {
  ASSERT_EQ(world.scenes().addFromText({R"({"objects": [{"prefab": "babr", "position": [0, -1.5]}]})", "cub.json", nullptr}), "");
  camera->backgroundColor = {0.62f, 0.85f, 0.98f, 1};
  auto* s = world.findAny("babr")->getComponent<SkeletonAnimation>();
  s->SetAnimation("win");
  // The head's orange, a quarter of the hop up and at its top: the picture moves with the clip.
  auto fur = [](const uint8_t* p) { return p[0] > 220 && p[1] > 130 && p[1] < 190 && p[2] < 100; };
  for (int i = 0; i < 2; ++i) frame();
  const Box low = where(fur);
  for (int i = 0; i < 16; ++i) frame();  // 0.3 s: the top of the hop
  const Box high = where(fur);
  ASSERT_GT(low.count, 1000);
  EXPECT_LT(high.y0, low.y0 - 15) << "the cub jumped up (pixels count down from the top)";
  const char* out = std::getenv("MOLVAREN_SHOT_DIR");
  const std::filesystem::path file =
      std::filesystem::path(out ? out : MOLVAREN_BINARY_DIR) / "skeleton-babr.png";
  EXPECT_EQ(window->saveScreenshot(file), "");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace mv
