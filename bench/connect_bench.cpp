// CPU cost of a window frame of the box connecting game at 1920 x 1080 in its busiest state: the
// section shown, twelve finished lines on the screen and a thirteenth being drawn by a finger
// that moves every frame (so the drawing tool and the drawn line change every frame). The time is
// update + submit in CPU seconds of the main thread, as the window benchmark counts it. Runs on
// the display in DISPLAY, or on a virtual display it starts itself.
//
//   molvaren_bench --benchmark_filter=connect
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/window_app.h"
#include "games/connect/connect.h"
#include "games/connect/line_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/line.h"
#include "platform/sdl/renderer.h"
#include "platform/world.h"
#include "bench_display.h"

namespace {

namespace fs = std::filesystem;
using namespace mv;

// A finished line as the drawing tool leaves one, from an animal place to a number place.
void finishedLine(World& w, int k) {
  GameObject* o = w.createObject(connect::kFinishedLine);
  auto* l = o->addComponent<LineRenderer>();
  const float y0 = 2.4f - 1.7f * static_cast<float>(k % 4), y1 = 2.4f - 1.7f * static_cast<float>((k + 1 + k / 4) % 4);
  l->positions = {{-3.4f, y0 + 0.1f * static_cast<float>(k / 4), 0}, {3.4f, y1, 0}};
  l->startWidth = l->endWidth = 0.2f;
  l->sortingOrder = 10;
  l->numCapVertices = 50;
  Gradient g;
  g.colorKeys = {{connect::kYellow, 0}, {connect::kYellow, 1}};
  g.alphaKeys = {{1, 0}, {1, 1}};
  l->setColorGradient(g);
}

void connectFrame(benchmark::State& state) {
  const int finished = static_cast<int>(state.range(0));
  bench::needDisplay();
  const AppOptions o = bench::freshAppOptions("connect");
  const fs::path data = o.dataDir;
  App app(o);
  if (auto err = app.init(); !err.empty()) return state.SkipWithError(err.c_str());
  {
    AppWindow win(app);
    WindowRun wo;
    wo.vsync = false;
    if (auto err = win.open(wo); !err.empty()) return state.SkipWithError(err.c_str());
    if (auto err = app.loadDirect("connect"); !err.empty()) return state.SkipWithError(err.c_str());
    World& w = app.world();
    // Past the pop-up of the first section, its pictures drawn once and kept.
    for (int i = 0; i < 150; ++i) win.pumpEvents(), win.frame(1.0 / 60);
    for (int k = 0; k < finished; ++k) finishedLine(w, k);
    auto* section = w.shared<minigamecontroller38>();
    if (!section || section->AnimalBoxes.empty()) return state.SkipWithError("no section is open");
    const Vec3 start = section->AnimalBoxes[0]->position();
    auto screenOf = [&](Vec3 p) {
      const Vec3 s = w.mainCamera()->worldToScreen(p);
      return Vec2{s.x, s.y};
    };
    w.input().setPointer(screenOf(start), true);
    win.frame(1.0 / 60);
    if (!w.findComponent<LineScript>()->line) return state.SkipWithError("the finger drew no line");
    bench::measureWindowFrames(state, win, [&](int64_t frame) {
      // The finger circles between the columns, never reaching a box.
      const float a = static_cast<float>(frame) * 0.05f;
      w.input().setPointerPosition(screenOf({start.x + 4 + 1.5f * std::cos(a), start.y - 1.5f + 1.2f * std::sin(a), 0}));
    });
    if (state.iterations() > 0) {
      const RenderStats& stats = win.window().renderer().stats();
      state.counters["lines"] = stats.lines;
      state.counters["line_triangles"] = stats.lineTriangles;
      state.counters["sprites"] = stats.sprites;
    }
  }
  app.world().clearAll();
  fs::remove_all(data);
}
// The argument: how many finished lines (0: the same frame with the line being drawn alone).
BENCHMARK(connectFrame)->Name("connect")->Arg(0)->Arg(12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
