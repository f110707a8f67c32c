// What the window draws, read back pixel by pixel. SDL's software renderer draws into memory,
// so these run without a display.
#include "platform/sdl/renderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/line.h"
#include "platform/render.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

struct Px {
  int r, g, b;
};

class RendererTest : public ::testing::Test {
 protected:
  static constexpr int W = 400, H = 200;

  void SetUp() override {
    ASSERT_TRUE(text.ready()) << text.error();
    world.input().setScreenSize({W, H});
    camObj = world.createObject("Main Camera");
    camObj->setTag("MainCamera");
    camObj->setLocalPosition({0, 0, -10});
    cam = camObj->addComponent<Camera>();
    cam->orthographicSize = 5;  // 20 pixels a unit on a 200 pixel high screen
    cam->backgroundColor = {0, 0, 0, 1};
    sprite("red", R"({"shape": "roundbox", "radius": 0, "color": "#ff0000"})");
    sprite("blue", R"({"shape": "roundbox", "radius": 0, "color": "#0000ff"})");
    sprite("white", R"({"shape": "roundbox", "radius": 0})");
    sprite("tri", R"({"shape": "triangle", "color": "#00ff00"})");
  }
  void TearDown() override {
    if (renderer) {
      renderer.reset();
      SDL_DestroyRenderer(sdl);
      SDL_FreeSurface(surface);
    }
  }

  void sprite(const std::string& name, const char* json) { world.assets().defineSprite(name, nlohmann::json::parse(json)); }

  GameObject* thing(const std::string& sp, Vec3 pos, Vec2 size, int order = 0) {
    GameObject* o = world.createObject(sp);
    o->setLocalPosition(pos);
    auto* r = o->addComponent<SpriteRenderer>();
    r->sprite = sp;
    r->size = size;
    r->sortingOrder = order;
    return o;
  }

  // Draws the world onto an output of outW x outH pixels.
  void draw(int outW = W, int outH = H) {
    if (!renderer || surface->w != outW || surface->h != outH) {
      if (renderer) {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
      }
      surface = SDL_CreateRGBSurfaceWithFormat(0, outW, outH, 32, SDL_PIXELFORMAT_RGBA32);
      sdl = SDL_CreateSoftwareRenderer(surface);
      ASSERT_NE(sdl, nullptr) << SDL_GetError();
      renderer = std::make_unique<SdlRenderer>(sdl, text);
    }
    renderer->draw(world, ScreenMap::fit(W, H, outW, outH));
    SDL_RenderFlush(sdl);
  }
  // Pixel at (x, y) of the output, top-left origin.
  Px at(int x, int y) const {
    const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  static bool is(Px p, int r, int g, int b, int tol = 8) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
  }

  TextEngine text;
  World world;
  GameObject* camObj = nullptr;
  Camera* cam = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<SdlRenderer> renderer;
};

::testing::AssertionResult pxIs(Px p, int r, int g, int b) {
  if (std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is " << p.r << "," << p.g << "," << p.b << ", not " << r << "," << g
                                       << "," << b;
}
#define EXPECT_PX(p, r, g, b) EXPECT_TRUE(pxIs(p, r, g, b))

TEST_F(RendererTest, SpritesSitWhereTheCameraShowsThem) {
  cam->backgroundColor = {1, 1, 0, 1};
  thing("red", {5, 0, 0}, {2, 2});       // screen x 300, 40 px wide
  thing("blue", {-8, 3, 0}, {1, 1});     // screen (40, 40) from the top-left
  GameObject* far = thing("red", {20, 0, 0}, {2, 2});  // off the view
  draw();
  EXPECT_PX(at(300, 100), 255, 0, 0);
  EXPECT_PX(at(282, 82), 255, 0, 0);
  EXPECT_PX(at(323, 100), 255, 255, 0);
  EXPECT_PX(at(300, 123), 255, 255, 0);
  EXPECT_PX(at(40, 40), 0, 0, 255);
  EXPECT_PX(at(40, 52), 255, 255, 0);
  EXPECT_EQ(renderer->stats().sprites, 2) << "the sprite outside the view is not drawn";
  (void)far;

  // The same frame on an output twice the size: everything scales with it.
  draw(2 * W, 2 * H);
  EXPECT_PX(at(600, 200), 255, 0, 0);
  EXPECT_PX(at(646, 200), 255, 255, 0);
  // An output of another shape: bars on the sides, the picture in the middle.
  draw(600, 200);
  EXPECT_PX(at(50, 100), 0, 0, 0);
  EXPECT_PX(at(550, 100), 0, 0, 0);
  EXPECT_PX(at(100 + 300, 100), 255, 0, 0);
}

TEST_F(RendererTest, APictureLargerThanTheBoundIsRefusedBeforeItIsDecoded) {
  TempDir dir("renderer");
  for (int w : {kLargestPictureSide, kLargestPictureSide + 1}) {
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, w, 2, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(img, nullptr);
    SDL_FillRect(img, nullptr, SDL_MapRGBA(img->format, 0, 0, 255, 255));
    const std::string name = "wide" + std::to_string(w) + ".png";
    ASSERT_EQ(IMG_SavePNG(img, (dir.path() / name).c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(img);
    sprite(name, ("{\"png\": \"" + name + "\"}").c_str());
    thing(name, {0, 0, 0}, {4, 4});
  }
  world.assets().setRoot(dir.path());
  draw();
  const std::string refused = "error: sprite \"wide4097.png\": cannot load wide4097.png: 4097 x 2 pixels, at most 4096 a side";
  EXPECT_TRUE(world.log().contains(refused)) << ::testing::PrintToString(world.log().lines());
  EXPECT_FALSE(world.log().contains("wide4096.png")) << "a picture at the bound loads";
  EXPECT_PX(at(W / 2, H / 2), 0, 0, 255);
}

TEST_F(RendererTest, ViewportRectangleLetterboxes) {
  // The letterbox of a 4:3 screen: a quarter of the height in bars.
  cam->backgroundColor = {0, 1, 1, 1};
  cam->rect = {0, 0.125f, 1, 0.75f};
  draw();
  EXPECT_PX(at(200, 10), 0, 0, 0);
  EXPECT_PX(at(200, 190), 0, 0, 0);
  EXPECT_PX(at(200, 30), 0, 255, 255);
  EXPECT_PX(at(200, 170), 0, 255, 255);
}

TEST_F(RendererTest, SortingOrderThenDistanceThenSceneOrder) {
  struct Case {
    int orderA, orderB;
    float zA, zB;
    const char* top;
  } cases[] = {
      {1, 0, 0, 0, "A"},   // higher sorting order wins although A was made first
      {0, 0, 0, 0, "B"},   // same order: later in scene order
      {0, 0, -1, 0, "A"},  // same order: nearer the camera
      {-2, 3, -5, 5, "B"},
  };
  for (auto& c : cases) {
    world.clearAll();
    SetUp();
    thing("red", {0, 0, c.zA}, {2, 2}, c.orderA);   // A
    thing("blue", {0, 0, c.zB}, {2, 2}, c.orderB);  // B
    draw();
    Px p = at(200, 100);
    if (std::string(c.top) == "A") {
      EXPECT_PX(p, 255, 0, 0);
    } else {
      EXPECT_PX(p, 0, 0, 255);
    }
  }
}

TEST_F(RendererTest, RotationScaleFlipColourAndAlpha) {
  GameObject* bar = thing("white", {0, 0, 0}, {4, 1});
  bar->setLocalRotation(90);
  draw();
  EXPECT_PX(at(200, 100 - 30), 255, 255, 255) << "a wide bar turned a quarter stands upright";
  EXPECT_PX(at(200 + 30, 100), 0, 0, 0);

  bar->setLocalRotation(0);
  bar->setLocalScale({0.5f, 2, 1});  // 2 x 2 units
  auto* r = bar->getComponent<SpriteRenderer>();
  r->color = {0, 1, 0, 0.5f};
  draw();
  EXPECT_PX(at(200, 100 - 15), 0, 128, 0) << "tinted green, half transparent over black";
  EXPECT_PX(at(200 + 25, 100), 0, 0, 0);

  world.destroy(bar);
  GameObject* t = thing("tri", {0, 0, 0}, {4, 4});
  draw();
  EXPECT_PX(at(200, 100 - 36), 0, 255, 0) << "apex up";
  EXPECT_PX(at(200, 100 + 36), 0, 255, 0);
  EXPECT_PX(at(200 - 36, 100 + 36), 0, 255, 0);
  EXPECT_PX(at(200 - 36, 100 - 36), 0, 0, 0);
  t->getComponent<SpriteRenderer>()->flipY = true;
  draw();
  EXPECT_PX(at(200 - 36, 100 - 36), 0, 255, 0) << "flipped: apex down";
  EXPECT_PX(at(200 - 36, 100 + 36), 0, 0, 0);
  t->getComponent<SpriteRenderer>()->flipY = false;
  t->setLocalScale({1, -1, 1});
  draw();
  EXPECT_PX(at(200 - 36, 100 - 36), 0, 255, 0) << "a negative scale flips too";
}

// A pen drawing a stroke through the given world points, one frame each.
TrailRenderer* stroke(World& world, std::initializer_list<Vec3> through, float width, Color color) {
  GameObject* pen = world.createObject("pen");
  auto* t = pen->addComponent<TrailRenderer>();
  t->time = 0;
  t->minVertexDistance = 0.05f;
  t->startWidth = t->endWidth = width;
  t->startColor = t->endColor = color;
  for (Vec3 p : through) {
    pen->setLocalPosition(p);
    world.runFrame();
  }
  return t;
}

TEST_F(RendererTest, ATrailIsAStripWithRoundEndsWhereTheCameraShowsIt) {
  // The camera one unit right and up: world (x, y) shows at output (180 + 20x, 120 - 20y).
  camObj->setLocalPosition({1, 1, -10});
  TrailRenderer* t = stroke(world, {{-5, 0, 0}, {-2.5f, 0, 0}, {0, 0, 0}, {2.5f, 0, 0}, {5, 0, 0}}, 1, {1, 0, 0, 1});
  ASSERT_EQ(t->pointCount(), 5u);
  draw();
  EXPECT_EQ(renderer->stats().trails, 1);
  for (int x : {80, 150, 180, 230, 280}) {
    SCOPED_TRACE(x);
    EXPECT_PX(at(x, 120), 255, 0, 0);
    EXPECT_PX(at(x, 120 - 7), 255, 0, 0) << "within half the width (10 px)";
    EXPECT_PX(at(x, 120 + 13), 0, 0, 0) << "beside the line";
    EXPECT_PX(at(x, 120 - 13), 0, 0, 0);
  }
  // Both ends are half circles of radius 10 px about the first and last points (x 80 and 280):
  // just past an end is covered, the corner a square end would have is not.
  for (int dir : {-1, 1}) {
    SCOPED_TRACE(dir);
    const int end = dir > 0 ? 280 : 80;
    EXPECT_PX(at(end + dir * 7, 120), 255, 0, 0);
    EXPECT_PX(at(end + dir * 5, 120 - 6), 255, 0, 0);
    EXPECT_PX(at(end + dir * 9, 120 - 9), 0, 0, 0);
    EXPECT_PX(at(end + dir * 9, 120 + 9), 0, 0, 0);
    EXPECT_PX(at(end + dir * 13, 120), 0, 0, 0);
  }

  // A single point (a tap) is a round dot.
  world.destroy(&t->gameObject());
  stroke(world, {{0, -3, 0}}, 1, {0, 1, 0, 1});
  draw();
  EXPECT_PX(at(180, 180), 0, 255, 0);
  EXPECT_PX(at(180 + 6, 180 + 6), 0, 255, 0);
  EXPECT_PX(at(180 + 9, 180 - 9), 0, 0, 0);
  EXPECT_PX(at(180 + 12, 180), 0, 0, 0);
}

TEST_F(RendererTest, TrailWidthAndColourRunFromTheNewestPointToTheOldestAndFadeWithAge) {
  // Drawn right to left: the newest point is the left end (output x 100), the oldest the right
  // (x 300); width 1 unit (20 px) there, 0.2 units (4 px) here.
  TrailRenderer* t = stroke(world, {{5, 0, 0}, {2.5f, 0, 0}, {0, 0, 0}, {-2.5f, 0, 0}, {-5, 0, 0}}, 1, {1, 0, 0, 1});
  t->endWidth = 0.2f;
  t->endColor = {0, 0, 1, 1};
  draw();
  EXPECT_PX(at(104, 100), 250, 0, 5);
  EXPECT_PX(at(200, 100), 128, 0, 128);
  EXPECT_PX(at(296, 100), 5, 0, 250);
  EXPECT_PX(at(110, 100 - 8), 242, 0, 13) << "wide at the newest point";
  EXPECT_PX(at(290, 100 - 6), 0, 0, 0) << "thin at the oldest";

  // With a time of 2 s each point fades linearly: one second old, half of its colour shows over
  // the black background. The ends are the newest and oldest by a few frames only.
  t->time = 2;
  t->endColor = t->startColor;
  for (int i = 0; i < 56; ++i) world.runFrame();  // the oldest is 60 frames old now
  ASSERT_EQ(t->pointCount(), 5u);
  draw();
  EXPECT_NEAR(at(296, 100).r, 128, 6);
  EXPECT_NEAR(at(104, 100).r, 128 + 4 * 255 / 120, 6);
  for (int i = 0; i < 70; ++i) world.runFrame();  // the newest is past 2 s old too
  EXPECT_EQ(t->pointCount(), 0u);
  draw();
  EXPECT_EQ(renderer->stats().trails, 0);
  EXPECT_PX(at(200, 100), 0, 0, 0);
}

TEST_F(RendererTest, ACurvedTrailFollowsItsPointsClosely) {
  // A circle of radius 3 units (60 px) from 120 points, 4 px wide: every part of the ring is
  // drawn, and nothing 5 px inside or outside it.
  GameObject* pen = world.createObject("pen");
  auto* t = pen->addComponent<TrailRenderer>();
  t->time = 0;
  t->minVertexDistance = 0.01f;
  t->startWidth = t->endWidth = 0.2f;
  t->startColor = t->endColor = {1, 1, 1, 1};
  for (int i = 0; i <= 120; ++i) {
    const float a = 2 * 3.14159265f * i / 120;
    pen->setLocalPosition({3 * std::cos(a), 3 * std::sin(a), 0});
    world.runFrame();
  }
  draw();
  for (int deg = 1; deg < 360; deg += 7) {
    SCOPED_TRACE(deg);
    const float a = deg * 3.14159265f / 180;
    auto ring = [&](float r) { return at(static_cast<int>(200 + r * std::cos(a)), static_cast<int>(100 - r * std::sin(a))); };
    EXPECT_GT(ring(60).r, 200);
    EXPECT_PX(ring(54), 0, 0, 0);
    EXPECT_PX(ring(66), 0, 0, 0);
  }
}

TEST_F(RendererTest, TrailsTakeTheirPlaceAmongSpritesBySortingOrder) {
  thing("blue", {-2, 0, 0}, {2, 2}, -1);  // under the trail
  thing("white", {2, 0, 0}, {2, 2}, 1);   // over it
  TrailRenderer* t = stroke(world, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}, 0.5f, {1, 0, 0, 1});
  draw();
  EXPECT_PX(at(160, 100), 255, 0, 0);
  EXPECT_PX(at(160, 100 - 15), 0, 0, 255);
  EXPECT_PX(at(240, 100), 255, 255, 255);
  t->sortingOrder = 2;
  // A second trail right after it in the drawing order: both show, each where it belongs.
  stroke(world, {{0, -4, 0}, {0, 4, 0}}, 0.5f, {0, 1, 0, 1})->sortingOrder = 2;
  draw();
  EXPECT_EQ(renderer->stats().trails, 2);
  EXPECT_PX(at(240, 100), 255, 0, 0);
  EXPECT_PX(at(200, 30), 0, 255, 0);
  EXPECT_PX(at(200, 170), 0, 255, 0);
  EXPECT_PX(at(212, 30), 0, 0, 0);
  // Behind the camera it is not drawn.
  t->sortingOrder = 0;
  camObj->setLocalPosition({0, 0, 1});
  draw();
  EXPECT_PX(at(100, 100), 0, 0, 0);
}

// A renderer that has drawn a trail frame after frame shows the same as one that sees the world
// for the first time, whatever happened to the trail or the camera in between: the strip a
// renderer keeps between frames never shows points that are gone nor misses ones that came.
struct TrailHistory {
  const char* name;
  std::function<void(GameObject& pen, TrailRenderer& trail, GameObject& cam, Camera& camera, int frame)> step;
};

class TrailFrameAfterFrame : public RendererTest, public ::testing::WithParamInterface<TrailHistory> {
 protected:
  // The output of a renderer made just now for the world as it stands, as RGB triples.
  std::vector<Px> freshPicture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    std::vector<Px> out;
    {
      SdlRenderer fresh(r, text);
      fresh.draw(world, ScreenMap::fit(W, H, W, H), false);
      SDL_RenderFlush(r);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
          out.push_back({p[0], p[1], p[2]});
        }
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
    return out;
  }
};

TEST_P(TrailFrameAfterFrame, ShowsWhatAFreshRendererShows) {
  GameObject* pen = world.createObject("pen");
  auto* t = pen->addComponent<TrailRenderer>();
  t->time = 1;
  t->minVertexDistance = 0.05f;
  t->startWidth = 0.8f, t->endWidth = 0.3f;
  t->startColor = {1, 0.2f, 0, 1}, t->endColor = {0, 0.4f, 1, 1};
  int litEver = 0;
  for (int f = 0; f < 200; ++f) {
    GetParam().step(*pen, *t, *camObj, *cam, f);
    world.runFrame();
    draw();
    if (f % 20 != 19) continue;
    // An edge may fall a pixel further in or out (the strip can pass through other points of a
    // nearly straight run than a fresh one picks), nothing more: a pixel differs when no pixel
    // next to it in the fresh picture looks like it.
    const std::vector<Px> fresh = freshPicture();
    std::vector<Px> kept;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) kept.push_back(at(x, y));
    // Both ways: a pixel of either picture that the other has nothing like next to it.
    auto unlike = [](const std::vector<Px>& a, const std::vector<Px>& b) {
      int n = 0;
      for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
          const Px p = a[y * W + x];
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) {
              const Px q = b[(y + dy) * W + x + dx];
              near = is(p, q.r, q.g, q.b, 40);
            }
          n += !near;
        }
      return n;
    };
    int lit = 0;
    for (const Px& p : fresh) lit += p.r + p.g + p.b > 60;
    litEver += lit;
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_LE(unlike(kept, fresh), 10) << lit << " pixels lit";
    EXPECT_LE(unlike(fresh, kept), 10) << lit << " pixels lit";
  }
  EXPECT_GT(litEver, 3000) << "the stroke showed";
}

// The pen's path: a circle of radius 3 about the origin, a turn in 150 frames.
Vec3 onCircle(int frame, float shift = 0) {
  const float a = 2 * 3.14159265f * frame / 150;
  return {3 * std::cos(a) + shift, 3 * std::sin(a), 0};
}

INSTANTIATE_TEST_SUITE_P(Renderer, TrailFrameAfterFrame, ::testing::Values(
    TrailHistory{"PointsAgeOutAtTheTail", [](GameObject& pen, TrailRenderer&, GameObject&, Camera&, int f) {
      pen.setLocalPosition(onCircle(f));
    }},
    TrailHistory{"ClearedAndJumpedEveryFiftyFrames", [](GameObject& pen, TrailRenderer& t, GameObject&, Camera&, int f) {
      t.time = 0;
      if (f % 50 == 49) t.Clear();
      pen.setLocalPosition(onCircle(f, f / 50 % 2 ? 4.0f : -4.0f));
    }},
    TrailHistory{"EmittingOffForAWhile", [](GameObject& pen, TrailRenderer& t, GameObject&, Camera&, int f) {
      t.emitting = f < 50 || (f >= 130 && f < 170);
      pen.setLocalPosition(onCircle(f));
    }},
    TrailHistory{"AgedOutWholeThenDrawingAgain", [](GameObject& pen, TrailRenderer&, GameObject&, Camera&, int f) {
      // Still from frame 60 to 130: nothing is left by frame 120.
      pen.setLocalPosition(onCircle(f < 60 ? f : f < 130 ? 60 : f - 70));
    }},
    TrailHistory{"TheCameraZooms", [](GameObject& pen, TrailRenderer&, GameObject&, Camera& cam, int f) {
      cam.orthographicSize = 5 - 2.0f * (f / 40 % 2);
      pen.setLocalPosition(onCircle(f));
    }},
    TrailHistory{"TheCameraMovesTheObjectStaysStill", [](GameObject& pen, TrailRenderer&, GameObject& cam, Camera&, int f) {
      pen.setLocalPosition(onCircle(std::min(f, 50)));
      cam.setLocalPosition({0.05f * f - 4, 0, -10});
    }},
    TrailHistory{"TheObjectMovesTheCameraStaysStill", [](GameObject& pen, TrailRenderer&, GameObject&, Camera&, int f) {
      pen.setLocalPosition({-8 + 0.08f * f, 2 * std::sin(f * 0.1f), 0});
    }}),
    [](const ::testing::TestParamInfo<TrailHistory>& info) { return std::string(info.param.name); });

class UiRendererTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    canvasObj = world.createObject("Canvas");
    canvas = canvasObj->addComponent<Canvas>();
    canvas->referenceResolution = {800, 400};  // half size on this screen
  }
  Image* image(Vec3 canvasPos, Vec2 size, Color c, GameObject* parent = nullptr) {
    GameObject* o = world.createObject("image", parent ? parent : canvasObj);
    o->setLocalPosition(canvasPos);
    auto* img = o->addComponent<Image>();
    img->size = size;
    img->color = c;
    return img;
  }
  GameObject* canvasObj = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiRendererTest, CanvasScalesFromItsReferenceResolution) {
  image({200, 0, 0}, {200, 100}, {1, 0, 0, 1});  // 100 x 50 pixels centred at (300, 100)
  thing("blue", {0, 0, 0}, {40, 40});               // the world behind the UI
  draw();
  EXPECT_PX(at(300, 100), 255, 0, 0);
  EXPECT_PX(at(252, 78), 255, 0, 0);
  EXPECT_PX(at(356, 100), 0, 0, 255);
  EXPECT_PX(at(300, 130), 0, 0, 255);
}

TEST_F(UiRendererTest, ACanvasIsDrawnAndTouchedOnlyInTheMainCamerasViewport) {
  // The camera keeps the middle half of the height (y 50 .. 150 from the top); the canvas of
  // 800 x 200 fits it at half size.
  cam->rect = {0, 0.25f, 1, 0.5f};
  cam->backgroundColor = {0, 1, 0, 1};
  canvas->referenceResolution = {800, 200};
  Image* back = image({0, 0, 0}, {1600, 800}, {1, 0, 0, 1});  // reaches far past the viewport
  Image* btn = image({300, 50, 0}, {100, 50}, {0, 0, 1, 1});    // 50 x 25 px centred at (350, 75)
  Image* edge = image({-300, 100, 0}, {100, 100}, {0, 0, 1, 1});  // half above the viewport
  back->raycastTarget = false;
  draw();
  EXPECT_PX(at(200, 20), 0, 0, 0) << "the bar above stays bare";
  EXPECT_PX(at(200, 180), 0, 0, 0) << "the bar below stays bare";
  EXPECT_PX(at(200, 100), 255, 0, 0);
  EXPECT_PX(at(350, 75), 0, 0, 255);
  EXPECT_PX(at(320, 75), 255, 0, 0);
  EXPECT_TRUE(btn->containsScreenPoint({350, 125}));
  EXPECT_FALSE(btn->containsScreenPoint({320, 125}));
  // Where the half-seen button is drawn it is touched; in the bar it is neither.
  EXPECT_PX(at(50, 60), 0, 0, 255);
  EXPECT_TRUE(edge->containsScreenPoint({50, 140}));
  EXPECT_PX(at(50, 40), 0, 0, 0);
  EXPECT_FALSE(edge->containsScreenPoint({50, 160}));
  EXPECT_EQ(UiInput::topmostAt(world, {50, 160}), nullptr);
}

TEST_F(UiRendererTest, AGlyphSpriteKeepsTheShapeOfItsCharacterInAnyBox) {
  // The cross of a round close button: its ink is as wide as it is high, whatever the box.
  sprite("cross", R"({"shape": "glyph", "text": "×", "color": "#ffffff"})");
  struct Case {
    Vec2 size;  // canvas units; half as many pixels
  } cases[] = {{{160, 160}}, {{360, 120}}, {{120, 300}}};
  for (auto& c : cases) {
    Image* img = image({0, 0, 0}, c.size, {1, 1, 1, 1});
    img->sprite = "cross";
    draw();
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (at(x, y).r > 128) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GE(x1, x0) << "nothing drawn in a box of " << c.size.x << "x" << c.size.y;
    const float inkW = static_cast<float>(x1 - x0 + 1), inkH = static_cast<float>(y1 - y0 + 1);
    EXPECT_NEAR(inkW / inkH, 1.0f, 0.2f) << "box " << c.size.x << "x" << c.size.y << ": ink " << inkW << "x" << inkH;
    // Centred in its box, and inside it.
    EXPECT_NEAR((x0 + x1) / 2.0f, W / 2.0f, 3) << c.size.x << "x" << c.size.y;
    EXPECT_NEAR((y0 + y1) / 2.0f, H / 2.0f, 4) << c.size.x << "x" << c.size.y;
    EXPECT_LE(inkW, c.size.x / 2 + 1);
    EXPECT_LE(inkH, c.size.y / 2 + 1);
    img->gameObject().setActive(false);
  }
}

TEST_F(UiRendererTest, FillsHorizontalVerticalAndRadial) {
  struct Case {
    const char* method;
    int origin;
    float amount;
    std::vector<std::pair<int, int>> filled, empty;  // offsets from the centre, 40 px box
  } cases[] = {
      {"horizontal", 0, 0.25f, {{-15, 0}}, {{-5, 0}, {15, 0}}},
      {"horizontal", 1, 0.25f, {{15, 0}}, {{5, 0}, {-15, 0}}},
      {"vertical", 0, 0.5f, {{0, 10}, {-15, 15}}, {{0, -10}}},
      {"vertical", 1, 0.5f, {{0, -10}}, {{0, 10}}},
      // Clockwise from the top: a quarter is the top-right quadrant.
      {"radial", 2, 0.25f, {{10, -10}, {18, -3}}, {{-10, -10}, {10, 10}, {-10, 10}}},
      {"radial", 2, 0.75f, {{10, -10}, {10, 10}, {-10, 10}}, {{-10, -10}}},
      {"radial", 0, 0.5f, {{-10, 10}, {-10, -10}}, {{10, 10}, {10, -10}}},  // from the bottom, the left half
  };
  for (auto& c : cases) {
    world.clearAll();
    SetUp();
    Image* img = image({0, 0, 0}, {80, 80}, {1, 1, 1, 1});
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    draw();
    for (auto [dx, dy] : c.filled) EXPECT_PX(at(200 + dx, 100 + dy), 255, 255, 255) << c.method << c.origin << " " << dx << "," << dy;
    for (auto [dx, dy] : c.empty) EXPECT_PX(at(200 + dx, 100 + dy), 0, 0, 0) << c.method << c.origin << " " << dx << "," << dy;
  }
}

TEST_F(UiRendererTest, ProgressBarsMoveSmoothlyToTheirValue) {
  Image* img = image({0, 0, 0}, {400, 40}, {1, 1, 1, 1});
  img->fillMethod = "horizontal";
  img->fillAmount = 0;
  draw();
  EXPECT_PX(at(110, 100), 0, 0, 0);
  img->fillAmount = 1;
  draw();
  // One frame later the bar is on its way, not there: the fill edge lies inside the bar.
  int edge = 100;
  while (edge < 300 && is(at(edge + 1, 100), 255, 255, 255)) ++edge;
  EXPECT_GT(edge, 110);
  EXPECT_LT(edge, 290);
  for (int i = 0; i < 40; ++i) draw();
  EXPECT_PX(at(298, 100), 255, 255, 255) << "and it arrives";
}

TEST_F(UiRendererTest, TextsDrawInsideTheirBoxInTheirColour) {
  GameObject* o = world.createObject("label", canvasObj);
  auto* t = o->addComponent<RtlText>();
  t->text = "\u0633\u0644\u0627\u0645";
  t->fontSize = 60;
  t->size = {400, 120};
  t->color = {1, 0.5f, 0, 1};
  draw();
  // The box is 200 x 60 pixels around the centre.
  int ink = 0, outside = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Px p = at(x, y);
      bool lit = p.r > 128;
      bool inBox = x >= 100 && x < 300 && y >= 70 && y < 130;
      if (lit) (inBox ? ink : outside)++;
      if (lit && p.r > 240) {
        EXPECT_NEAR(p.g, 128, 12) << "orange, as asked";
      }
    }
  EXPECT_GT(ink, 200);
  EXPECT_EQ(outside, 0);

  // Too long for one line at this size: it wraps and shrinks but stays in its box.
  t->text = "\u0633\u0644\u0627\u0645 \u0633\u0644\u0627\u0645 \u0633\u0644\u0627\u0645 \u0633\u0644\u0627\u0645 \u0633\u0644\u0627\u0645";
  t->size = {400, 200};
  draw();
  outside = 0, ink = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool lit = at(x, y).r > 128;
      bool inBox = x >= 100 && x < 300 && y >= 50 && y < 150;
      if (lit) (inBox ? ink : outside)++;
    }
  EXPECT_GT(ink, 400);
  EXPECT_EQ(outside, 0);
}

TEST_F(UiRendererTest, ScrollViewsClipTheirContentAndHigherCanvasesLieOnTop) {
  GameObject* view = world.createObject("view", canvasObj);
  view->addComponent<Image>()->size = {200, 200};  // 100 x 100 pixels, black
  view->getComponent<Image>()->color = {0, 0, 0, 1};
  GameObject* content = world.createObject("content", view);
  auto* sr = view->addComponent<ScrollRect>();
  sr->content = Ref<GameObject>(content);
  image({0, 0, 0}, {600, 100}, {0, 1, 0, 1}, content);  // 300 px wide strip, wider than the view
  draw();
  EXPECT_PX(at(200, 100), 0, 255, 0);
  EXPECT_PX(at(240, 100), 0, 255, 0);
  EXPECT_PX(at(270, 100), 0, 0, 0) << "outside the viewport the strip is cut";

  GameObject* top = world.createObject("top canvas");
  auto* c2 = top->addComponent<Canvas>();
  c2->referenceResolution = {800, 400};
  c2->sortingOrder = 5;
  image({0, 0, 0}, {40, 40}, {1, 0, 0, 1}, top);
  // A later graphic of the lower canvas still lies below the higher canvas.
  image({0, 0, 0}, {60, 60}, {0, 0, 1, 1});
  draw();
  EXPECT_PX(at(200, 100), 255, 0, 0);
  EXPECT_PX(at(200 + 13, 100), 0, 0, 255);
}

TEST_F(RendererTest, UnknownAndBrokenSpritesAreReportedOnce) {
  thing("nothing", {0, 0, 0}, {1, 1});
  sprite("broken", R"({"shape": "polygon", "points": [[0, 0]]})");
  thing("broken", {1, 0, 0}, {1, 1});
  draw();
  draw();
  int unknown = 0, broken = 0;
  for (auto& l : world.log().lines()) {
    unknown += l == "error: sprite \"nothing\" is not in the sprite table";
    broken += l.rfind("error: sprite \"broken\": a polygon needs at least 3 points", 0) == 0;
  }
  EXPECT_EQ(unknown, 1);
  EXPECT_EQ(broken, 1);
}

// A line renderer on its own object, through the given points, `width` wide.
LineRenderer* line(World& world, std::vector<Vec3> through, float width, Color color, int caps) {
  GameObject* o = world.createObject("line");
  auto* l = o->addComponent<LineRenderer>();
  l->positions = std::move(through);
  l->startWidth = l->endWidth = width;
  l->startColor = l->endColor = color;
  l->numCapVertices = caps;
  return l;
}

TEST_F(RendererTest, ALineIsAStripBetweenItsPointsWithRoundEndsWhenItHasCapVertices) {
  // World (x, y) shows at output (200 + 20x, 100 - 20y); the line is 1 unit (20 px) wide.
  LineRenderer* l = line(world, {{-5, 0, 0}, {5, 0, 0}}, 1, {1, 0, 0, 1}, 0);
  draw();
  EXPECT_EQ(renderer->stats().lines, 1);
  for (int x : {102, 150, 200, 298}) {
    SCOPED_TRACE(x);
    EXPECT_PX(at(x, 100), 255, 0, 0);
    EXPECT_PX(at(x, 100 - 8), 255, 0, 0) << "within half the width";
    EXPECT_PX(at(x, 100 + 13), 0, 0, 0) << "beside the line";
  }
  EXPECT_PX(at(100 - 4, 100), 0, 0, 0) << "without cap vertices the ends are square";
  EXPECT_PX(at(300 + 4, 100), 0, 0, 0);

  l->numCapVertices = 50;
  draw();
  for (int dir : {-1, 1}) {
    SCOPED_TRACE(dir);
    const int end = dir > 0 ? 300 : 100;
    EXPECT_PX(at(end + dir * 7, 100), 255, 0, 0);
    EXPECT_PX(at(end + dir * 5, 100 - 6), 255, 0, 0);
    EXPECT_PX(at(end + dir * 9, 100 - 9), 0, 0, 0) << "a half circle, not a square";
    EXPECT_PX(at(end + dir * 13, 100), 0, 0, 0);
  }

  // A line whose two points are one (a finger put down) is a round dot.
  l->positions = {{0, 0, 0}, {0, 0, 0}};
  draw();
  for (auto [dx, dy] : {std::pair{0, 0}, {5, 5}, {-5, 5}, {5, -5}, {-8, 0}, {0, 8}}) EXPECT_PX(at(200 + dx, 100 + dy), 255, 0, 0);
  EXPECT_PX(at(200 + 12, 100), 0, 0, 0);
  EXPECT_PX(at(200 + 9, 100 + 9), 0, 0, 0) << "round";
  // Fewer than two points, or points behind the camera, draw nothing.
  l->positions = {{0, 0, 0}};
  l->numCapVertices = 0;
  draw();
  EXPECT_PX(at(200, 100), 0, 0, 0);
}

TEST_F(RendererTest, LineWidthAndColourRunAlongItsLengthAndAGradientWins) {
  LineRenderer* l = line(world, {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}}, 1, {1, 0, 0, 1}, 0);
  l->endWidth = 0.2f;
  l->endColor = {0, 0, 1, 1};
  draw();
  EXPECT_PX(at(104, 100), 250, 0, 5);
  EXPECT_PX(at(200, 100), 128, 0, 128);
  EXPECT_PX(at(296, 100), 5, 0, 250);
  EXPECT_PX(at(110, 100 - 8), 242, 0, 13) << "wide at the first point";
  EXPECT_PX(at(290, 100 - 6), 0, 0, 0) << "thin at the last";

  Gradient g;
  g.colorKeys = {{{0, 1, 0, 1}, 0}, {{0, 1, 0, 1}, 0.5f}, {{1, 1, 1, 1}, 1}};
  g.alphaKeys = {{1, 0}, {0, 1}};
  l->setColorGradient(g);
  draw();
  EXPECT_PX(at(150, 100), 0, 191, 0) << "green, three quarters opaque over black";
  EXPECT_PX(at(250, 100), 32, 64, 32) << "half way from green to white, a quarter opaque";
}

TEST_F(RendererTest, LinePointsInLocalSpaceMoveWithTheirObjectAndLinesSortAmongSprites) {
  thing("blue", {-2, 0, 0}, {2, 2}, -1);  // under the line
  thing("white", {2, 0, 0}, {2, 2}, 12);  // over it
  LineRenderer* l = line(world, {{-5, 0, 0}, {5, 0, 0}}, 0.5f, {1, 0, 0, 1}, 0);
  l->sortingOrder = 10;
  l->useWorldSpace = false;
  l->gameObject().setLocalPosition({0, 2, 0});
  l->gameObject().setLocalScale({0.5f, 1, 1});
  draw();
  EXPECT_PX(at(200, 60), 255, 0, 0) << "two units up";
  EXPECT_PX(at(200, 100), 0, 0, 0);
  EXPECT_PX(at(145, 60), 0, 0, 0) << "half as long: it ends 2.5 units from the middle";
  l->gameObject().setLocalPosition({0, 0, 0});
  draw();
  EXPECT_PX(at(160, 100), 255, 0, 0);
  EXPECT_PX(at(160, 100 - 15), 0, 0, 255);
  EXPECT_PX(at(240, 100), 255, 255, 255);
  // In world space the same points stand where they say, wherever the object is.
  l->useWorldSpace = true;
  l->gameObject().setLocalPosition({0, 3, 0});
  l->sortingOrder = 20;
  draw();
  EXPECT_PX(at(240, 100), 255, 0, 0);
  EXPECT_PX(at(295, 100), 255, 0, 0);
}

TEST_F(RendererTest, LinesAndTrailsNextToEachOtherInTheDrawingOrderKeepTheirOrder) {
  // A line, then a trail over it, then a line over that, all crossing at the middle.
  LineRenderer* under = line(world, {{-5, 0, 0}, {5, 0, 0}}, 1, {1, 0, 0, 1}, 0);
  under->sortingOrder = 1;
  TrailRenderer* t = stroke(world, {{0, -4, 0}, {0, 4, 0}}, 1, {0, 1, 0, 1});
  t->sortingOrder = 2;
  LineRenderer* over = line(world, {{-4, -4, 0}, {4, 4, 0}}, 0.5f, {0, 0, 1, 1}, 0);
  over->sortingOrder = 3;
  draw();
  EXPECT_EQ(renderer->stats().lines, 2);
  EXPECT_EQ(renderer->stats().trails, 1);
  EXPECT_PX(at(200, 100), 0, 0, 255);
  EXPECT_PX(at(192, 92), 0, 255, 0) << "the trail lies over the first line";
  EXPECT_PX(at(150, 100), 255, 0, 0);
}

TEST(TextureSizes, StepByAFewPercent) {
  int last = 0, steps = 0;
  for (float px = 30; px < 1000; px += 1) {
    int s = textureSizeFor(px);
    EXPECT_GE(s, px);
    EXPECT_LE(s, px * 1.08f + 1);
    if (s != last) steps++, last = s;
  }
  EXPECT_LT(steps, 60) << "a sprite growing from 30 to 1000 pixels reuses a few dozen pictures";
  EXPECT_EQ(textureSizeFor(12.2f), 13);
}

}  // namespace
}  // namespace mv
