// Unloading a scene of many objects: a scene of N root objects, a quarter of them running a
// routine and each with a child, replaced by an empty scene. The measured time is the load of
// the empty scene, which destroys the old one (destroy callbacks, routines stopped, objects
// freed); building the big scene is outside it.
//
//   molvaren_bench --benchmark_filter=unload
#include <benchmark/benchmark.h>

#include <string>

#include "platform/component.h"
#include "platform/reflect.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

// A component that keeps a routine running from its start until its object goes.
class Ticker : public mv::Component {
  MV_CLASS(Ticker)
 public:
  void start() override { startRoutine(tick()); }
  mv::Routine tick() {
    for (;;) co_await mv::NextFrame{};
  }
};
MV_REGISTER(Ticker, c) {}

std::string bigScene(int objects) {
  std::string list;
  for (int i = 0; i < objects; ++i) {
    if (i) list += ",";
    list += R"({"name": "o)" + std::to_string(i) + R"(", "components": [{"class": "SpriteRenderer"})" +
            (i % 4 == 0 ? R"(, {"class": "Ticker"})" : "") + R"(], "children": [{"name": "part"}]})";
  }
  return R"({"objects": [)" + list + "]}";
}

void BM_UnloadScene(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string big = bigScene(n);
  mv::World world;
  for (auto _ : state) {
    state.PauseTiming();
    world.scenes().loadFromText({big, "big.json", nullptr}, "big");
    world.runFrame();  // starts the components: the routines run
    state.ResumeTiming();
    world.scenes().loadFromText({R"({"objects": []})", "empty.json", nullptr}, "empty");
    state.PauseTiming();
    world.runFrame();  // frees what the unload destroyed
    if (world.scheduler().runningRoutines() != 0) {
      state.SkipWithError("routines of the unloaded scene still run");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnloadScene)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
