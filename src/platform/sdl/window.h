// The desktop window: an SDL2 window that shows a world, with sound, text and touch. It knows the
// world it shows and nothing above it; whoever runs the game drives it frame by frame (the app's
// main loop in app/window_app.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/math.h"
#include "platform/sdl/image.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace mv {

class World;
class SdlRenderer;
class TextEngine;
class MixerAudioOut;

struct WindowOptions {
  Vec2 screen{1920, 1080};  // the game screen, unless starting fullscreen
  bool fullscreen = false;
  bool vsync = true;
  bool sound = true;
};

// One frame, as the main loop drives it:
//   pollEvents, beginFrame, the world's frame (its render step calls render and present),
//   endFrame, pace.
class GameWindow {
 public:
  explicit GameWindow(World& world);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Opens the window, its renderer, fonts and sound, and gives the world's input the game
  // screen. The game screen is fixed here: the display's size when starting fullscreen, else
  // options.screen; resizing and fullscreen later scale the whole picture. Returns an error text
  // (no display), empty on success.
  std::string open(const WindowOptions& options);
  // Closes sound, renderer and window; the destructor does it too.
  void close();

  // Turns the waiting SDL events into input, focus and window changes (F11 toggles fullscreen).
  // False once the window was asked to close.
  bool pollEvents();
  // Before the world's frame: the keyboard is asked for only while a field is in focus, and the
  // frame's pointer input is routed to the UI.
  void beginFrame();
  // Draws the world's scene, letterboxed into the window, without showing it yet.
  void render();
  // As render, but only when the picture differs from the one drawn last or the window lost
  // it (exposed, resized); true when it drew, and only then is there anything to present.
  bool renderIfChanged();
  // Shows what render drew.
  void present();
  // After the world's frame: sounds that have played out free their channels.
  void endFrame();
  // Waits out the rest of a frame that began at `frameStart` (now()): without a working vsync
  // (no compositor, a virtual display) the loop still keeps to the display's rate.
  void pace(double frameStart);
  // Seconds on a monotonic clock.
  double now() const;

  void toggleFullscreen();
  // The picture of the game screen as the last frame drew it, at the game screen's size.
  RgbaImage capture();
  std::string saveScreenshot(const std::filesystem::path& file);

  Vec2 gameScreen() const { return screen_; }
  // A window point (SDL's coordinates, top-left origin) on the game screen (bottom-left origin).
  Vec2 windowToGame(float x, float y) const;
  SDL_Window* sdlWindow() const { return window_; }
  SdlRenderer& renderer() { return *renderer_; }
  // The sound output, null when sound is off (not asked for, or no audio device).
  MixerAudioOut* audio() { return audio_.get(); }
  // Wall-clock time (CLOCK_REALTIME, ns) of the first present, 0 before it.
  int64_t firstPresentNs() const { return firstPresentNs_; }

 private:
  void handle(const SDL_Event& e);

  World& world_;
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
  int64_t firstPresentNs_ = 0;
  double refreshRate_ = 60;
};

}  // namespace mv
