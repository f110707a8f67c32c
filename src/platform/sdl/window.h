// The desktop window: plays an app in an SDL2 window with sound, text and touch.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/sdl/image.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace mv {

class App;
class World;
class SdlRenderer;
class TextEngine;
class MixerAudioOut;

struct WindowOptions {
  bool fullscreen = false;
  std::string screenshot;       // when set: save a screenshot to this file ...
  double screenshotAfter = 0;   // ... after this many seconds of play, then quit
  std::string scene;            // start here instead of the start scene (loaded directly)
  bool vsync = true;
  bool sound = true;
};

// Per-frame costs, in CPU seconds of the main thread.
struct FrameCosts {
  double update = 0;  // the world's frame, without drawing
  double submit = 0;  // walking the scene and handing the draw calls to SDL
  double present = 0; // SDL_RenderPresent (the driver draws and swaps)
};

class GameWindow {
 public:
  explicit GameWindow(App& app);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Opens the window, its renderer, fonts and sound. The game screen is fixed here: the
  // display's size when starting fullscreen, else the app's screen size; resizing and
  // fullscreen later scale the whole picture. Returns an error text (no display), empty on
  // success.
  std::string open(const WindowOptions& options);
  // Launches the app and plays until the window is closed or the screenshot is saved; returns
  // the exit status.
  int run();

  // ---- one step at a time (tests, benchmarks) ----
  // Turns the waiting SDL events into input, focus and window changes. False once the window
  // was asked to close.
  bool pumpEvents();
  // Runs one frame of the world (the world draws and presents in its render step).
  void frame(double dt);
  // The picture of the game screen as the last frame drew it, at the game screen's size.
  RgbaImage capture();
  std::string saveScreenshot(const std::filesystem::path& file);

  Vec2 gameScreen() const { return screen_; }
  // A window point (SDL's coordinates, top-left origin) on the game screen (bottom-left origin).
  Vec2 windowToGame(float x, float y) const;
  SDL_Window* sdlWindow() const { return window_; }
  SdlRenderer& renderer() { return *renderer_; }
  MixerAudioOut* audio() { return audio_.get(); }
  const FrameCosts& lastCosts() const { return costs_; }
  // Wall-clock time (CLOCK_REALTIME, ns) of the first present, 0 before it.
  int64_t firstPresentNs() const { return firstPresentNs_; }
  int64_t frames() const { return frames_; }

 private:
  void handle(const SDL_Event& e);
  void render();
  void toggleFullscreen();

  App& app_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<TextEngine> text_;
  std::unique_ptr<SdlRenderer> renderer_;
  std::unique_ptr<MixerAudioOut> audio_;
  Vec2 screen_{1920, 1080};
  bool quit_ = false;
  bool startedVideo_ = false;
  int64_t finger_ = -1;  // the finger that is the pointer, -1: none
  bool textInput_ = false;
  FrameCosts costs_;
  int64_t firstPresentNs_ = 0;
  int64_t frames_ = 0;
  double refreshRate_ = 60;
};

// Opens the window and plays until it is closed. Returns the exit status; when no display can
// be opened it prints one line saying so and returns 2.
int runWindow(App& app, const WindowOptions& options);

}  // namespace mv
