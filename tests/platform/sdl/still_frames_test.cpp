// A real window (on a virtual display) draws and presents a frame only when its picture changed:
// every kind of visible change draws the next frame, a still picture or a change nobody sees
// draws nothing, something moving draws every frame, and a window the desktop exposed or
// resized is drawn again. What a drawn frame shows is the whole picture of that moment.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "support/world_window.h"
#include "support/xvfb.h"

namespace mv {
namespace {

constexpr int W = 320, H = 180;  // 18 pixels a world unit with the camera below

// Moves its object by a few pixels every frame, from a routine.
class Drifter : public Component {
  MV_CLASS(Drifter)
 public:
  void start() override { startRoutine(drift()); }
  Routine drift() {
    for (;;) {
      gameObject().setLocalPosition(gameObject().localPosition() + Vec3{0.25f, 0, 0});
      co_await NextFrame{};
    }
  }
};
MV_REGISTER(Drifter, c) {}

// Some frames after it starts, turns a sprite blue by writing its field directly, as game code
// does, and nothing else.
class LateBlue : public Component {
  MV_CLASS(LateBlue)
 public:
  Ref<SpriteRenderer> target;
  void start() override { startRoutine(later()); }
  Routine later() {
    for (int i = 0; i < 6; ++i) co_await NextFrame{};
    if (SpriteRenderer* r = target.get()) r->sprite = "blue";
  }
};
MV_REGISTER(LateBlue, c) { c.field("target", &LateBlue::target); }

struct Scene {
  GameObject* cameraObject = nullptr;
  Camera* camera = nullptr;
  SpriteRenderer* red = nullptr;    // on top, in the middle
  SpriteRenderer* blue = nullptr;   // under it, overlapping
  SpriteRenderer* away = nullptr;   // far outside the camera's view
  TextMesh* words = nullptr;
};

struct ChangeCase {
  const char* label;
  std::function<void(World&, Scene&, GameWindow&)> change;
  bool seen;  // the picture changes: the next frame draws
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class StillFrames : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_EQ(test::openQuietWindow(world, window, W, H), "");
    test::drawWhenChanged(world, *window, drawn);
    world.assets().defineSprite("red", nlohmann::json::parse(R"({"shape": "roundbox", "radius": 0, "color": "#ff0000"})"));
    world.assets().defineSprite("blue", nlohmann::json::parse(R"({"shape": "roundbox", "radius": 0, "color": "#0000ff"})"));
    s.camera = test::addMainCamera(world, 5);
    s.cameraObject = &s.camera->gameObject();
    s.red = square("red", {0, 0, 0}, 2, 2);
    s.blue = square("blue", {1, 0, 0}, 2, 1);
    s.away = square("red", {100, 100, 0}, 1, 0);
    GameObject* t = world.createObject("words");
    t->setLocalPosition({-4, 3, 0});
    s.words = t->addComponent<TextMesh>();
    s.words->text = "abc";
    s.words->fontSize = 1;
    s.words->color = {1, 1, 1, 1};
  }
  void TearDown() override {
    world.setRenderHook(nullptr);
    if (window) window->close();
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
  // Frames the renderer made (drawn or found the same) while running `n` frames.
  int64_t made(int n) {
    const int64_t before = window->renderer().framesMade();
    frames(n);
    return window->renderer().framesMade() - before;
  }
  // Runs frames and returns how many of them were drawn.
  int frames(int n) {
    const int before = drawn;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(window->pollEvents());
      window->beginFrame();
      world.runFrame();
      window->endFrame();
    }
    return drawn - before;
  }

  test::Xvfb xvfb{W, H};
  World world;
  std::unique_ptr<GameWindow> window;
  Scene s;
  int drawn = 0;
};

TEST_P(StillFrames, AChangeDrawsTheNextFrameOnlyWhenItIsSeen) {
  const ChangeCase& c = GetParam();
  ASSERT_GE(frames(3), 1) << "the first frame is drawn";
  ASSERT_EQ(frames(5), 0) << "a still picture is not drawn again";
  ASSERT_EQ(made(3), 0) << "nor made again";
  c.change(world, s, *window);
  EXPECT_EQ(frames(1), c.seen ? 1 : 0);
  EXPECT_EQ(frames(4), 0) << "still again after the change";
  EXPECT_EQ(made(3), 0) << "and not made again";
}

TEST_F(StillFrames, AFieldARoutineWritesBetweenTwoStillPhasesShowsInTheNextFrame) {
  GameObject* o = world.createObject("painter");
  o->addComponent<LateBlue>()->target = Ref<SpriteRenderer>(s.red);
  ASSERT_GE(frames(2), 1);
  ASSERT_EQ(made(3), 0) << "still while the routine waits";
  // Read back what the drawn frame shows before anything else is drawn.
  int waited = 0;
  while (frames(1) == 0) ASSERT_LT(++waited, 4) << "the routine's write is drawn in its own frame";
  RgbaImage shown(W, H);
  ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(window->sdlWindow()), nullptr, SDL_PIXELFORMAT_RGBA32,
                                 shown.px.data(), W * 4),
            0);
  const uint8_t* middle = shown.at(W / 2 - 9, H / 2);  // red's half that blue does not cover
  EXPECT_LT(middle[0], 60);
  EXPECT_GT(middle[2], 200) << "the square shows the sprite the routine gave it";
  EXPECT_EQ(made(4), 0) << "still again";
}

void pushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StillFrames,
    ::testing::Values(
        ChangeCase{"Move", [](World&, Scene& s, GameWindow&) { s.red->gameObject().setLocalPosition({0.5f, 0, 0}); }, true},
        ChangeCase{"Rotate", [](World&, Scene& s, GameWindow&) { s.red->gameObject().setLocalRotation(30); }, true},
        ChangeCase{"Scale", [](World&, Scene& s, GameWindow&) { s.red->gameObject().setLocalScale({1.5f, 1, 1}); }, true},
        ChangeCase{"Hide", [](World&, Scene& s, GameWindow&) { s.blue->gameObject().setActive(false); }, true},
        ChangeCase{"Colour", [](World&, Scene& s, GameWindow&) { s.red->color = {1, 1, 0, 1}; }, true},
        ChangeCase{"Sprite", [](World&, Scene& s, GameWindow&) { s.red->sprite = "blue"; }, true},
        ChangeCase{"SortingOrder", [](World&, Scene& s, GameWindow&) { s.blue->sortingOrder = 3; }, true},
        ChangeCase{"Text", [](World&, Scene& s, GameWindow&) { s.words->text = "abd"; }, true},
        ChangeCase{"CameraMoves", [](World&, Scene& s, GameWindow&) { s.cameraObject->setLocalPosition({1, 0, -10}); }, true},
        ChangeCase{"CameraBackground", [](World&, Scene& s, GameWindow&) { s.camera->backgroundColor = {0, 0.5f, 0, 1}; }, true},
        ChangeCase{"NewObject", [](World& w, Scene&, GameWindow&) { w.createObject("late")->addComponent<SpriteRenderer>()->sprite = "blue"; }, true},
        ChangeCase{"Destroyed", [](World& w, Scene& s, GameWindow&) { w.destroy(&s.blue->gameObject()); }, true},
        ChangeCase{"Exposed", [](World&, Scene&, GameWindow&) { pushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }, true},
        ChangeCase{"Resized", [](World&, Scene&, GameWindow& win) { SDL_SetWindowSize(win.sdlWindow(), W * 2, H * 2); pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED); }, true},
        ChangeCase{"Nothing", [](World&, Scene&, GameWindow&) {}, false},
        ChangeCase{"Renamed", [](World&, Scene& s, GameWindow&) { s.red->gameObject().setName("crimson"); }, false},
        ChangeCase{"MovedOutOfSightFurther", [](World&, Scene& s, GameWindow&) { s.away->gameObject().setLocalPosition({200, 100, 0}); }, false},
        ChangeCase{"SameColourSetAgain", [](World&, Scene& s, GameWindow&) { s.red->color = {1, 1, 1, 1}; }, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StillFrames, SomethingMovingDrawsEveryFrameAndTheStillPictureAfterItNone) {
  frames(3);
  GameObject* mover = world.createObject("mover");
  mover->addComponent<SpriteRenderer>()->sprite = "blue";
  mover->getComponent<SpriteRenderer>()->size = {1, 1};
  Drifter* drifter = mover->addComponent<Drifter>();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frames(1), 1) << "frame " << i;
  world.destroy(drifter);
  EXPECT_EQ(frames(1), 0) << "the routine moved the object for the last time in the frame before";
  EXPECT_EQ(frames(5), 0);
}

TEST_F(StillFrames, ADrawnFrameShowsTheWholePictureOfItsMoment) {
  frames(3);
  s.red->gameObject().setLocalPosition({-3, -2, 0});
  ASSERT_EQ(frames(1), 1);
  // Read back what this frame drew, before anything draws over it: the moved square, the one it
  // no longer covers and the camera's background.
  RgbaImage shown(W, H);
  ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(window->sdlWindow()), nullptr, SDL_PIXELFORMAT_RGBA32,
                                 shown.px.data(), W * 4),
            0);
  auto pixel = [&](float x, float y) {  // world units to the screen, top-left origin
    return shown.at(static_cast<int>(W / 2 + x * 18), static_cast<int>(H / 2 - y * 18));
  };
  EXPECT_GT(pixel(-3, -2)[0], 200) << "the red square where it moved to";
  EXPECT_GT(pixel(0.5f, 0)[2], 200) << "the blue square where red covered it before";
  EXPECT_LT(pixel(3.5f, -3)[0] + pixel(3.5f, -3)[1] + pixel(3.5f, -3)[2], 30) << "the background";
}

}  // namespace
}  // namespace mv
