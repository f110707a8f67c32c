// Cost of one physics step's collider work: pose every collider again and find the trigger
// pairs. The scene is 500 colliders (boxes, circles, L-shaped and star-shaped polygons) in
// 250 cells; in 100 cells the two colliders meet, in the rest they stand apart. And one frame
// of a world whose 200 bodies are falling (BM_FallingBodies/200).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/physics_shapes.h"
#include "platform/world.h"

namespace {

using mv::ShapeDesc;
using mv::ShapePose;
using mv::ShapeWorld;

std::vector<std::pair<ShapeDesc, ShapePose>> scene() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> angle(-180, 180);
  auto shape = [&](int kind) {
    ShapeDesc d;
    switch (kind % 4) {
      case 0:
        d.kind = ShapeDesc::Kind::Box, d.size = {1.2f, 0.8f};
        break;
      case 1:
        d.kind = ShapeDesc::Kind::Circle, d.radius = 0.6f;
        break;
      case 2:
        d.kind = ShapeDesc::Kind::Polygon;
        d.points = {{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0}, {0, 0}, {0, 0.6f}, {-0.6f, 0.6f}};
        break;
      default:
        d.kind = ShapeDesc::Kind::Polygon;
        for (int i = 0; i < 10; ++i) {
          const float a = static_cast<float>(i) * 0.6283185f, r = i % 2 ? 0.35f : 0.7f;
          d.points.push_back({r * std::cos(a), r * std::sin(a)});
        }
    }
    return d;
  };
  std::vector<std::pair<ShapeDesc, ShapePose>> out;
  for (int cell = 0; cell < 250; ++cell) {
    const float cx = static_cast<float>(cell % 25) * 5, cy = static_cast<float>(cell / 25) * 5;
    const float half = cell % 5 < 2 ? 0.2f : 1.6f;  // 2 cells in 5 hold a meeting pair
    out.push_back({shape(cell), {{cx - half, cy}, angle(rng), {1, 1}}});
    out.push_back({shape(cell + 1), {{cx + half, cy}, angle(rng), {1, 1}}});
  }
  return out;
}

void BM_RebuildAndPairs(benchmark::State& state) {
  const auto shapes = scene();
  ShapeWorld world;
  size_t pairs = 0;
  for (auto _ : state) {
    world.clear();
    for (const auto& [d, p] : shapes) world.add(d, p);
    auto found = world.overlappingPairs();
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["shapes"] = static_cast<double>(shapes.size());
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_RebuildAndPairs)->Unit(benchmark::kMicrosecond);

void BM_PairsOnly(benchmark::State& state) {
  const auto shapes = scene();
  ShapeWorld world;
  for (const auto& [d, p] : shapes) world.add(d, p);
  for (auto _ : state) {
    auto found = world.overlappingPairs();
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_PairsOnly)->Unit(benchmark::kMicrosecond);

// The same answer by testing every pair, for comparison with the broad phase.
void BM_BruteForcePairs(benchmark::State& state) {
  const auto shapes = scene();
  ShapeWorld world;
  for (const auto& [d, p] : shapes) world.add(d, p);
  for (auto _ : state) {
    int pairs = 0;
    for (int a = 0; a < world.size(); ++a)
      for (int b = a + 1; b < world.size(); ++b) pairs += world.overlaps(a, b);
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_BruteForcePairs)->Unit(benchmark::kMicrosecond);

void BM_PointQuery(benchmark::State& state) {
  const auto shapes = scene();
  ShapeWorld world;
  for (const auto& [d, p] : shapes) world.add(d, p);
  float x = 0;
  for (auto _ : state) {
    auto hits = world.query({x, 25});
    benchmark::DoNotOptimize(hits.data());
    x = x > 120 ? 0 : x + 0.37f;
  }
}
BENCHMARK(BM_PointQuery);

// One headless frame (the physics step with its trigger pass, and the rest of the frame) of 200
// solid boxes falling side by side through a trigger ground; a box that has fallen far is put
// back up, so every measured frame has all of them in the air.
void BM_FallingBodies(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  mv::World world;
  std::vector<mv::GameObject*> boxes;
  for (int i = 0; i < count; ++i) {
    mv::GameObject* o = world.createObject("box " + std::to_string(i));
    o->setPosition({static_cast<float>(i % 20) * 1.5f, static_cast<float>(i / 20) * 1.5f, 0});
    auto* box = o->addComponent<mv::BoxCollider2D>();
    box->isTrigger = false;
    o->addComponent<mv::Rigidbody2D>();
    boxes.push_back(o);
  }
  mv::GameObject* zamin = world.createObject("zamin");
  zamin->setPosition({15, -20, 0});
  zamin->addComponent<mv::BoxCollider2D>()->size = {40, 2};
  for (int i = 0; i < 10; ++i) world.runFrame();
  for (auto _ : state) {
    world.runFrame();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i]->position().y < -30) {
        boxes[i]->setPosition({static_cast<float>(i % 20) * 1.5f, 10, 0});
        boxes[i]->getComponent<mv::Rigidbody2D>()->velocity = {};
      }
  }
  state.counters["bodies"] = count;
  state.counters["steps"] = static_cast<double>(world.physics().stepCount());
}
BENCHMARK(BM_FallingBodies)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
