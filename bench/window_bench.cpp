// CPU cost of one window frame at 1920 x 1080: the world's frame (update) and walking the scene to
// hand its draw calls to SDL (submit). The reported time is update + submit in CPU seconds of the
// main thread; what the driver then does in SDL_RenderPresent is a counter of its own. Runs on
// the display in DISPLAY, or on a virtual display it starts itself.
//
//   molvaren_bench --benchmark_filter=Window
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "platform/scene.h"
#include "platform/sdl/renderer.h"
#include "app/window_app.h"
#include "platform/world.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace mv;

void needDisplay() {
  static std::unique_ptr<test::Xvfb> xvfb;
  const char* d = std::getenv("DISPLAY");
  if ((!d || !*d) && !xvfb) xvfb = std::make_unique<test::Xvfb>(1920, 1080);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Xvfb's GL is Mesa's llvmpipe, which draws on every core unless told otherwise.
  setenv("LP_NUM_THREADS", "4", 0);
}

void windowFrame(benchmark::State& state, fs::path assets, std::string scene) {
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
    if (auto err = app.loadDirect(scene); !err.empty()) return state.SkipWithError(err.c_str());
    // Past the scene's first pictures (shapes and texts drawn once, then kept).
    for (int i = 0; i < 120; ++i) {
      win.pumpEvents();
      win.frame(1.0 / 60);
    }
    double update = 0, submit = 0, present = 0;
    int64_t n = 0;
    for (auto _ : state) {
      win.pumpEvents();
      win.frame(1.0 / 60);
      const FrameCosts& c = win.lastCosts();
      state.SetIterationTime(c.update + c.submit);
      update += c.update, submit += c.submit, present += c.present;
      ++n;
    }
    if (n > 0) {
      state.counters["update_ms"] = update / n * 1e3;
      state.counters["submit_ms"] = submit / n * 1e3;
      state.counters["present_ms"] = present / n * 1e3;
      state.counters["sprites"] = win.window().renderer().stats().sprites;
      state.counters["graphics"] = win.window().renderer().stats().graphics;
    }
    state.SetLabel(scene + " (" + app.world().scenes().activeSceneName() + ")");
  }
  app.world().clearAll();
  fs::remove_all(data);
}

const fs::path kBuilt = fs::path(MOLVAREN_BINARY_DIR) / "assets";
const fs::path kFixtures = fs::path(MOLVAREN_SOURCE_DIR) / "tests/fixtures/sdl/assets";

// 600 frames: ten seconds of play at 60 frames a second.
BENCHMARK_CAPTURE(windowFrame, menu, kBuilt, "menu-btn")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(windowFrame, lesson1, kBuilt, "game_1")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(windowFrame, showcase, kFixtures, "start")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
