// What the scenario runner adds to playing frames: a minute of game time (3600 frames) of the
// runner's fixture scene, played by the runner (`wait 60`, a `wait-for` testing a target every
// frame) and by calling App::runFrame directly. Each run includes making the app and its data
// folder, as every scenario file does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/scenario.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 3600;

// A scratch folder for the whole run, removed at exit.
struct Scratch {
  fs::path path = fs::temp_directory_path() / ("mv-scenario-bench-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(path / "data"); }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& benchRoot() {
  static Scratch scratch;
  return scratch.path;
}

void runScript(benchmark::State& state, const std::string& text, int expectStatus) {
  fs::path file = benchRoot() / (std::to_string(state.range(0)) + ".scn");
  std::ofstream(file) << text;
  mv::ScenarioOptions options;
  options.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  options.dataDir = benchRoot() / "data";
  std::ostringstream out;
  options.out = &out;
  for (auto _ : state) {
    int status = mv::runScenarios({file.string()}, options);
    if (status != expectStatus) {
      state.SkipWithError(("unexpected result: " + out.str()).c_str());
      break;
    }
    out.str("");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_RunnerWait(benchmark::State& state) {
  runScript(state, "load runner_fixture\nwait 60\n", 0);
}
BENCHMARK(BM_RunnerWait)->Arg(1)->Unit(benchmark::kMillisecond);

// A check on a target that never matches, tested before every frame: the search walks every
// object each time.
void BM_RunnerWaitFor(benchmark::State& state) {
  runScript(state, "load runner_fixture\nwait-for active \"menu\"/carousel/nowhere within 60\n", 1);
}
BENCHMARK(BM_RunnerWaitFor)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DirectFrames(benchmark::State& state) {
  for (auto _ : state) {
    fs::path data = benchRoot() / "direct";
    fs::remove_all(data);
    mv::AppOptions o;
    o.dataDir = data;
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    mv::App app(o);
    if (!app.init().empty() || !app.loadDirect("runner_fixture").empty()) {
      state.SkipWithError("the fixture scene did not load");
      break;
    }
    for (int i = 0; i < kFrames; ++i) app.runFrame();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DirectFrames)->Unit(benchmark::kMillisecond);

}  // namespace
