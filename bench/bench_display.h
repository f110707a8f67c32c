// The display the window benchmarks draw on: DISPLAY when set, else a virtual one started once
// for the whole run. No sound device, and a bounded software GL. And the measuring of window
// frames they share.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>
#include <memory>

#include "app/app.h"
#include "app/window_app.h"
#include "support/xvfb.h"

namespace mv::bench {

inline void needDisplay() {
  static std::unique_ptr<test::Xvfb> xvfb;
  const char* d = std::getenv("DISPLAY");
  if ((!d || !*d) && !xvfb) xvfb = std::make_unique<test::Xvfb>(1920, 1080);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Xvfb's GL is Mesa's llvmpipe, which draws on every core unless told otherwise.
  setenv("LP_NUM_THREADS", "4", 0);
}

// An app on the built assets at 1920 x 1080 with a fresh data folder of its own, named by `tag`.
inline AppOptions freshAppOptions(const std::string& tag) {
  AppOptions o;
  o.dataDir = std::filesystem::temp_directory_path() / ("mv-" + tag + "-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(o.dataDir);
  o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
  o.screen = {1920, 1080};
  return o;
}

// One measured window frame per iteration: `beforeFrame` (given the frame's number) moves what
// the case moves, then the window's events and one frame of 1/60 s. The iteration's time is the
// frame's update and submission; the counters update_ms, submit_ms and present_ms are their means.
inline void measureWindowFrames(benchmark::State& state, AppWindow& win,
                                const std::function<void(int64_t)>& beforeFrame = {}) {
  double update = 0, submit = 0, present = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (beforeFrame) beforeFrame(n);
    win.pumpEvents();
    win.frame(1.0 / 60);
    const FrameCosts& c = win.lastCosts();
    state.SetIterationTime(c.update + c.submit);
    update += c.update, submit += c.submit, present += c.present;
    ++n;
  }
  if (n == 0) return;
  state.counters["update_ms"] = update / n * 1e3;
  state.counters["submit_ms"] = submit / n * 1e3;
  state.counters["present_ms"] = present / n * 1e3;
}

}  // namespace mv::bench
