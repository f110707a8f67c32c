// Every lesson played whole, headless, by its scenario (tests/scenarios/lessons/lesson<N>.scn):
// from the greeting through its stages to the menu return, every check of the file included; and
// the addition and subtraction games by theirs (addition.scn, subtraction.scn), ten problems to
// the closing box.
// The lessons are found when the program starts, so a lesson added later is measured with no
// change here; each run is named by its lesson (lessons/lesson1, lessons/lesson2, ...). The
// "x_realtime" counter is game time played per second of wall time: how many times faster than
// real time the lesson runs. Each run starts a fresh app and data folder, as the runner always
// does; the folder lives in memory (/dev/shm) when the machine has one, so that the preference
// store's synced writes measure the game rather than the disk.
//
//   molvaren_bench --benchmark_filter=lessons
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/scenario.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;

fs::path dataBase() {
  std::error_code ec;
  fs::path shm = "/dev/shm";
  fs::path base = (fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) /
                  ("mv-lessons-bench-" + std::to_string(::getpid()));
  fs::create_directories(base, ec);
  return base;
}

void lessonScenario(benchmark::State& state, const fs::path& file) {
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
    if (mv::runScenarios({file.string()}, o) != 0) {
      state.SkipWithError((file.filename().string() + " failed: " + report.str()).c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(o.dataDir, ec);
  state.counters["game_s"] = gameSeconds;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["x_realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The lesson scenarios by lesson number; the files beside them that test edges or replays have
// names of their own and are left out.
std::vector<std::pair<int, fs::path>> lessonFiles() {
  const fs::path dir = fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/lessons";
  const std::regex name(R"(lesson([0-9]+)\.scn)");
  std::vector<std::pair<int, fs::path>> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::smatch m;
    const std::string file = e.path().filename().string();
    if (std::regex_match(file, m, name)) found.emplace_back(std::stoi(m[1]), e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

[[maybe_unused]] const bool kRegistered = [] {
  auto add = [](const std::string& name, const fs::path& file) {
    benchmark::RegisterBenchmark(("lessons/" + name).c_str(), lessonScenario, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  for (const auto& [n, file] : lessonFiles()) add("lesson" + std::to_string(n), file);
  const fs::path dir = fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/lessons";
  for (const char* game : {"addition", "subtraction"})
    if (fs::exists(dir / (std::string(game) + ".scn"))) add(game, dir / (std::string(game) + ".scn"));
  return true;
}();

}  // namespace
