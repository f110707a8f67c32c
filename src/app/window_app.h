// The app in a desktop window: the main loop that drives the platform's window (events, frame,
// pacing), the window's command-line runs (--screenshot, --scene) and the frame costs that the
// benchmarks read.
#pragma once
#include <cstdint>
#include <string>

#include "app/window_module.h"
#include "platform/sdl/desktop_bridge.h"
#include "platform/sdl/window.h"

namespace mv {

class App;

// Per-frame costs, in CPU seconds of the whole process: a software GL driver draws in threads of
// its own, and what they spend is the frame's cost too. A frame whose picture did not change
// costs no submit beyond making its draw calls, and no present.
struct FrameCosts {
  double update = 0;  // the world's frame, without drawing
  double submit = 0;  // walking the scene and handing the draw calls to SDL
  double present = 0; // SDL_RenderPresent (the driver draws and swaps)
  // Whether the frame's draw calls were made again (nothing visible may have changed, and they
  // were not) and whether it was drawn; when it ended, in seconds of CLOCK_MONOTONIC.
  bool made = false, drawn = false;
  double at = 0;
};

class AppWindow {
 public:
  explicit AppWindow(App& app);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Opens the window at the app's screen size and wires it in: the world draws into it in its
  // render step and plays its sounds through it. Returns an error text, empty on success.
  std::string open(const WindowRun& options);
  // Launches the app and plays until the window is closed, the game quits or the screenshot is
  // saved; returns the exit status.
  int run();

  // ---- one step at a time (tests, benchmarks) ----
  bool pumpEvents() { return window_.pollEvents(); }
  // One frame of the app; the world caps a long frame time at 0.1 s.
  void frame(double dt);

  GameWindow& window() { return window_; }
  const FrameCosts& lastCosts() const { return costs_; }
  int64_t frames() const { return frames_; }
  // Frames whose picture changed, and so were drawn and presented.
  int64_t drawnFrames() const { return drawnFrames_; }

 private:
  void renderStep();

  App& app_;
  GameWindow window_;
  DesktopBridge bridge_;
  WindowRun options_;
  FrameCosts costs_;
  int64_t frames_ = 0;
  int64_t drawnFrames_ = 0;
};

// Opens the window and plays until it is closed. Returns the exit status; when no display can
// be opened it prints one line saying so and returns 2.
int runWindow(App& app, const WindowRun& options);

}  // namespace mv
