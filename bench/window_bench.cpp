// CPU cost of one window frame at 1920 x 1080: the world's frame (update) and walking the scene to
// hand its draw calls to SDL (submit). The reported time is update + submit in CPU seconds of the
// main thread; what the driver then does in SDL_RenderPresent is a counter of its own. Runs on
// the display in DISPLAY, or on a virtual display it starts itself.
//
//   molvaren_bench --benchmark_filter=window   (menuStill: the menu once its entrance is over)
//   molvaren_bench --benchmark_filter=strokes   (20 trails of 200 points, drawn every frame)
//   molvaren_bench --benchmark_filter=bodies   (200 falling boxes, drawn where they are)
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app.h"
#include "platform/scene.h"
#include "platform/sdl/renderer.h"
#include "app/window_app.h"
#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/trail.h"
#include "platform/world.h"
#include "bench_display.h"

namespace {

namespace fs = std::filesystem;
using namespace mv;

using bench::needDisplay;

// Runs the app in a window: `setup` makes the scene, then `warmup` frames pass, then one
// measured frame per iteration.
void measureFrames(benchmark::State& state, fs::path assets, const std::function<std::string(App&)>& setup,
                   int warmup, const std::function<void(benchmark::State&, App&, AppWindow&)>& report) {
  needDisplay();
  fs::path data = fs::temp_directory_path() / ("mv-window-bench-" + std::to_string(getpid()));
  fs::remove_all(data);
  AppOptions o;
  o.dataDir = data;
  o.assetsDir = assets;
  o.screen = {1920, 1080};
  App app(o);
  if (auto err = app.init(); !err.empty()) return state.SkipWithError(err.c_str());
  {
    AppWindow win(app);
    WindowRun wo;
    wo.vsync = false;  // the frame's own cost, not the wait for the display
    if (auto err = win.open(wo); !err.empty()) return state.SkipWithError(err.c_str());
    if (auto err = setup(app); !err.empty()) return state.SkipWithError(err.c_str());
    for (int i = 0; i < warmup; ++i) {
      win.pumpEvents();
      win.frame(1.0 / 60);
    }
    bench::measureWindowFrames(state, win);
    if (state.iterations() > 0) {
      state.counters["drawn"] = static_cast<double>(win.drawnFrames()) / win.frames();
      state.counters["made"] = static_cast<double>(win.window().renderer().framesMade()) / win.frames();
      report(state, app, win);
    }
  }
  app.world().clearAll();
  fs::remove_all(data);
}

void windowFrame(benchmark::State& state, fs::path assets, std::string scene, int warmup) {
  // Past the scene's first pictures (shapes and texts drawn once, then kept).
  measureFrames(state, assets, [&](App& app) { return app.loadDirect(scene); }, warmup,
                [&](benchmark::State& st, App& app, AppWindow& win) {
                  st.counters["sprites"] = win.window().renderer().stats().sprites;
                  st.counters["graphics"] = win.window().renderer().stats().graphics;
                  st.SetLabel(scene + " (" + app.world().scenes().activeSceneName() + ")");
                });
}

const fs::path kBuilt = fs::path(MOLVAREN_BINARY_DIR) / "assets";
const fs::path kFixtures = fs::path(MOLVAREN_SOURCE_DIR) / "tests/fixtures/sdl/assets";

// 600 frames: ten seconds of play at 60 frames a second.
BENCHMARK_CAPTURE(windowFrame, menu, kBuilt, "menu-btn", 120)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
// From 5 s on the menu stands still.
BENCHMARK_CAPTURE(windowFrame, menuStill, kBuilt, "menu-btn", 300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(windowFrame, lesson1, kBuilt, "game_1", 120)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(windowFrame, showcase, kFixtures, "start", 120)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void addMainCamera(World& w) {
  GameObject* camObj = w.createObject("Main Camera");
  camObj->setTag("MainCamera");
  camObj->setLocalPosition({0, 0, -10});
  camObj->addComponent<Camera>()->orthographicSize = 5;
}

// A pen tracing a figure eight about its own spot, a step of about 0.08 units a frame.
class BenchPen : public Component {
  MV_CLASS(BenchPen)
 public:
  Vec3 center;
  float phase = 0;
  void update() override {
    const float a = static_cast<float>(world().time()) * 3.14159265f + phase;
    gameObject().setLocalPosition({center.x + 1.5f * std::sin(a), center.y + 0.8f * std::sin(2 * a), 0});
  }
};
MV_REGISTER(BenchPen, c) {}

constexpr int kStrokePoints = 200;

// Drawing lessons: strokes of 200 points each (the argument: how many), over a view of nothing
// else. Each pen moves every frame, so each trail records a point and drops its oldest one every
// frame. With no strokes it is the frame of an empty view, the part that is not the trails'.
void strokesFrame(benchmark::State& state) {
  const int strokes = static_cast<int>(state.range(0));
  auto setup = [strokes](App& app) -> std::string {
    World& w = app.world();
    addMainCamera(w);
    for (int i = 0; i < strokes; ++i) {
      GameObject* pen = w.createObject("pen " + std::to_string(i));
      auto* p = pen->addComponent<BenchPen>();
      p->center = {-6.4f + 3.2f * (i % 5), -3.6f + 2.4f * (i / 5), 0};
      p->phase = 0.7f * i;
      auto* t = pen->addComponent<TrailRenderer>();
      t->time = kStrokePoints / 60.0f;  // one point a frame lasts this many frames
      t->minVertexDistance = 0.01f;
      t->startWidth = 0.35f;
      t->endWidth = 0.1f;
      t->startColor = {0.9f, 0.2f, 0.3f, 1};
      t->endColor = {0.2f, 0.3f, 0.9f, 1};
    }
    return {};
  };
  // Until every trail holds its full length.
  measureFrames(state, kFixtures, setup, kStrokePoints + 60,
                [](benchmark::State& st, App& app, AppWindow& win) {
                  size_t points = 0;
                  for (auto* t : app.world().findComponents<TrailRenderer>()) points += t->pointCount();
                  st.counters["trails"] = win.window().renderer().stats().trails;
                  st.counters["points"] = static_cast<double>(points);
                  st.counters["triangles"] = win.window().renderer().stats().trailTriangles;
                });
}
BENCHMARK(strokesFrame)->Name("strokes")->Arg(0)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// Falling pieces: 200 solid boxes with sprites fall side by side (the argument: how many); one
// that reaches the bottom of the view is put back at its top at rest, so every frame moves and
// draws all of them and none lands on another.
class BenchRefall : public Component {
  MV_CLASS(BenchRefall)
 public:
  void update() override {
    if (gameObject().position().y > -4.7f) return;
    gameObject().setPosition({gameObject().position().x, 4.3f, 0});
    getComponent<Rigidbody2D>()->velocity = {};
  }
};
MV_REGISTER(BenchRefall, c) {}

void bodiesFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto setup = [count](App& app) -> std::string {
    World& w = app.world();
    w.assets().defineSprite("bench_box", {{"shape", "roundbox"}, {"color", "#e0a040"}, {"radius", 0.2}});
    addMainCamera(w);
    for (int i = 0; i < count; ++i) {
      GameObject* o = w.createObject("box " + std::to_string(i));
      o->setLocalPosition({-8.5f + 0.85f * static_cast<float>(i % 20), -4.5f + 0.9f * static_cast<float>(i / 20), 0});
      auto* sr = o->addComponent<SpriteRenderer>();
      sr->sprite = "bench_box";
      sr->size = {0.6f, 0.6f};
      auto* box = o->addComponent<BoxCollider2D>();
      box->size = {0.6f, 0.6f};
      box->isTrigger = false;
      o->addComponent<Rigidbody2D>()->gravityScale = 0.2f;
      o->addComponent<BenchRefall>();
    }
    return {};
  };
  measureFrames(state, kFixtures, setup, 60, [](benchmark::State& st, App& app, AppWindow& win) {
    st.counters["bodies"] = static_cast<double>(app.world().findComponents<Rigidbody2D>().size());
    st.counters["sprites"] = win.window().renderer().stats().sprites;
  });
}
BENCHMARK(bodiesFrame)->Name("bodies")->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
