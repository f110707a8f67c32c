/*
 * Runs the app in a window: opens it, connects it to the world, then handles events, updates,
 * draws and waits until the window closes, the game quits or a screenshot is taken. open() must
 * succeed before run(), because it installs the hook through which the world calls renderStep()
 * within a frame. Both frame() and renderStep() fill `costs_`, which run() copies into a CostLog
 * after each frame when statistics are wanted.
 */
#include "app/window_app.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "platform/scene.h"
#include "platform/sdl/mixer_audio.h"
#include "platform/sdl/renderer.h"
#include "platform/world.h"

namespace mv {

namespace {

// Unaffected by changes to the system's date; only differences between two readings mean anything.
double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Sums the time of all threads, so it can advance faster than the wall clock, and it stands still
// while the process sleeps.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// `field` must include the colon, as the number is read right after it: "VmRSS:   5120 kB" gives
// 5120, atol skipping the blanks and stopping at the unit. A field that is not found gives 0.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Costs of the frames of a run, written when asked for (MOLVAREN_FRAME_STATS=FILE): the
// benchmark script reads them.
struct CostLog {
  std::vector<FrameCosts> frames;
  int64_t drawn = 0;
  long rssKb = 0, peakKb = 0;
  size_t textures = 0, textureBytes = 0, soundBytes = 0;
  std::string scene;

  // Takes a copy because it sorts. The index is rounded to the nearest: for 5 values, p 0.95 gives
  // 0.95 * 4 + 0.5 = 4.3, so index 4, the largest.
  static double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
  }
  // What the game holds once it has got where the run was going.
  void noteResources(GameWindow& window) {
    rssKb = statusKb("VmRSS:");
    textures = window.renderer().stats().textures, textureBytes = window.renderer().stats().textureBytes;
    soundBytes = window.audio() ? window.audio()->chunkBytes() : 0;
  }
  void write(const char* path, int64_t firstPresentNs, Vec2 screen) const {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    // In a run of 30 frames or fewer these stay empty and the figures come out as 0, while the
    // mark lines still list every frame.
    std::vector<double> up, sub, pre, both;
    // The first frames make their pictures; the steady state is what a frame costs.
    for (size_t i = std::min<size_t>(frames.size(), 30); i < frames.size(); ++i) {
      up.push_back(frames[i].update * 1e3);
      sub.push_back(frames[i].submit * 1e3);
      pre.push_back(frames[i].present * 1e3);
      both.push_back((frames[i].update + frames[i].submit) * 1e3);
    }
    auto mean = [](const std::vector<double>& v) {
      double s = 0;
      for (double x : v) s += x;
      return v.empty() ? 0 : s / v.size();
    };
    std::fprintf(f, "first_present_ns %lld\nscreen %.0fx%.0f\nframes %zu\ndrawn_frames %lld\nscene %s\n",
                 static_cast<long long>(firstPresentNs), screen.x, screen.y, frames.size(),
                 static_cast<long long>(drawn), scene.c_str());
    std::fprintf(f, "update_ms mean %.3f p50 %.3f p95 %.3f\n", mean(up), pct(up, 0.5), pct(up, 0.95));
    std::fprintf(f, "submit_ms mean %.3f p50 %.3f p95 %.3f\n", mean(sub), pct(sub, 0.5), pct(sub, 0.95));
    std::fprintf(f, "update_submit_ms mean %.3f p50 %.3f p95 %.3f\n", mean(both), pct(both, 0.5), pct(both, 0.95));
    std::fprintf(f, "present_ms mean %.3f p50 %.3f p95 %.3f\n", mean(pre), pct(pre, 0.5), pct(pre, 0.95));
    std::fprintf(f, "rss_kb %ld\npeak_rss_kb %ld\n", rssKb, peakKb);
    std::fprintf(f, "textures %zu\ntexture_kb %zu\nsound_kb %zu\n", textures, textureBytes / 1024, soundBytes / 1024);
    // Every frame, for the script to count those of the stretch it watches.
    for (const FrameCosts& c : frames) std::fprintf(f, "mark %.4f %d %d\n", c.at, c.made ? 1 : 0, c.drawn ? 1 : 0);
    std::fclose(f);
  }
};

}  // namespace

AppWindow::AppWindow(App& app) : app_(app), window_(app.world()) {}

// The world and the app hold pointers into this object, so they are cleared here, before the
// members they point to are destroyed. The app must therefore outlive the window.
AppWindow::~AppWindow() {
  app_.world().setRenderHook(nullptr);
  app_.world().setBridge(nullptr);
  if (window_.audio()) app_.setAudioOut(nullptr);
}

// Returns an empty string on success. Nothing is attached to the app until the window has opened,
// so a failure leaves its world as it was. The hook captures `this`, which ties it to this
// object's address.
std::string AppWindow::open(const WindowRun& options) {
  options_ = options;
  WindowOptions wo;
  wo.screen = app_.options().screen;
  wo.fullscreen = options.fullscreen;
  wo.vsync = options.vsync;
  wo.sound = options.sound;
  if (auto err = window_.open(wo); !err.empty()) return err;
  if (window_.audio()) app_.setAudioOut(window_.audio());
  app_.world().setBridge(&bridge_);
  app_.world().setRenderHook([this] { renderStep(); });
  return {};
}

void AppWindow::renderStep() {
  // A still picture is neither drawn nor presented: the loop only updates the game and waits
  // for the next frame time.
  double c0 = cpuSeconds();
  // The count is compared before and after, which tells a newly made picture from one merely drawn
  // again.
  const int64_t made = window_.renderer().framesMade();
  const bool drawn = window_.renderIfChanged();
  double c1 = cpuSeconds();
  costs_.made = window_.renderer().framesMade() != made;
  costs_.drawn = drawn;
  costs_.submit = c1 - c0;
  costs_.present = 0;
  // The process's CPU clock sums every thread, the driver's too: not read for a present not made.
  if (!drawn) return;
  window_.present();
  drawnFrames_++;
  costs_.present = cpuSeconds() - c1;
}

void AppWindow::frame(double dt) {
  window_.beginFrame();
  double c0 = cpuSeconds();
  // Cleared before the app runs, because renderStep() fills in its part during that call; if it is
  // not called, submit and present stay 0.
  costs_ = FrameCosts{};
  app_.runFrame(dt);
  // Drawing happens inside runFrame, so its share is taken off: 5 ms in all with 1 submitting and
  // 0.5 presenting leaves 3.5 for the update. Rounding could push a tiny result below zero, hence
  // the max.
  costs_.update = std::max(0.0, cpuSeconds() - c0 - costs_.submit - costs_.present);
  window_.endFrame();
  costs_.at = monotonicSeconds();
  frames_++;
}

int AppWindow::run() {
  World& world = app_.world();
  if (auto err = options_.scene.empty() ? app_.launch() : app_.loadDirect(options_.scene); !err.empty()) {
    std::fprintf(stderr, "molvaren: %s\n", err.c_str());
    return 1;
  }
  const char* statsPath = std::getenv("MOLVAREN_FRAME_STATS");
  CostLog log;
  // Gives the first frame a step of a 60th of a second; the time spent loading is not part of it.
  double last = window_.now() - 1.0 / 60;
  int status = 0;
  while (pumpEvents()) {
    double start = window_.now();
    frame(start - last);  // the real frame time; the world caps a long one at 0.1 s
    last = start;
    if (statsPath) log.frames.push_back(costs_);
    if (!options_.screenshot.empty() && world.time() >= options_.screenshotAfter) {
      // Measured before the screenshot is saved, so that the memory this takes is not counted.
      log.noteResources(window_);
      if (auto err = window_.saveScreenshot(options_.screenshot); !err.empty()) {
        std::fprintf(stderr, "molvaren: %s\n", err.c_str());
        status = 1;
      }
      break;
    }
    // Checked before pacing, so quitting does not wait out another frame.
    if (world.quitRequested()) break;
    window_.pace(start);
  }
  if (statsPath) {
    // Still 0 unless the screenshot branch has measured it.
    if (!log.rssKb) log.rssKb = statusKb("VmRSS:");
    log.peakKb = statusKb("VmHWM:");
    log.scene = world.scenes().activeSceneName();
    log.drawn = drawnFrames_;
    log.write(statsPath, window_.firstPresentNs(), window_.gameScreen());
  }
  return status;
}

// The exit status is 2 when no window opens, 1 when loading or the screenshot fails, and 0
// otherwise. The window is a local, so it is detached from the app before this returns.
int runWindow(App& app, const WindowRun& options) {
  AppWindow window(app);
  if (auto err = window.open(options); !err.empty()) {
    std::fprintf(stderr,
                 "molvaren: cannot open a window (%s); 'molvaren --headless' runs without one, "
                 "'molvaren scenario FILE...' runs scenario files\n",
                 err.c_str());
    return 2;
  }
  return window.run();
}

}  // namespace mv
