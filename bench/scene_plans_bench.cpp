// Planning a built scene (parse, checks, prefab expansion) as a load does: from its text with
// nothing kept, and from a plan a worker made ahead, which is what a lesson's return to the menu
// finds. Instruction counts: run under callgrind with --toggle-collect='*BM_Plan*'.
//
//   molvaren_bench --benchmark_filter=BM_Plan
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/installed_files.h"
#include "platform/scene_plans.h"

namespace {

const std::filesystem::path kAssets = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";

std::string sceneText(const std::string& name) {
  std::ifstream in(kAssets / "scenes" / (name + ".json"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// args: 0 the menu the lessons return to, 1 lesson 1's scene.
const char* sceneOf(const benchmark::State& state) { return state.range(0) == 0 ? "menu-btn" : "game_1"; }

// Plans the scene once per iteration in fresh plans (the game keeps its plans: freeing the last
// one is not part of a load). With `ahead`, a worker has made the plan before the timed part,
// which is then the load's own part: finding the plan and reading its prefabs again.
void planScene(benchmark::State& state, bool ahead) {
  const std::string name = sceneOf(state);
  const std::string text = sceneText(name);
  const mv::PrefabReader read = mv::detachedPrefabReader(kAssets, nullptr);
  std::unique_ptr<mv::ScenePlans> plans;
  for (auto _ : state) {
    state.PauseTiming();
    plans = std::make_unique<mv::ScenePlans>();
    if (ahead) {
      plans->planAhead(name + ".json", text, read);
      plans->settle();
    }
    state.ResumeTiming();
    std::string err;
    auto plan = plans->plan(name + ".json", text, read, &err);
    if (!plan || !plan->problem.empty()) {
      state.SkipWithError((err + (plan ? plan->problem : "")).c_str());
      break;
    }
    if (ahead && plans->reuses() != 1) {
      state.SkipWithError("the plan made ahead was not used");
      break;
    }
    benchmark::DoNotOptimize(plan);
  }
  state.SetLabel(name);
  if (!ahead) state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_PlanFromText(benchmark::State& state) { planScene(state, false); }
BENCHMARK(BM_PlanFromText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlanMadeAhead(benchmark::State& state) { planScene(state, true); }
BENCHMARK(BM_PlanMadeAhead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
