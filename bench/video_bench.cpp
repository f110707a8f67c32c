// Video on the video page in a 1920 x 1080 window (Xvfb unless DISPLAY is set), with a 720p video
// at 30 pictures a second made by the build (bench/video_720p30.mp4):
//
//   molvaren_bench --benchmark_filter=video/play720p   frames paced at 60 a second for 10 s of
//       video: iteration time = the main thread's update + submit; counters: process_cpu_ms (the
//       whole process per frame: the decoder's thread and the GL driver's included), main_cpu_ms
//       (the main thread per frame, present included), decode_cpu_ms_per_picture (the decoder's
//       thread), shown, dropped (pictures passed over being late), decoded, expected (pictures
//       the video has)
//   molvaren_bench --benchmark_filter=video/first_picture   wall time from the press on a
//       video's button to the frame that first shows its picture, from a file address
//   MOLVAREN_VIDEO_SHOTS=DIR molvaren_bench --benchmark_filter=video/screenshots   saves the page
//       playing its first lesson, framed and in full screen, and the page finding no internet, at
//       16:9 and 4:3 (the pictures of docs/screenshots/videos*.png); without the variable it does
//       nothing
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/window_app.h"
#include "content/video_lessons.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/video_screen.h"
#include "platform/math.h"
#include "platform/sdl/window.h"
#include "platform/world.h"
#include "bench_display.h"

namespace {

namespace fs = std::filesystem;
using namespace mv;
using Clock = std::chrono::steady_clock;

const fs::path kVideo = fs::path(MOLVAREN_BINARY_DIR) / "bench/video_720p30.mp4";
constexpr double kVideoSeconds = 10;
constexpr double kFrame = 1.0 / 60;

double processCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

using bench::needDisplay;

// The video page in a window, its first video pointed at `url`.
struct Page {
  fs::path data = fs::temp_directory_path() / ("mv-video-bench-" + std::to_string(getpid()));
  std::unique_ptr<App> app;
  std::unique_ptr<AppWindow> win;
  videoController* page = nullptr;

  std::string open(const std::string& url, Vec2 screen = {1920, 1080}) {
    needDisplay();
    fs::remove_all(data);
    AppOptions o;
    o.dataDir = data;
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    o.screen = screen;
    app = std::make_unique<App>(o);
    if (auto err = app->init(); !err.empty()) return err;
    win = std::make_unique<AppWindow>(*app);
    WindowRun wo;
    wo.vsync = false;
    if (auto err = win->open(wo); !err.empty()) return err;
    if (auto err = app->loadDirect("videos"); !err.empty()) return err;
    for (int i = 0; i < 30; ++i) frame();  // the page's pictures made, its probe answered
    page = app->world().findComponent<videoController>();
    if (!page || !page->hasNet) return "the video page did not come up with its probe answered";
    page->urls[0] = url;
    return {};
  }
  void frame(double dt = kFrame) {
    win->pumpEvents();
    win->frame(dt);
  }
  VideoStats stats() { return win->window().renderer().videos().stats(); }
  ~Page() {
    win.reset();
    if (app) app->world().clearAll();
    fs::remove_all(data);
  }
};

void play720p(benchmark::State& state) {
  if (!fs::exists(kVideo)) return state.SkipWithError("bench/video_720p30.mp4 is not built");
  Page p;
  if (auto err = p.open("file://" + kVideo.string()); !err.empty()) return state.SkipWithError(err.c_str());
  p.page->playVideo(0);
  double cpu = 0, mainCpu = 0;
  int64_t n = 0;
  auto next = Clock::now();
  for (auto _ : state) {
    double c0 = processCpu(), m0 = threadCpu();
    p.frame();
    cpu += processCpu() - c0;
    mainCpu += threadCpu() - m0;
    const FrameCosts& c = p.win->lastCosts();
    state.SetIterationTime(c.update + c.submit);
    ++n;
    // Paced as the display would: the decoder gets the real time a frame leaves it.
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  VideoStats s = p.stats();
  state.counters["process_cpu_ms"] = n ? cpu / n * 1e3 : 0;
  state.counters["shown"] = static_cast<double>(s.shown);
  state.counters["dropped"] = static_cast<double>(s.dropped);
  state.counters["decoded"] = static_cast<double>(s.decoded);
  state.counters["expected"] = kVideoSeconds * 30;
  state.counters["decode_cpu_ms_per_picture"] = s.decoded ? s.decodeCpu / s.decoded * 1e3 : 0;
  state.counters["main_cpu_ms"] = n ? mainCpu / n * 1e3 : 0;
}
BENCHMARK(play720p)->Name("video/play720p")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(static_cast<int64_t>(kVideoSeconds * 60));

void firstPicture(benchmark::State& state) {
  if (!fs::exists(kVideo)) return state.SkipWithError("bench/video_720p30.mp4 is not built");
  Page p;
  if (auto err = p.open("file://" + kVideo.string()); !err.empty()) return state.SkipWithError(err.c_str());
  int64_t frames = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const int64_t before = p.stats().shown;
    p.page->playVideo(0);
    while (p.stats().shown == before) {
      p.frame();
      ++frames;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    state.PauseTiming();
    p.page->StopVideo();
    p.frame();
    state.ResumeTiming();
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(firstPicture)->Name("video/first_picture")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Plays in real time, so that the picture shown is the one due, and saves what the window shows.
void screenshots(benchmark::State& state) {
  const char* dir = std::getenv("MOLVAREN_VIDEO_SHOTS");
  for (auto _ : state) {
    if (!dir) continue;
    for (auto [screen, suffix] : {std::pair{Vec2{1920, 1080}, ""}, std::pair{Vec2{1024, 768}, "-4x3"}}) {
      Page p;
      const std::string lesson = "file://" + (fs::path(MOLVAREN_BINARY_DIR) / "assets/content/videos/shapes.mp4").string();
      if (auto err = p.open(lesson, screen); !err.empty()) return state.SkipWithError(err.c_str());
      auto playFor = [&](double seconds) {
        auto next = Clock::now();
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
          p.frame();
          next += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
        }
      };
      p.page->playVideo(0);
      playFor(6.5);
      p.win->window().saveScreenshot(fs::path(dir) / ("videos" + std::string(suffix) + ".png"));
      p.page->fullScreenVideo();
      playFor(1.5);
      p.win->window().saveScreenshot(fs::path(dir) / ("videos-full" + std::string(suffix) + ".png"));
      // No internet found: the short message at the bottom and the notice on the page.
      p.page->StopVideo();
      p.page->exitFullScreen();
      playFor(1.2);
      p.page->hasNet = false;
      p.page->playVideo(1);
      playFor(0.5);
      p.win->window().saveScreenshot(fs::path(dir) / ("videos-offline" + std::string(suffix) + ".png"));
    }
  }
}
BENCHMARK(screenshots)->Name("video/screenshots")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
