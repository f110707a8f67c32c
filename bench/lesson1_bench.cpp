// Lesson 1 played whole, headless, by its scenario (tests/scenarios/lessons/lesson1.scn): from
// the greeting through both stages to the menu return, every check of the file included. The
// "x_realtime" counter is game time played per second of wall time: how many times faster than
// real time the lesson runs. Each run starts a fresh app and data folder, as the runner always
// does; the folder lives in memory (/dev/shm) when the machine has one, so that the preference
// store's synced writes measure the game rather than the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/app.h"
#include "app/scenario.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;

fs::path dataBase() {
  std::error_code ec;
  fs::path shm = "/dev/shm";
  fs::path base = (fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) /
                  ("mv-lesson1-bench-" + std::to_string(::getpid()));
  fs::create_directories(base, ec);
  return base;
}

void BM_Lesson1Scenario(benchmark::State& state) {
  const std::string file = std::string(MOLVAREN_SOURCE_DIR) + "/tests/scenarios/lessons/lesson1.scn";
  mv::ScenarioOptions o;
  o.dataDir = dataBase();
  o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  std::ostringstream report;
  o.out = &report;
  double gameSeconds = 0;
  int64_t frames = 0;
  o.inspect = [&](mv::App& app) {
    gameSeconds = app.world().time();
    frames = app.world().frame();
  };
  for (auto _ : state) {
    report.str("");
    if (mv::runScenarios({file}, o) != 0) {
      state.SkipWithError(("lesson 1 scenario failed: " + report.str()).c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(o.dataDir, ec);
  state.counters["game_s"] = gameSeconds;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["x_realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Lesson1Scenario)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
