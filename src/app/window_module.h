// The window backend as a module of its own (molvaren-window.so): the window, drawing, sound,
// images and the desktop's notifications, with the libraries behind them. The one binary loads
// it at run time only when a window or a desktop notification is asked for, so that the headless
// commands (scenario files, packing, the reminder list) start without loading any of those
// libraries. The module is built against the binary that loads it and takes the engine and the
// app from it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "app/module_loader.h"

namespace mv {

class App;
struct Notification;

struct WindowRun {
  bool fullscreen = false;
  std::string screenshot;       // when set: save a screenshot to this file ...
  double screenshotAfter = 0;   // ... after this many seconds of play, then quit
  std::string scene;            // start here instead of the start scene (loaded directly)
  bool vsync = true;
  bool sound = true;
};

// What the module offers, handed out by its one exported function. A module of another build
// tells by its version, so that the binary never calls through a table of another layout.
struct WindowModule {
  int version;
  // Opens the window and plays until it is closed (runWindow of app/window_app.h).
  int (*runWindow)(App& app, const WindowRun& options);
  // Shows one reminder on the desktop (showDesktopNotification of platform/sdl/desktop_notify.h).
  bool (*showNotification)(const Notification& n, const std::filesystem::path& assetsDir, std::string* error);
};

inline constexpr int kWindowModuleVersion = 1;
inline constexpr const char* kWindowModuleFile = "molvaren-window.so";
inline constexpr const char* kWindowModuleEntry = "molvaren_window_module";

// Where a binary at `exe` looks for the module, in this order: beside itself (a build folder),
// then in the lib/molvaren folder of the prefix it is installed in.
std::vector<std::filesystem::path> windowModuleCandidates(const std::filesystem::path& exe);

// The module of the running binary, loaded on the first call. Null when it cannot be loaded,
// with `error` set to one line that says why and where it was looked for.
const WindowModule* windowModule(std::string* error);

}  // namespace mv
