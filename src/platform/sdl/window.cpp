/*
 * Owns the SDL window with its renderer, text engine and sound, and stands between them and the
 * world. open() fixes the game screen's size in screen_; drawing and pointer input both map
 * through ScreenMap::fit with that size, so a touch lands on what is drawn there however the
 * window is resized. Events become pointer, key, text and focus calls on the world, while UI
 * routing is queued by beginFrame(). Event handling and drawing use the renderer unchecked, so
 * they need an open() that succeeded. close() also clears up after an open() that stopped halfway.
 */
#include "platform/sdl/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/input.h"
#include "platform/sdl/mixer_audio.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/video_screen.h"
#include "platform/sdl/text.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

namespace {

// Counts from the system's epoch, so the value can be set against other processes' clock readings;
// now() has an arbitrary starting point.
int64_t wallNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

GameWindow::GameWindow(World& world) : world_(world) {}

GameWindow::~GameWindow() { close(); }

// Each step checks what exists and clears it, so a second call, such as the destructor's after an
// explicit close, does nothing more.
void GameWindow::close() {
  // The mixer's callback reaches into the videos the renderer owns, so it is unhooked before
  // either the mixer or the renderer goes.
  if (renderer_) renderer_->videos().detachMixer();
  if (audio_) audio_->close();
  audio_.reset();
  // The renderer goes before sdl_, because destroying an SDL renderer also frees its textures and
  // later frees would hit dead ones.
  renderer_.reset();
  text_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  sdl_ = nullptr, window_ = nullptr;
  if (!startedVideo_) return;
  IMG_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  startedVideo_ = false;
}

// Returns an empty string on success, otherwise a message for the user. What was made before a
// failure stays in the members until close().
std::string GameWindow::open(const WindowOptions& options) {
  // SDL reads this when a texture is created, so it is set ahead of them all; "1" asks for linear
  // filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The phone's back button then arrives as the key SDLK_AC_BACK instead of leaving the app.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // Keeps mouse clicks from also arriving as finger events, which handle() would take as a second
  // press.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
#if defined(__linux__) && !defined(__ANDROID__)
  // A desktop session names its display; without one, asking SDL only prints library noise.
  auto set = [](const char* v) { return SDL_getenv(v) && *SDL_getenv(v); };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) return "no display found";
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::string("no display: ") + SDL_GetError();
  startedVideo_ = true;
  // With no display SDL falls back to drawing into memory; nobody would see that window.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // These drivers are accepted when SDL_VIDEODRIVER is set, as for a run without a screen.
  if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    return "no display found";

  SDL_DisplayMode mode{};
  // When the display reports no rate, refreshRate_ keeps its earlier value; pace() divides by it,
  // so a zero must not get in.
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refreshRate_ = mode.refresh_rate;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int w, h;
  if (options.fullscreen && mode.w > 0 && mode.h > 0) {
    // Started fullscreen, the game screen is the display itself.
    screen_ = {static_cast<float>(mode.w), static_cast<float>(mode.h)};
    w = mode.w, h = mode.h;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  } else {
    screen_ = options.screen;
    // Filled with the screen's own size first, so a query that gives nothing leads to an unscaled
    // window.
    SDL_Rect usable{0, 0, static_cast<int>(screen_.x), static_cast<int>(screen_.y)};
    SDL_GetDisplayUsableBounds(0, &usable);
    // A screen of 1920x1080 on a usable area of 1920x1040 gets k = 1040 * 0.92 / 1080, about
    // 0.886, and a window of 1700x956. The 8% left over makes room for the window's frame. If the
    // screen fits the area in both directions, the next line keeps it at full size.
    float k = std::min({1.0f, usable.w * 0.92f / screen_.x, usable.h * 0.92f / screen_.y});
    if (usable.w >= screen_.x && usable.h >= screen_.y) k = 1;
    w = std::max(320, static_cast<int>(screen_.x * k)), h = std::max(180, static_cast<int>(screen_.y * k));
  }
  window_ = SDL_CreateWindow("molvaren", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) return std::string("no display: ") + SDL_GetError();
  Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  sdl_ = SDL_CreateRenderer(window_, -1, rflags);
  // Without a usable graphics driver the game still runs, drawn by the CPU.
  if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!sdl_) return std::string("cannot draw in the window: ") + SDL_GetError();
  IMG_Init(IMG_INIT_PNG);

  text_ = std::make_unique<TextEngine>();
  // Missing text is logged but does not stop the window from opening.
  if (!text_->ready()) world_.log().line("error: text: " + text_->error());
  renderer_ = std::make_unique<SdlRenderer>(sdl_, *text_);

  if (options.sound) {
    audio_ = std::make_unique<MixerAudioOut>();
    if (auto err = audio_->open(); !err.empty()) {
      world_.log().line("sound is off: " + err);
      // Sound is optional: with audio_ empty, the later steps skip it and the videos stay silent.
      audio_.reset();
    }
  }
  // Videos play their sound through the game's mixer.
  if (audio_) renderer_->videos().attachMixer();
  // Input works in game screen units, not the window's, which is why windowToGame() converts each
  // position first.
  world_.input().setScreenSize(screen_);
  SDL_StopTextInput();  // only while a field is being typed into
  return {};
}

// Goes from window units to output pixels, then through the letterbox to game units, with y turned
// to point up. With an 800x600 window and screen and a 1600x1200 output (scale 2, no bars), the
// point (100, 50) becomes pixel (200, 100) and then (100, 550). Points on the bars are not clamped
// and give positions outside the screen.
Vec2 GameWindow::windowToGame(float x, float y) const {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  float px = x * ow / std::max(ww, 1), py = y * oh / std::max(wh, 1);
  ScreenMap m = ScreenMap::fit(screen_.x, screen_.y, ow, oh);
  return {(px - m.ox) / m.scale, screen_.y - (py - m.oy) / m.scale};
}

void GameWindow::toggleFullscreen() {
  // Either kind of fullscreen counts. screen_ is left alone, so the game keeps its size and only
  // the mapping to the window changes.
  bool full = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void GameWindow::handle(const SDL_Event& e) {
  World& world = world_;
  Input& in = world.input();
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) world.queueFocus(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) world.queueFocus(false);
      // The desktop may have drawn over the window, or its size changed: draw it all again.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        renderer_->invalidate();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      renderer_->invalidate();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      world.queueFocus(false);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      world.queueFocus(true);
      break;
    case SDL_KEYDOWN:
      // While a key is held only Backspace repeats; a held Escape or F11 acts once.
      if (e.key.repeat) {
        if (e.key.keysym.sym == SDLK_BACKSPACE && UiInput::focused(world)) UiInput::backspace(world);
        break;
      }
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
          in.pressBack();
          break;
        case SDLK_F11:
          toggleFullscreen();
          break;
        case SDLK_BACKSPACE:
          if (UiInput::focused(world)) UiInput::backspace(world);
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (UiInput::focused(world)) UiInput::submit(world);
          break;
        default:
          break;
      }
      break;
    case SDL_TEXTINPUT:
      if (UiInput::focused(world)) UiInput::typeText(world, e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL also sends touches as mouse events under this id; the finger cases below handle them,
      // so taking both would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      in.setPointer(windowToGame(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                    e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      in.setPointerPosition(windowToGame(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The first finger down is the pointer until it lifts; other fingers are ignored.
      if (e.type == SDL_FINGERDOWN && finger_ < 0) finger_ = e.tfinger.fingerId;
      if (e.tfinger.fingerId != finger_) break;
      int ww = 1, wh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      // Finger positions are shares of the window from 0 to 1: 0.25 across an 800-wide window is
      // 200.
      Vec2 p = windowToGame(e.tfinger.x * ww, e.tfinger.y * wh);
      if (e.type == SDL_FINGERMOTION) {
        in.setPointerPosition(p);
      } else {
        in.setPointer(p, e.type == SDL_FINGERDOWN);
        // Cleared after the release is passed on, so the next finger down can become the pointer.
        if (e.type == SDL_FINGERUP) finger_ = -1;
      }
      break;
    }
    default:
      break;
  }
}

// Empties the whole queue even after a quit event; quit_ is never cleared here, so later calls
// return false too.
bool GameWindow::pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  return !quit_;
}

void GameWindow::beginFrame() {
  // Typing goes to the field in focus; a phone shows its keyboard only then.
  bool wantText = UiInput::focused(world_) != nullptr;
  // SDL is told only of a change, not every frame.
  if (wantText != textInput_) {
    textInput_ = wantText;
    if (wantText)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
  // The queued call captures the world's address rather than this window, so it does not depend on
  // the window when it runs.
  world_.queueUi([w = &world_] { UiInput::route(*w); });
}

// The output size is asked for on each draw, so a resize takes effect without any stored state to
// update.
void GameWindow::render() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  renderer_->draw(world_, ScreenMap::fit(screen_.x, screen_.y, ow, oh));
}

bool GameWindow::renderIfChanged() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  return renderer_->drawIfChanged(world_, ScreenMap::fit(screen_.x, screen_.y, ow, oh));
}

void GameWindow::present() {
  SDL_RenderPresent(sdl_);
  // Zero means nothing was presented yet; the time is taken after the first present returns and
  // then kept.
  if (firstPresentNs_ == 0) firstPresentNs_ = wallNs();
}

void GameWindow::endFrame() {
  if (audio_) audio_->update();
}

double GameWindow::now() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
}

// At 60 Hz a frame has 16.67 ms; after 10 ms of work the remaining 6.67 is cut to a delay of 6.
// With a millisecond or less to go, or a late frame, there is no sleep.
void GameWindow::pace(double frameStart) {
  const double frameTarget = 1.0 / refreshRate_;
  double spent = now() - frameStart;
  if (spent < frameTarget - 0.001) SDL_Delay(static_cast<Uint32>((frameTarget - spent) * 1000));
}

RgbaImage GameWindow::capture() {
  const int w = static_cast<int>(screen_.x), h = static_cast<int>(screen_.y);
  RgbaImage img(w, h);
  // A texture of the game screen's size makes the picture independent of the window; without one,
  // the window's own output is drawn and read, so the image then has that size.
  SDL_Texture* target = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (target && SDL_SetRenderTarget(sdl_, target) == 0) {
    // The frame again, at the game screen's own size, whatever the window's size is.
    renderer_->draw(world_, ScreenMap::fit(screen_.x, screen_.y, w, h), false);
    // Reads from the current target, so it must come before the target is set back to the window.
    SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, img.px.data(), w * 4);
    SDL_SetRenderTarget(sdl_, nullptr);
  } else {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(sdl_, &ow, &oh);
    RgbaImage out(ow, oh);
    renderer_->draw(world_, ScreenMap::fit(screen_.x, screen_.y, ow, oh), false);
    SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, out.px.data(), ow * 4);
    img = std::move(out);
  }
  if (target) SDL_DestroyTexture(target);
  for (size_t i = 3; i < img.px.size(); i += 4) img.px[i] = 255;  // the screen has no holes
  return img;
}

std::string GameWindow::saveScreenshot(const std::filesystem::path& file) {
  RgbaImage img = capture();
  // The surface borrows img's pixels without copying them, so img has to outlive it.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.px.data(), img.w, img.h, 32, img.w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return SDL_GetError();
  std::error_code ec;
  // An error here is not reported by itself; a folder that is missing makes the save below fail.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Written under a temporary name and then renamed, so a half-written picture never appears under
  // the final name.
  std::string tmp = file.string() + ".part";
  int rc = IMG_SavePNG(s, tmp.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) return std::string("cannot save ") + file.string() + ": " + IMG_GetError();
  std::filesystem::rename(tmp, file, ec);
  if (ec) return "cannot save " + file.string() + ": " + ec.message();
  return {};
}

}  // namespace mv
