// The desktop window: plays an app in an SDL2 window with sound, text and touch.
#pragma once
#include <string>

namespace mv {

class App;

struct WindowOptions {
  bool fullscreen = false;
  std::string screenshot;       // when set: save a screenshot to this file ...
  double screenshotAfter = 0;   // ... after this many seconds of play, then quit
};

// Opens the window and plays until it is closed. Returns the exit status; when no display can
// be opened it prints one line saying so and returns 2.
int runWindow(App& app, const WindowOptions& options);

}  // namespace mv
