// The trails' own share of a frame, without a window: the world's frame with 20 pens drawing
// strokes of 200 points, and building their triangles at 1920 x 1080 (what the window's submit
// step does before handing them to SDL). Compare with `strokes/20` of window_bench.cpp, which
// adds SDL's copy of the triangles and the rest of a window frame. The drawer lives on from frame
// to frame as the window's does, keeping what it can of each strip.
//
//   molvaren_bench --benchmark_filter=trail_geometry
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/sdl/trail_draw.h"
#include "platform/trail.h"
#include "platform/world.h"

namespace {

using namespace mv;

void trailGeometry(benchmark::State& state) {
  World world;
  world.input().setScreenSize({1920, 1080});
  std::vector<GameObject*> pens;
  for (int i = 0; i < 20; ++i) {
    GameObject* pen = world.createObject("pen");
    auto* t = pen->addComponent<TrailRenderer>();
    t->time = 200 / 60.0f;
    t->minVertexDistance = 0.01f;
    t->startWidth = 0.35f, t->endWidth = 0.1f;
    pens.push_back(pen);
  }
  // The figure eights of the window benchmark's pens, moved here between frames.
  auto move = [&] {
    for (size_t i = 0; i < pens.size(); ++i) {
      const float a = static_cast<float>(world.time()) * 3.14159265f + 0.7f * i;
      pens[i]->setLocalPosition({-6.4f + 3.2f * (i % 5) + 1.5f * std::sin(a), -3.6f + 2.4f * (i / 5) + 0.8f * std::sin(2 * a), 0});
    }
  };
  for (int f = 0; f < 260; ++f) {
    move();
    world.runFrame();
  }
  TrailDrawer drawer;
  const OutputView view{960, 540, 108};  // a camera of half height 5 over 1080 pixels
  int64_t triangles = 0;
  for (auto _ : state) {
    move();
    world.runFrame();
    triangles = 0;
    for (GameObject* pen : pens) triangles += drawer.add(*pen->getComponent<TrailRenderer>(), view);
    drawer.discard();
    drawer.endFrame();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(trailGeometry)->Name("trail_geometry")->Unit(benchmark::kMicrosecond);

}  // namespace
