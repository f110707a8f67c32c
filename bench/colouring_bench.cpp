// CPU cost of a window frame of the colouring game at 1920 x 1080 while a picture fills in with
// its colour: the chick's first level, its pots and pen shown, the right colour brought to the
// picture; then every frame of the fill (its animator fades the colour in and scales it) is one
// measured iteration. The reported time is update + submit in CPU seconds of the main thread
// (goal: at most 0.5 ms); present is a counter of its own.
//
//   molvaren_bench --benchmark_filter=colouring
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "app/window_app.h"
#include "games/colouring/colouring.h"
#include "platform/animator.h"
#include "platform/prefs.h"
#include "platform/sdl/renderer.h"
#include "platform/world.h"
#include "bench_display.h"

namespace {

namespace fs = std::filesystem;
using namespace mv;

void colouringFill(benchmark::State& state) {
  bench::needDisplay();
  const AppOptions o = bench::freshAppOptions("colouring");
  const fs::path data = o.dataDir;
  App app(o);
  if (auto err = app.init(); !err.empty()) return state.SkipWithError(err.c_str());
  {
    AppWindow win(app);
    WindowRun wo;
    wo.vsync = false;
    if (auto err = win.open(wo); !err.empty()) return state.SkipWithError(err.c_str());
    app.prefs().setInt("tot1", 1);  // no tutorial wait
    if (auto err = app.loadDirect("colouring"); !err.empty()) return state.SkipWithError(err.c_str());
    auto step = [&](int n) {
      for (int i = 0; i < n; ++i) {
        win.pumpEvents();
        win.frame(1.0 / 60);
      }
    };
    step(2);
    World& w = app.world();
    auto* menu = w.findComponent<firstUIController>();
    if (!menu) return state.SkipWithError("no animal menu");
    menu->witchAnimal("joojeh");
    step(4 * 60);  // the pots and the pen are shown and drawn once
    GameObject* level = w.findAny("joojeh")->child(0);
    auto* game = level ? level->getComponent<firstGameController>() : nullptr;
    if (!game || !game->rangro) return state.SkipWithError("no first level");
    game->trueChoice();
    step(2);
    Animator* fill = game->rangro->getComponent<Animator>();
    bench::measureWindowFrames(state, win);
    if (state.iterations() > 0) {
      state.counters["sprites"] = win.window().renderer().stats().sprites;
      // Every measured frame was one of the fill: it lasts longer than the iterations.
      state.counters["fill_s"] = fill ? fill->stateTime() : 0;
    }
  }
  app.world().clearAll();
  fs::remove_all(data);
}

// The fill lasts 1.2 s: 66 frames of it after the two above.
BENCHMARK(colouringFill)->Name("colouring/fill")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
