// A busy lesson screen: many animated characters, each moving itself and a child, with flags
// flipping and a looped event, advanced one frame at a time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

// Builds the scene as JSON text, with one object per character spliced into a fixed frame. Every
// character uses the same "walker" controller, and its child must keep the name "lips", because
// the curves with a path in both clips refer to it by that name.
std::string scene(int characters) {
  std::string objects;
  for (int i = 0; i < characters; ++i) {
    // The comma goes before each object except the first, so the list stays valid JSON, and zero
    // characters give an empty array.
    if (i) objects += ",";
    objects += R"({"name": "c)" + std::to_string(i) +
               R"(", "components": [{"class": "SpriteRenderer"}, {"class": "Animator", "controller": "walker"}],
                 "children": [{"name": "lips", "components": [{"class": "SpriteRenderer"}]}]})";
  }
  return R"({
    "animators": {"walker": {"default": "idle",
      "states": {"idle": {"clip": "idle"}, "walk": {"clip": "walk"}},
      "transitions": [{"from": "idle", "to": "walk", "when": {"move": true}},
                      {"from": "walk", "to": "idle", "when": {"move": false}}]}},
    "clips": {
      "idle": {"length": 1, "loop": true, "curves": [
        {"property": "scale", "keys": [[0, [1, 1]], [0.5, [1.05, 0.95]], [1, [1, 1]]]},
        {"path": "lips", "property": "sprite", "keys": [[0, "shut"], [0.3, "open"], [0.6, "shut"]]}]},
      "walk": {"length": 0.6, "loop": true, "curves": [
        {"property": "position", "keys": [[0, [0, 0]], [0.3, [0, 0.2]], [0.6, [0, 0]]]},
        {"property": "rotation", "keys": [[0, -5], [0.3, 5], [0.6, -5]]},
        {"property": "color", "keys": [[0, "#ffffff"], [0.6, "#ffeeddcc"]]},
        {"path": "lips", "property": "alpha", "keys": [[0, 1], [0.6, 0.5]]}],
        "events": [{"time": 0.3, "op": "Step"}]}},
    "objects": [)" +
         objects + "]}";
}

void BM_AnimatorFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  mv::World world;
  world.scenes().addFromText({scene(n), "bench.json", nullptr});
  auto animators = world.findComponents<mv::Animator>();
  // One frame runs before the loop, so the work of the first frame is not timed.
  world.runFrame();
  world.log().clear();
  int64_t frame = 0;
  for (auto _ : state) {
    // At frame 30 the quotient is 1 and the flag goes true, at frame 60 it is 2 and goes false.
    // Stepping by two flips 25 of 50 animators.
    if (++frame % 30 == 0)
      for (size_t i = 0; i < animators.size(); i += 2) animators[i]->setBool("move", (frame / 30) % 2 == 1);
    world.runFrame();
  }
  // One item is one character for one frame, which makes the rates of both sizes comparable.
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["animators"] = n;
}
BENCHMARK(BM_AnimatorFrame)->Arg(50)->Arg(500);

}  // namespace
