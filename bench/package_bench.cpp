// Lesson packages through the menu's package opener:
// - the download of a 50 MB package from a loopback server, pressed in a headless app whose
//   frames drive the web service, against curl's command-line client fetching the same address
//   in the same run (ratio = curl tool time / our time; the goal is 0.9 or more);
// - the time from a press to the lesson scene being active for a package already stored.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/app.h"
#include "content/lesson_packages.h"
#include "platform/package.h"
#include "platform/scene.h"
#include "platform/web.h"
#include "platform/world.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "curl_tool.h"

using mv::fetchWithCurlTool;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A lesson package of about `bytes` bytes: the scene "lesson_a" and an incompressible asset.
std::shared_ptr<const std::string> makePackage(const fs::path& work, size_t bytes) {
  fs::path dir = work / ("src" + std::to_string(bytes));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "audio");
  std::ofstream(dir / "scenes/lesson_a.json") << R"({"objects": [{"name": "lesson root"}]})";
  std::string data(bytes, '\0');
  uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::ofstream(dir / "audio/narration.bin", std::ios::binary) << data;
  fs::path zip = work / ("pkg" + std::to_string(bytes) + ".zip");
  std::string err;
  if (!mv::packDirectory(dir, zip, &err)) return nullptr;
  return std::make_shared<const std::string>(readAll(zip));
}

// `fixedStep` false: real frame times, as the window runs.
std::unique_ptr<mv::App> menuApp(const fs::path& data, const std::string& packageBase, bool fixedStep = true) {
  mv::AppOptions o;
  o.dataDir = data;
  o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  o.extraSceneDirs = {fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/scenes"};
  o.settings = {"package_base=" + packageBase};
  o.fixedStep = fixedStep;
  auto app = std::make_unique<mv::App>(o);
  std::string err = app->init();
  if (err.empty()) err = app->loadDirect("package_menu");
  if (!err.empty()) {
    std::fprintf(stderr, "package bench: %s\n", err.c_str());
    return nullptr;
  }
  app->runFrame();
  return app;
}

struct PressResult {
  double downloadSeconds = 0;  // press to the reply handed over to the frame loop (0: no download)
  double openSeconds = 0;      // press to the lesson scene active (stored and opened)
  int64_t frames = 0;
  bool ok = false;
};

// The app's web service, noting when each request is handed over to the frame loop (the end of
// the download as the game sees it, before anything is done with the reply).
class TimedWeb final : public mv::WebService {
 public:
  explicit TimedWeb(mv::WebService& inner) : inner_(inner) {}
  mv::WebRequestPtr get(const std::string& url) override { return inner_.get(url); }
  mv::WebRequestPtr head(const std::string& url) override { return inner_.head(url); }
  mv::WebRequestPtr download(const std::string& url, const std::filesystem::path& file,
                             mv::DownloadWatcher watcher) override {
    return inner_.download(url, file, std::move(watcher));
  }
  mv::WebRequestPtr getPrefix(const std::string& url, size_t maxBytes) override {
    return inner_.getPrefix(url, maxBytes);
  }
  std::vector<mv::WebRequestPtr> poll(double wait) override {
    auto done = inner_.poll(wait);
    auto now = Clock::now();
    for (auto& r : done) handedOver[r.get()] = now;
    return done;
  }
  void setOffline(bool off) override { inner_.setOffline(off); }
  bool offline() const override { return inner_.offline(); }
  size_t inFlight() const override { return inner_.inFlight(); }
  std::map<const mv::WebRequest*, Clock::time_point> handedOver;

 private:
  mv::WebService& inner_;
};

PressResult pressAndOpen(mv::App& app, int index = 0, const std::string& scene = "lesson_a") {
  PressResult r;
  TimedWeb timed(app.web());
  app.world().setWeb(&timed);
  auto* opener = app.world().findComponent<mv::playGameScript>();
  if (!opener) return r;
  int64_t firstFrame = app.world().frame();
  auto start = Clock::now();
  opener->playGamePressed(index);
  auto www = opener->www;
  auto deadline = start + std::chrono::seconds(120);
  while (app.world().scenes().activeSceneName() != scene && Clock::now() < deadline) {
    app.runFrame();
  }
  if (www && timed.handedOver.count(www.get()))
    r.downloadSeconds = std::chrono::duration<double>(timed.handedOver[www.get()] - start).count();
  r.openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.frames = app.world().frame() - firstFrame;
  app.world().setWeb(&app.web());
  r.ok = app.world().scenes().activeSceneName() == scene;
  return r;
}

void BM_PackageDownload50MB(benchmark::State& state) {
  mv::TempDir tmp("package-bench");
  auto pkg = makePackage(tmp.path(), 50u << 20);
  if (!pkg) {
    state.SkipWithError("could not build the package");
    return;
  }
  mv::test::HttpServer server;
  server.route("/lessons/lesson_a.zip", mv::test::Reply::bytes(pkg));
  const std::string url = server.url("/lessons/lesson_a.zip");

  bool ok = true;
  fetchWithCurlTool(url, ok);  // warm-up
  if (!ok) {
    state.SkipWithError("curl tool failed");
    return;
  }
  auto app = menuApp(tmp.path() / "data", server.url("/lessons/"));
  if (!app) {
    state.SkipWithError("no menu");
    return;
  }
  // Each press finds no stored file and downloads again; the menu is loaded afresh first, which
  // unloads the package of the last press.
  auto again = [&] {
    fs::remove_all(tmp.path() / "data/Lesson1");
    app->loadDirect("package_menu");
    app->runFrame();
  };
  if (!pressAndOpen(*app).ok) {  // warm-up: the first connection and the first touches of memory
    state.SkipWithError("the lesson did not open");
    return;
  }
  double ours = 0, tool = 0, opened = 0;
  for (auto _ : state) {
    state.PauseTiming();
    again();
    state.ResumeTiming();
    auto r = pressAndOpen(*app);
    bool toolOk = false;
    tool += fetchWithCurlTool(url, toolOk);
    if (!r.ok || !toolOk || r.downloadSeconds == 0) {
      state.SkipWithError(r.ok ? "curl tool download failed" : "the lesson did not open");
      return;
    }
    ours += r.downloadSeconds;
    opened += r.openSeconds;
  }
  double n = static_cast<double>(state.iterations());
  double bytes = static_cast<double>(pkg->size()) * n;
  state.counters["download_bytes_per_s"] = bytes / ours;
  state.counters["curl_tool_bytes_per_s"] = bytes / tool;
  state.counters["ratio"] = tool / ours;
  state.counters["press_to_lesson_s"] = opened / n;
}
BENCHMARK(BM_PackageDownload50MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// Resident memory of this process, in bytes: now ("VmRSS") or the peak since the last reset
// ("VmHWM").
int64_t residentBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size())) * 1024;
  return -1;
}

// Syncs a file as the stored package is synced, for a reference as durable as the store.
bool syncedCopy(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// Starts a fresh peak of resident memory.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Argument: the package size in bytes. A press in an app with real frame times (as the window
// runs it) downloads, stores and opens the package; against curl's client fetching the same
// address in the same run:
// - press_to_stored_s: the press to the stored file under its final name; ratio_to_curl: that
//   time over curl's to /dev/null; press_to_arrived_s: the press to the reply handed over to the
//   frame loop, the rest being the store step; ratio_to_curl_to_file: the same against curl
//   writing the reply to a file in the data folder, as a user runs it (the reference the goal of
//   1.5 at most is measured against);
//   curl_tool_to_file_synced_s: curl writing the file and the file synced after it (as durable as
//   the store, with no overlap of the disk's work and the transfer);
// - peak_growth_MiB: the most resident memory grew over what it was at the press (goal: 32 MiB
//   at most, whatever the size);
// - longest_frame_ms: the longest frame between the press and the stored file (goal: 50 ms).
void BM_PackageStore(benchmark::State& state) {
  mv::TempDir tmp("package-bench");
  auto pkg = makePackage(tmp.path(), static_cast<size_t>(state.range(0)));
  if (!pkg) {
    state.SkipWithError("could not build the package");
    return;
  }
  mv::test::HttpServer server;
  server.route("/lessons/lesson_a.zip", mv::test::Reply::bytes(pkg));
  const std::string url = server.url("/lessons/lesson_a.zip");
  bool ok = true;
  fetchWithCurlTool(url, ok);  // warm-up
  auto menu = menuApp(tmp.path() / "data", server.url("/lessons/"), false);
  if (!ok || !menu) {
    state.SkipWithError("no menu or no curl tool");
    return;
  }
  mv::App& app = *menu;
  const fs::path stored = tmp.path() / "data/Lesson1/lesson_a";
  double ours = 0, tool = 0, toolToFile = 0, toolToFileSynced = 0, longest = 0, downloads = 0;
  int64_t growth = 0;
  for (auto _ : state) {
    double arrived = 0;
    state.PauseTiming();
    fs::remove_all(tmp.path() / "data/Lesson1");
    app.loadDirect("package_menu");
    app.runFrame();
    state.ResumeTiming();
    auto* opener = app.world().findComponent<mv::playGameScript>();
    if (!opener) {
      state.SkipWithError("no opener");
      return;
    }
    resetPeakResident();
    const int64_t base = residentBytes("VmRSS");
    auto start = Clock::now(), last = start;
    opener->playGamePressed(0);
    double frameLongest = 0;
    auto www = opener->www;
    while (!fs::exists(stored) && Clock::now() - start < std::chrono::seconds(120)) {
      app.runFrame(std::chrono::duration<double>(Clock::now() - last).count());
      auto now = Clock::now();
      if (www && www->done && arrived == 0) arrived = std::chrono::duration<double>(now - start).count();
      frameLongest = std::max(frameLongest, std::chrono::duration<double>(now - last).count());
      last = now;
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    growth = std::max(growth, residentBytes("VmHWM") - base);
    bool toolOk = false, toFileOk = false;
    tool += fetchWithCurlTool(url, toolOk);
    const fs::path copy = tmp.path() / "data/curl-copy";
    toolToFile += fetchWithCurlTool(url, toFileOk, copy.string());
    fs::remove(copy);
    auto syncedStart = Clock::now();
    fetchWithCurlTool(url, toFileOk, copy.string());
    toFileOk = toFileOk && syncedCopy(copy);
    toolToFileSynced += std::chrono::duration<double>(Clock::now() - syncedStart).count();
    fs::remove(copy);
    if (!fs::exists(stored) || !toolOk || !toFileOk) {
      state.SkipWithError("the package was not stored, or curl failed");
      return;
    }
    ours += took;
    downloads += arrived;
    longest = std::max(longest, frameLongest);
    while (app.world().scenes().activeSceneName() != "lesson_a" && Clock::now() - start < std::chrono::seconds(120))
      app.runFrame();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["press_to_stored_s"] = ours / n;
  state.counters["curl_tool_s"] = tool / n;
  state.counters["press_to_arrived_s"] = downloads / n;
  state.counters["ratio_to_curl"] = ours / tool;
  state.counters["curl_tool_to_file_s"] = toolToFile / n;
  state.counters["ratio_to_curl_to_file"] = ours / toolToFile;
  state.counters["curl_tool_to_file_synced_s"] = toolToFileSynced / n;
  state.counters["peak_growth_MiB"] = static_cast<double>(growth) / (1 << 20);
  state.counters["longest_frame_ms"] = longest * 1000;
}
BENCHMARK(BM_PackageStore)->Arg(50 << 20)->Arg(200 << 20)->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument: the package size in bytes, or 0 for lesson 2 as the build packs it (index 3 of the
// fixture menu).
void BM_StoredPackagePressToLesson(benchmark::State& state) {
  mv::TempDir tmp("package-bench");
  std::shared_ptr<const std::string> pkg;
  int index = 0;
  std::string scene = "lesson_a";
  fs::path file = tmp.path() / "data/Lesson1/lesson_a";
  if (state.range(0) == 0) {
    fs::path built = fs::path(MOLVAREN_BINARY_DIR) / "assets/packages/game_2.zip";
    if (fs::exists(built)) pkg = std::make_shared<const std::string>(readAll(built));
    index = 3;
    scene = "game_2";
    file = tmp.path() / "data/Lesson2/game_2";
  } else {
    pkg = makePackage(tmp.path(), static_cast<size_t>(state.range(0)));
  }
  if (!pkg) {
    state.SkipWithError("no package");
    return;
  }
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << *pkg;
  auto app = menuApp(tmp.path() / "data", "http://127.0.0.1:9/");  // never asked: the file is there
  if (!app) {
    state.SkipWithError("no menu");
    return;
  }
  app->setOffline(true);
  double frames = 0;
  for (auto _ : state) {
    auto r = pressAndOpen(*app, index, scene);
    if (!r.ok) {
      state.SkipWithError("the lesson did not open");
      return;
    }
    frames += static_cast<double>(r.frames);
    state.PauseTiming();
    app->loadDirect("package_menu");  // back to the menu, which unloads the package
    app->runFrame();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
  state.counters["package_bytes"] = static_cast<double>(pkg->size());
}
BENCHMARK(BM_StoredPackagePressToLesson)->Arg(0)->Arg(256 << 10)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
