#include "app/cli.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/notifications_cli.h"
#include "app/scenario.h"
#include "app/window_module.h"
#include "platform/files.h"
#include "platform/package.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/world.h"

namespace mv {

namespace {

const char* kHelp = R"(molvaren: a Persian learning game for young children

Usage:
  molvaren [OPTIONS]                      open the game in a window at the start scene
  molvaren --headless [--for SECONDS]     run without a window, printing what happens
  molvaren scenario [--keep-going] FILE...  run scenario files headless; exit 0 only if all pass
  molvaren notifications [--deliver]      list pending reminders; --deliver shows the due ones
  molvaren pack DIR OUT                   build a lesson package from a scene folder (with the
                                          prefabs and sprite table of --assets it needs)
  molvaren classes                        list the component classes scene files may use

Options:
  --data-dir DIR       persistent data folder (default: $XDG_DATA_HOME/molvaren)
  --assets DIR         assets folder (default: assets beside the binary, else the
                       installed ../share/molvaren from it, else ./assets)
  --set NAME=VALUE     override a setting (see docs/settings.md); may be repeated
  --verbose            print log lines as they happen
  --fullscreen         start the window fullscreen (F11 toggles)
  --screen WxH         screen size for headless runs (default 1920x1080)
  --screenshot FILE    save a screenshot of the window to FILE ...
  --after SECONDS      ... after this many seconds, then quit (default 3)
  --scene NAME         open the window at this scene instead of the start scene
  --help               show this text
)";

struct Cli {
  std::string command;
  std::vector<std::string> args;
  AppOptions app;
  WindowRun window;
  bool headless = false;
  bool keepGoing = false;
  bool deliver = false;
  double forSeconds = -1;
};

// A count of seconds as the run options take it: a plain decimal of 0 or more. Anything else
// (a word, a sign, "inf") would otherwise run for no time or for ever.
bool parseSeconds(const std::string& text, double& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// A side past this would overflow the pixel counts of a screenshot; no display comes near it.
constexpr int kLargestScreen = 16384;

// "WxH" in whole pixels, both sides within 1 to kLargestScreen.
bool parseScreen(const std::string& text, int& w, int& h) {
  const char* end = text.data() + text.size();
  auto [afterW, ecW] = std::from_chars(text.data(), end, w);
  if (ecW != std::errc() || afterW == end || *afterW != 'x') return false;
  auto [afterH, ecH] = std::from_chars(afterW + 1, end, h);
  return ecH == std::errc() && afterH == end && w >= 1 && h >= 1 && w <= kLargestScreen && h <= kLargestScreen;
}

bool parse(int argc, char** argv, Cli& cli, std::string& err) {
  cli.window.screenshotAfter = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option right after one that wants a value means the value was left out; taking the
    // option as the value would quietly drop it.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        err = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto seconds = [&](double& out) {
      std::string text;
      if (!value(text)) return false;
      if (parseSeconds(text, out)) return true;
      err = a + " wants a number of seconds of 0 or more, not \"" + text + "\"";
      return false;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      cli.command = "help";
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      cli.app.dataDir = v;
    } else if (a == "--assets") {
      if (!value(v)) return false;
      cli.app.assetsDir = v;
    } else if (a == "--set") {
      if (!value(v)) return false;
      cli.app.settings.push_back(v);
    } else if (a.rfind("--set=", 0) == 0) {
      cli.app.settings.push_back(a.substr(6));
    } else if (a == "--verbose" || a == "-v") {
      cli.app.verbose = true;
    } else if (a == "--headless") {
      cli.headless = true;
    } else if (a == "--fullscreen") {
      cli.window.fullscreen = true;
    } else if (a == "--keep-going") {
      cli.keepGoing = true;
    } else if (a == "--deliver") {
      cli.deliver = true;
    } else if (a == "--for") {
      if (!seconds(cli.forSeconds)) return false;
    } else if (a == "--screen") {
      if (!value(v)) return false;
      int w = 0, h = 0;
      if (!parseScreen(v, w, h)) {
        err = "--screen wants WxH of 1 to " + std::to_string(kLargestScreen) + " pixels a side, got " + v;
        return false;
      }
      cli.app.screen = {static_cast<float>(w), static_cast<float>(h)};
    } else if (a == "--screenshot") {
      if (!value(v)) return false;
      cli.window.screenshot = v;
    } else if (a == "--scene") {
      if (!value(v)) return false;
      cli.window.scene = v;
    } else if (a == "--after") {
      if (!seconds(cli.window.screenshotAfter)) return false;
    } else if (!a.empty() && a[0] == '-') {
      err = "unknown option " + a;
      return false;
    } else if (cli.command.empty()) {
      cli.command = a;
    } else {
      cli.args.push_back(a);
    }
  }
  return true;
}

int runHeadless(Cli& cli) {
  cli.app.verbose = true;
  App app(cli.app);
  if (auto err = app.init(); !err.empty()) {
    std::fprintf(stderr, "molvaren: %s\n", err.c_str());
    return 1;
  }
  // --scene opens there, as in the window. A scene that is nowhere ends the run at once, in one
  // line rather than among the log's.
  const std::string& scene = cli.window.scene;
  if (!scene.empty() && !app.findDirect(scene)) {
    std::fprintf(stderr, "molvaren: scene not found: %s\n", scene.c_str());
    return 1;
  }
  if (auto err = scene.empty() ? app.launch() : app.loadDirect(scene); !err.empty()) {
    std::fprintf(stderr, "molvaren: %s\n", err.c_str());
    return 1;
  }
  // Real-time pacing, so that a person watching the log sees the game's own timing.
  auto next = std::chrono::steady_clock::now();
  const auto step = std::chrono::microseconds(16667);
  std::string lastScene;
  while (!app.world().quitRequested()) {
    app.runFrame();
    const auto& scene = app.world().scenes().activeSceneName();
    if (scene != lastScene) {
      std::printf("scene: %s\n", scene.c_str());
      std::fflush(stdout);
      lastScene = scene;
    }
    if (cli.forSeconds >= 0 && app.world().time() >= cli.forSeconds) break;
    next += step;
    std::this_thread::sleep_until(next);
  }
  return 0;
}

// Ends a headless command once it is done: its data folders are removed or its stores closed by
// then, and what the ordinary exit would still do (free the engine's process-wide caches, the
// libraries' own clean-up) the kernel does at once. Only the output is still owed.
[[noreturn]] void endProcess(int status) {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

int runPack(const Cli& cli) {
  if (cli.args.size() != 2) {
    std::fprintf(stderr, "usage: molvaren pack DIR OUT\n");
    return 2;
  }
  // The package takes the prefabs and sprite table its scenes need from the assets folder.
  auto assets = cli.app.assetsDir.empty() ? App::defaultAssetsDir() : cli.app.assetsDir;
  std::string err;
  if (!packDirectory(cli.args[0], cli.args[1], &err, assets)) {
    std::fprintf(stderr, "molvaren pack: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int runCli(int argc, char** argv) {
  Cli cli;
  std::string err;
  if (!parse(argc, argv, cli, err)) {
    std::fprintf(stderr, "molvaren: %s (see molvaren --help)\n", err.c_str());
    return 2;
  }
  if (cli.command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (cli.command == "scenario") {
    if (cli.args.empty()) {
      std::fprintf(stderr, "usage: molvaren scenario [--keep-going] FILE...\n");
      return 2;
    }
    ScenarioOptions so;
    so.dataDir = cli.app.dataDir;
    so.assetsDir = cli.app.assetsDir;
    so.settings = cli.app.settings;
    so.keepGoing = cli.keepGoing;
    so.verbose = cli.app.verbose;
    so.endsProcess = true;
    endProcess(runScenarios(cli.args, so));
  }
  if (cli.command == "pack") return runPack(cli);
  if (cli.command == "classes") {
    for (auto& n : Registry::global().names()) std::printf("%s\n", n.c_str());
    return 0;
  }
  if (cli.command == "notifications") {
    auto assets = cli.app.assetsDir.empty() ? App::defaultAssetsDir() : cli.app.assetsDir;
    // The desktop's notification service comes with the window module, loaded only when a due
    // reminder is to be shown.
    return runNotifications(cli.app, cli.deliver, [assets](const Notification& n, std::string* error) {
      const WindowModule* module = windowModule(error);
      return module && module->showNotification(n, assets, error);
    });
  }
  if (!cli.command.empty()) {
    std::fprintf(stderr, "molvaren: unknown command '%s' (see molvaren --help)\n", cli.command.c_str());
    return 2;
  }
  if (cli.headless) endProcess(runHeadless(cli));
  std::string moduleError;
  const WindowModule* module = windowModule(&moduleError);
  if (!module) {
    std::fprintf(stderr, "molvaren: no window: %s; 'molvaren --headless' runs without one\n", moduleError.c_str());
    return 2;
  }
  cli.app.fixedStep = false;
  App app(cli.app);
  if (auto e = app.init(); !e.empty()) {
    std::fprintf(stderr, "molvaren: %s\n", e.c_str());
    return 1;
  }
  // Reminders that fall due while the game runs (the welcome one) show on the desktop; one the
  // desktop cannot show stays pending for the timer's next delivery.
  app.setNotificationPresenter([&app, module](const Notification& n, std::string* error) {
    return module->showNotification(n, app.assetsDir(), error);
  });
  return module->runWindow(app, cli.window);
}

}  // namespace mv
